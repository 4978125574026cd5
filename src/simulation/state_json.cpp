#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "simulation/chain_state.h"

namespace simulation {

namespace {

void AppendKey(std::string& out, std::string_view key) {
  if (!out.empty()) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void AppendInt(std::string& out, std::string_view key, long long value) {
  AppendKey(out, key);
  out += std::to_string(value);
}

// %.9g is enough digits for every float to read back as itself.
void AppendFloat(std::string& out, std::string_view key, float value) {
  AppendKey(out, key);
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  out += text;
}

void AppendChain(std::string& out, std::string_view key, const ChainArray* level) {
  AppendKey(out, key);
  if (level == nullptr) {
    out += "null";
    return;
  }
  out += '[';
  for (int i = ChainArray::kFirst; i <= ChainArray::kLast; ++i) {
    if (i != ChainArray::kFirst) out += ',';
    out += std::to_string((*level)[i]);
  }
  out += ']';
}

}  // namespace

std::string SimulationStateJson(const ChainState& chain) {
  std::string out;
  AppendInt(out, "ChainLength", chain.ChainLength);
  AppendInt(out, "CalcMode", static_cast<int>(chain.CalcMode));
  AppendFloat(out, "WaveCoupling1", chain.WaveCoupling1);
  AppendFloat(out, "WaveCoupling2", chain.WaveCoupling2);
  AppendFloat(out, "DiffusionCoupling1", chain.DiffusionCoupling1);
  AppendFloat(out, "DiffusionCoupling2", chain.DiffusionCoupling2);
  AppendInt(out, "MaterialBoundary", chain.MaterialBoundary);
  AppendInt(out, "MaterialDeviation", chain.MaterialDeviation);
  AppendInt(out, "LeftBoundaryKind", static_cast<int>(chain.LeftBoundaryKind));
  AppendInt(out, "RightBoundaryKind", static_cast<int>(chain.RightBoundaryKind));
  AppendInt(out, "BoundaryPeriod", chain.BoundaryPeriod);
  AppendInt(out, "LeftPhase", chain.LeftPhase);
  AppendInt(out, "RightPhase", chain.RightPhase);
  AppendInt(out, "LeftPulseCounter", chain.LeftPulseCounter);
  AppendInt(out, "RightPulseCounter", chain.RightPulseCounter);
  AppendInt(out, "DisplayStyle", chain.DisplayStyle);
  AppendInt(out, "ElementSpacing", chain.ElementSpacing);
  AppendInt(out, "ClampIndex", chain.ClampIndex);
  AppendInt(out, "ClampValue", chain.ClampValue);
  AppendChain(out, "ChainNew", chain.ChainNew);
  AppendChain(out, "ChainCur", chain.ChainCur);
  AppendChain(out, "ChainPrev", chain.ChainPrev);
  AppendChain(out, "ChainPrev2", chain.ChainPrev2);
  return out;
}

}  // namespace simulation
