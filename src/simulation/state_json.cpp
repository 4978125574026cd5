/*
 * Turns a ChainState into JSON members by walking the kChainFields table, with one append per
 * field and no list of fields here. The type of each field picks the spelling: number, array or
 * null. The result is the bare, comma-separated member list, without enclosing braces.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "simulation/chain_fields.h"
#include "simulation/chain_state.h"

namespace simulation {

namespace {

void AppendKey(std::string& out, std::string_view key) {
  // An empty out marks the first member, so out must start empty or the list begins with a comma.
  if (!out.empty()) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void AppendValue(std::string& out, std::string_view key, long long value) {
  AppendKey(out, key);
  out += std::to_string(value);
}

// %.9g is enough digits for every float to read back as itself.
void AppendValue(std::string& out, std::string_view key, float value) {
  AppendKey(out, key);
  // JSON has no spelling for infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  out += text;
}

void AppendValue(std::string& out, std::string_view key, const ChainArray* level) {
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

template <class T>
void AppendField(std::string& out, std::string_view key, const T& value) {
  // The cast settles the overload: a plain int would fit long long and float equally well, and a
  // scoped enum neither.
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    AppendValue(out, key, static_cast<long long>(value));
  } else {
    AppendValue(out, key, value);
  }
}

}  // namespace

std::string SimulationStateJson(const ChainState& chain) {
  std::string out;
  std::apply(
      [&](const auto&... field) {
        (AppendField(out, field.name, chain.*std::remove_cvref_t<decltype(field)>::member), ...);
      },
      kChainFields);
  return out;
}

}  // namespace simulation
