#include "config/config_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "chain_view/display.h"
#include "screen/colours.h"
#include "screen/run_settings.h"

namespace config {
namespace {

static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);

// --- Bytes, least significant first ------------------------------------------

void PutLe(std::span<std::uint8_t> at, std::uint32_t v) {
  for (std::uint8_t& byte : at) {
    byte = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

std::uint32_t GetLe(std::span<const std::uint8_t> at) {
  std::uint32_t v = 0;
  for (std::size_t i = at.size(); i-- > 0;) v = (v << 8) | at[i];
  return v;
}

template <class T>
constexpr FieldKind KindOf() {
  if constexpr (std::is_same_v<T, bool>) return FieldKind::kBoolean;
  if constexpr (std::is_same_v<T, float>) return FieldKind::kFloat32;
  if constexpr (std::is_same_v<T, std::int16_t>) return FieldKind::kInt16;
  if constexpr (std::is_same_v<T, std::uint8_t>) return FieldKind::kByte;
}

template <class T>
std::uint32_t BitsOf(T v) {
  if constexpr (std::is_same_v<T, float>) {
    // memcpy, not std::bit_cast: the WebAssembly toolchain's library lacks it.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? 1 : 0;
  } else {
    return static_cast<std::make_unsigned_t<T>>(v);
  }
}

template <class T>
T FromBits(std::uint32_t bits) {
  if constexpr (std::is_same_v<T, float>) {
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return bits != 0;
  } else {
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
  }
}

// --- Rows ----------------------------------------------------------------------
// A setting's row joins a member of the record to the global it is stored
// from, which Global (a lambda without captures) names; the file holds the
// member's type, the global may be the enum of the same width.

template <class T>
struct MemberOf;
template <class T>
struct MemberOf<T ConfigRecord::*> {
  using type = T;
};

template <auto Member, class Global>
constexpr ConfigField Setting(std::string_view name, std::size_t offset, Global) {
  using T = typename MemberOf<decltype(Member)>::type;
  return {name,
          offset,
          sizeof(T),
          KindOf<T>(),
          [](ConfigRecord& r) { r.*Member = static_cast<T>(Global{}()); },
          [](const ConfigRecord& r) {
            auto& global = Global{}();
            global = static_cast<std::remove_cvref_t<decltype(global)>>(r.*Member);
          },
          [](const ConfigRecord& r, std::span<std::uint8_t> at) { PutLe(at, BitsOf(r.*Member)); },
          [](std::span<const std::uint8_t> at, ConfigRecord& r) {
            r.*Member = FromBits<T>(GetLe(at));
          }};
}

// A second copy of a setting, written for the readers that look there and not
// read back: the row after it is the one that counts.
constexpr ConfigField WrittenOnly(ConfigField row, std::size_t offset) {
  row.offset = offset;
  row.capture = nullptr;
  row.apply = nullptr;
  row.decode = nullptr;
  return row;
}

constexpr ConfigField Magic(std::size_t offset, std::size_t width) {
  return {"magic",
          offset,
          width,
          FieldKind::kMagic,
          nullptr,
          nullptr,
          [](const ConfigRecord&, std::span<std::uint8_t> at) {
            std::fill(at.begin(), at.end(), kConfigMagicByte);
          },
          nullptr};
}

// Encoding starts from zero bytes: a reserved row needs no operation.
constexpr ConfigField Reserved(std::size_t offset, std::size_t width) {
  return {"reserved", offset, width, FieldKind::kReserved, nullptr, nullptr, nullptr, nullptr};
}

// Level is the block's place in ConfigRecord::Levels; Global gives the chain
// array, null before it is allocated (it then counts as all zero).
template <std::size_t Level, class Global>
constexpr ConfigField ChainLevel(std::string_view name, std::size_t offset, Global) {
  return {name,
          offset,
          kConfigBlockSize,
          FieldKind::kChainLevel,
          [](ConfigRecord& r) {
            if (const simulation::ChainArray* level = Global{}()) r.Levels[Level] = *level;
          },
          [](const ConfigRecord& r) {
            if (simulation::ChainArray* level = Global{}()) *level = r.Levels[Level];
          },
          [](const ConfigRecord& r, std::span<std::uint8_t> at) {
            for (std::size_t i = 0; i < r.Levels[Level].values.size(); ++i) {
              PutLe(at.subspan(4 * i, 4), static_cast<std::uint32_t>(r.Levels[Level].values[i]));
            }
          },
          [](std::span<const std::uint8_t> at, ConfigRecord& r) {
            for (std::size_t i = 0; i < r.Levels[Level].values.size(); ++i) {
              r.Levels[Level].values[i] = static_cast<std::int32_t>(GetLe(at.subspan(4 * i, 4)));
            }
          }};
}

constexpr ConfigField Formula(std::size_t offset) {
  return {"FormulaText",
          offset,
          1 + platform::String30::capacity(),
          FieldKind::kFormula,
          [](ConfigRecord& r) { r.FormulaText = StoredFormulaText; },
          [](const ConfigRecord& r) { StoredFormulaText = r.FormulaText; },
          [](const ConfigRecord& r, std::span<std::uint8_t> at) {
            const std::string_view text = r.FormulaText.view();
            at[0] = static_cast<std::uint8_t>(text.size());
            std::memcpy(at.data() + 1, text.data(), text.size());
          },
          [](std::span<const std::uint8_t> at, ConfigRecord& r) {
            const std::size_t length = std::min<std::size_t>(at[0], at.size() - 1);
            r.FormulaText = std::string_view(reinterpret_cast<const char*>(at.data() + 1), length);
          }};
}

namespace sim = simulation;

constexpr ConfigField kConfigFields[] = {
    Magic(0, 3),
    Reserved(3, 2),
    Setting<&ConfigRecord::StepsPerImage>(
        "StepsPerImage", 5, []() -> auto& { return screen::settings.StepsPerImage; }),
    Setting<&ConfigRecord::ChainLength>(
        "ChainLength", 7, []() -> auto& { return sim::chain.ChainLength; }),
    Setting<&ConfigRecord::DiffusionCoupling1>(
        "DiffusionCoupling1", 9, []() -> auto& { return sim::chain.DiffusionCoupling1; }),
    Setting<&ConfigRecord::WaveCoupling1>(
        "WaveCoupling1", 13, []() -> auto& { return sim::chain.WaveCoupling1; }),
    Setting<&ConfigRecord::DiffusionCoupling2>(
        "DiffusionCoupling2", 17, []() -> auto& { return sim::chain.DiffusionCoupling2; }),
    Setting<&ConfigRecord::WaveCoupling2>(
        "WaveCoupling2", 21, []() -> auto& { return sim::chain.WaveCoupling2; }),
    Setting<&ConfigRecord::MaterialDeviation>(
        "MaterialDeviation", 25, []() -> auto& { return sim::chain.MaterialDeviation; }),
    Setting<&ConfigRecord::MaterialBoundary>(
        "MaterialBoundary", 26, []() -> auto& { return sim::chain.MaterialBoundary; }),
    // A file may hold any number; the ones without a name keep the rules installed.
    Setting<&ConfigRecord::CalcMode>(
        "CalcMode", 28, []() -> auto& { return sim::chain.CalcMode; }),
    Setting<&ConfigRecord::RightBoundaryKind>(
        "RightBoundaryKind", 30, []() -> auto& { return sim::chain.RightBoundaryKind; }),
    Setting<&ConfigRecord::LeftBoundaryKind>(
        "LeftBoundaryKind", 31, []() -> auto& { return sim::chain.LeftBoundaryKind; }),
    Setting<&ConfigRecord::BoundaryPeriod>(
        "BoundaryPeriod", 32, []() -> auto& { return sim::chain.BoundaryPeriod; }),
    Reserved(34, 1),
    Setting<&ConfigRecord::LeftPhase>(
        "LeftPhase", 35, []() -> auto& { return sim::chain.LeftPhase; }),
    Setting<&ConfigRecord::RightPhase>(
        "RightPhase", 37, []() -> auto& { return sim::chain.RightPhase; }),
    Setting<&ConfigRecord::DisplayStyle>(
        "DisplayStyle", 39, []() -> auto& { return sim::chain.DisplayStyle; }),
    Setting<&ConfigRecord::AltImageMode>(
        "AltImageMode", 41, []() -> auto& { return screen::settings.AltImageMode; }),
    Setting<&ConfigRecord::MonoDisplay>(
        "MonoDisplay", 42, []() -> auto& { return screen::colours.MonoDisplay; }),
    Setting<&ConfigRecord::LeftPulseCounter>(
        "LeftPulseCounter", 43, []() -> auto& { return sim::chain.LeftPulseCounter; }),
    Setting<&ConfigRecord::RightPulseCounter>(
        "RightPulseCounter", 45, []() -> auto& { return sim::chain.RightPulseCounter; }),
    WrittenOnly(Setting<&ConfigRecord::StartInExperimentMode>(
                    "StartInExperimentMode", 48,
                    []() -> auto& { return screen::settings.StartInExperimentMode; }),
                47),
    Setting<&ConfigRecord::StartInExperimentMode>(
        "StartInExperimentMode", 48,
        []() -> auto& { return screen::settings.StartInExperimentMode; }),
    Setting<&ConfigRecord::StartInNonstopMode>(
        "StartInNonstopMode", 49, []() -> auto& { return screen::settings.StartInNonstopMode; }),
    Reserved(50, 9),
    ChainLevel<0>("ChainPrev2", kConfigFirstBlock, [] { return sim::chain.ChainPrev2; }),
    ChainLevel<1>("ChainPrev", kConfigFirstBlock + kConfigBlockSize,
                  [] { return sim::chain.ChainPrev; }),
    ChainLevel<2>("ChainCur", kConfigFirstBlock + 2 * kConfigBlockSize,
                  [] { return sim::chain.ChainCur; }),
    ChainLevel<3>("ChainNew", kConfigFirstBlock + 3 * kConfigBlockSize,
                  [] { return sim::chain.ChainNew; }),
    Formula(kConfigFormulaOffset),
};

constexpr std::size_t WidthOfKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInt16: return 2;
    case FieldKind::kByte:
    case FieldKind::kBoolean: return 1;
    case FieldKind::kFloat32: return 4;
    case FieldKind::kChainLevel: return kConfigBlockSize;
    case FieldKind::kFormula: return 1 + platform::String30::capacity();
    case FieldKind::kMagic:
    case FieldKind::kReserved: break;
  }
  return 0;  // any width
}

// The rows follow each other from 0 to the end of the file, each as wide as
// its kind.
constexpr bool RowsCoverTheFile() {
  std::size_t end = 0;
  for (const ConfigField& row : kConfigFields) {
    if (row.offset != end) return false;
    if (WidthOfKind(row.kind) != 0 && WidthOfKind(row.kind) != row.width) return false;
    if (row.kind == FieldKind::kChainLevel && row.width < sizeof(simulation::ChainArray)) {
      return false;
    }
    end += row.width;
  }
  return end == kConfigFileSize;
}
static_assert(RowsCoverTheFile());
static_assert(sizeof(simulation::ChainArray) <= kConfigBlockSize);

bool IsCoupling(float k) { return std::isfinite(k) && k >= 0.0f; }

std::span<std::uint8_t> BytesOf(std::span<std::uint8_t> file, const ConfigField& row) {
  return file.subspan(row.offset, row.width);
}

}  // namespace

std::span<const ConfigField> ConfigFields() { return kConfigFields; }

ConfigRecord CaptureConfig() {
  ConfigRecord r;
  for (const ConfigField& row : kConfigFields) {
    if (row.capture != nullptr) row.capture(r);
  }
  return r;
}

ConfigRecord CaptureForSaving(SaveVariant variant, const platform::String30& formula) {
  ConfigRecord r = CaptureConfig();
  r.FormulaText = formula;
  switch (variant) {
    case SaveVariant::kPlain:
      r.StartInExperimentMode = false;
      r.StartInNonstopMode = false;
      break;
    case SaveVariant::kForExperiment: r.StartInExperimentMode = true; break;
    case SaveVariant::kForNonstop:
      r.StartInExperimentMode = false;
      r.StartInNonstopMode = true;
      break;
  }
  return r;
}

void ApplyConfig(const ConfigRecord& r) {
  for (const ConfigField& row : kConfigFields) {
    if (row.apply != nullptr) row.apply(r);
  }
  simulation::SelectDrawChainProc();
}

std::array<std::uint8_t, kConfigFileSize> EncodeConfig(const ConfigRecord& r) {
  std::array<std::uint8_t, kConfigFileSize> bytes{};
  for (const ConfigField& row : kConfigFields) {
    if (row.encode != nullptr) row.encode(r, BytesOf(bytes, row));
  }
  return bytes;
}

ConfigCheck DecodeConfig(std::span<const std::uint8_t> bytes, ConfigRecord& record) {
  if (bytes.size() >= 3 && (bytes[0] != kConfigMagicByte || bytes[2] != kConfigMagicByte)) {
    return ConfigCheck::kBadMagic;
  }
  if (bytes.size() < kConfigFileSize) return ConfigCheck::kTooShort;

  ConfigRecord r;
  for (const ConfigField& row : kConfigFields) {
    if (row.decode != nullptr) row.decode(bytes.subspan(row.offset, row.width), r);
  }

  // The step rules index the chain by ChainLength and the material boundary,
  // and multiply by the couplings: values outside these ranges would read
  // beyond the chain or fill it with infinities.
  if (r.ChainLength != 16 && r.ChainLength != 32 && r.ChainLength != 64) {
    return ConfigCheck::kBadChainLength;
  }
  if (r.MaterialBoundary < 1) return ConfigCheck::kBadMaterialBoundary;
  if (!IsCoupling(r.DiffusionCoupling1) || !IsCoupling(r.WaveCoupling1) ||
      !IsCoupling(r.DiffusionCoupling2) || !IsCoupling(r.WaveCoupling2)) {
    return ConfigCheck::kBadCoupling;
  }
  // The program sees a key only between images: a step count beyond what
  // the steps menu offers would hold it for seconds per image.
  if (r.StepsPerImage < kMinStepsPerImage || r.StepsPerImage > kMaxStepsPerImage) {
    return ConfigCheck::kBadStepsPerImage;
  }
  record = r;
  return ConfigCheck::kOk;
}

void ResetCodecState() { StoredFormulaText = platform::String30(); }

}  // namespace config
