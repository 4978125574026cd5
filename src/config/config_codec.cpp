#include "config/config_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

#include "chain_view/display.h"
#include "simulation/chain_fields.h"

namespace config {
namespace {

// Floats go into the file as their raw four bytes, so the format depends on this representation.
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);

// --- Bytes, least significant first ------------------------------------------

void PutLe(std::span<std::uint8_t> at, std::uint32_t v) {
  // The width of the span decides how many bytes are written, and higher bits are dropped. 300 in
  // two bytes becomes 44, 1.
  for (std::uint8_t& byte : at) {
    byte = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

std::uint32_t GetLe(std::span<const std::uint8_t> at) {
  std::uint32_t v = 0;
  // Starts at the last, most significant byte: 44, 1 gives (1 << 8) | 44 = 300. Testing before the
  // decrement ends the loop at 0 without the unsigned index wrapping round.
  for (std::size_t i = at.size(); i-- > 0;) v = (v << 8) | at[i];
  return v;
}

// A type not listed here returns nothing, which is an error in a constant expression, so a row of
// such a type in kConfigFields does not compile.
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
    // Going through the unsigned type of the same width keeps the sign from spreading: an int16 of
    // -1 becomes 0xFFFF, not 0xFFFFFFFF.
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
    // Any nonzero byte reads as true; saved again, it becomes 1.
    return bits != 0;
  } else {
    // The reverse of BitsOf: 0xFFFF is first a uint16 of 65535, then an int16 of -1.
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
  }
}

// --- Rows ----------------------------------------------------------------------
// A setting's row joins a member of the record to the member of the state
// struct it is stored from (Field); which of the handed-in structs that is
// follows from Field's class. The file holds the record member's type, the
// state may hold the enum of the same width.

template <class T>
struct MemberOf;
template <class T, class C>
struct MemberOf<T C::*> {
  using type = T;
  using of = C;
};

// The struct of the sources or targets that holds members of Part.
template <class Part, class Places>
constexpr auto& PartOf(const Places& places) {
  if constexpr (std::is_same_v<Part, simulation::ChainState>) {
    return places.chain;
  } else if constexpr (std::is_same_v<Part, screen::RunSettings>) {
    return places.settings;
  } else {
    static_assert(std::is_same_v<Part, screen::ColourSlots>);
    return places.colours;
  }
}

template <auto Member, auto Field>
constexpr ConfigField Setting(std::string_view name, std::size_t offset) {
  using T = typename MemberOf<decltype(Member)>::type;
  using Stored = typename MemberOf<decltype(Field)>::type;
  using Part = typename MemberOf<decltype(Field)>::of;
  return {name,
          offset,
          sizeof(T),
          KindOf<T>(),
          [](const ConfigSources& from, ConfigRecord& r) {
            r.*Member = static_cast<T>(PartOf<Part>(from).*Field);
          },
          [](const ConfigRecord& r, const ConfigTargets& to) {
            PartOf<Part>(to).*Field = static_cast<Stored>(r.*Member);
          },
          [](const ConfigRecord& r, std::span<std::uint8_t> at) { PutLe(at, BitsOf(r.*Member)); },
          [](std::span<const std::uint8_t> at, ConfigRecord& r) {
            r.*Member = FromBits<T>(GetLe(at));
          }};
}

// The name the chain's fields give Field: the file and the dump say the same.
template <auto Field>
consteval std::string_view ChainName() {
  constexpr std::string_view name = simulation::ChainFieldName<Field>();
  static_assert(!name.empty(), "a chain field in the file has a row in kChainFields");
  return name;
}

template <auto Member, auto Field>
constexpr ConfigField ChainSetting(std::size_t offset) {
  return Setting<Member, Field>(ChainName<Field>(), offset);
}

// A second copy of a setting, written for the readers that look there and not
// read back: the row after it is the one that counts.
constexpr ConfigField WrittenOnly(ConfigField row, std::size_t offset) {
  // The encode operation is kept, so the same record member is written at both offsets.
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
            // There is no decode operation for these bytes because DecodeConfig compares the
            // marker itself, before any row is read.
            std::fill(at.begin(), at.end(), kConfigMagicByte);
          },
          nullptr};
}

// Encoding starts from zero bytes: a reserved row needs no operation.
constexpr ConfigField Reserved(std::size_t offset, std::size_t width) {
  // Without a decode operation, whatever a file holds here is ignored, and saving writes zeros.
  return {"reserved", offset, width, FieldKind::kReserved, nullptr, nullptr, nullptr, nullptr};
}

// Level is the block's place in ConfigRecord::Levels; Field the chain's
// pointer to the array, null before it is allocated (it then counts as all
// zero).
template <std::size_t Level, auto Field>
constexpr ConfigField ChainLevel(std::size_t offset) {
  return {ChainName<Field>(),
          offset,
          kConfigBlockSize,
          FieldKind::kChainLevel,
          [](const ConfigSources& from, ConfigRecord& r) {
            if (const simulation::ChainArray* level = from.chain.*Field) r.Levels[Level] = *level;
          },
          [](const ConfigRecord& r, const ConfigTargets& to) {
            if (simulation::ChainArray* level = to.chain.*Field) *level = r.Levels[Level];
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
          1 + machine::String30::capacity(),
          FieldKind::kFormula,
          [](const ConfigSources& from, ConfigRecord& r) { r.FormulaText = from.formula; },
          [](const ConfigRecord& r, const ConfigTargets& to) { to.formula = r.FormulaText; },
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

using R = ConfigRecord;
using Chain = simulation::ChainState;
using Run = screen::RunSettings;
using Colours = screen::ColourSlots;

constexpr ConfigField kConfigFields[] = {
    Magic(0, 3),
    Reserved(3, 2),
    Setting<&R::StepsPerImage, &Run::StepsPerImage>("StepsPerImage", 5),
    ChainSetting<&R::ChainLength, &Chain::ChainLength>(7),
    ChainSetting<&R::DiffusionCoupling1, &Chain::DiffusionCoupling1>(9),
    ChainSetting<&R::WaveCoupling1, &Chain::WaveCoupling1>(13),
    ChainSetting<&R::DiffusionCoupling2, &Chain::DiffusionCoupling2>(17),
    ChainSetting<&R::WaveCoupling2, &Chain::WaveCoupling2>(21),
    ChainSetting<&R::MaterialDeviation, &Chain::MaterialDeviation>(25),
    ChainSetting<&R::MaterialBoundary, &Chain::MaterialBoundary>(26),
    // A file may hold any number; the ones without a name keep the rules installed.
    ChainSetting<&R::CalcMode, &Chain::CalcMode>(28),
    ChainSetting<&R::RightBoundaryKind, &Chain::RightBoundaryKind>(30),
    ChainSetting<&R::LeftBoundaryKind, &Chain::LeftBoundaryKind>(31),
    ChainSetting<&R::BoundaryPeriod, &Chain::BoundaryPeriod>(32),
    Reserved(34, 1),
    ChainSetting<&R::LeftPhase, &Chain::LeftPhase>(35),
    ChainSetting<&R::RightPhase, &Chain::RightPhase>(37),
    ChainSetting<&R::DisplayStyle, &Chain::DisplayStyle>(39),
    Setting<&R::AltImageMode, &Run::AltImageMode>("AltImageMode", 41),
    Setting<&R::MonoDisplay, &Colours::MonoDisplay>("MonoDisplay", 42),
    ChainSetting<&R::LeftPulseCounter, &Chain::LeftPulseCounter>(43),
    ChainSetting<&R::RightPulseCounter, &Chain::RightPulseCounter>(45),
    // Written twice; the second copy is the one read.
    WrittenOnly(Setting<&R::StartInExperimentMode, &Run::StartInExperimentMode>(
                    "StartInExperimentMode", 48),
                47),
    Setting<&R::StartInExperimentMode, &Run::StartInExperimentMode>("StartInExperimentMode", 48),
    Setting<&R::StartInNonstopMode, &Run::StartInNonstopMode>("StartInNonstopMode", 49),
    Reserved(50, 9),
    ChainLevel<0, &Chain::ChainPrev2>(59),
    ChainLevel<1, &Chain::ChainPrev>(739),
    ChainLevel<2, &Chain::ChainCur>(1419),
    ChainLevel<3, &Chain::ChainNew>(2099),
    Formula(2779),
};

constexpr std::size_t WidthOfKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInt16: return 2;
    case FieldKind::kByte:
    case FieldKind::kBoolean: return 1;
    case FieldKind::kFloat32: return 4;
    case FieldKind::kChainLevel: return kConfigBlockSize;
    case FieldKind::kFormula: return 1 + machine::String30::capacity();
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
    // Catches a gap as well as an overlap: after Magic(0, 3) the end is 3, where Reserved(3, 2)
    // has to begin.
    if (row.offset != end) return false;
    if (WidthOfKind(row.kind) != 0 && WidthOfKind(row.kind) != row.width) return false;
    if (row.kind == FieldKind::kChainLevel && row.width < sizeof(simulation::ChainArray)) {
      return false;
    }
    end += row.width;
  }
  return end == kConfigFileSize;
}
// Evaluated while compiling, so a table that does not add up never becomes a program. BytesOf and
// DecodeConfig rely on it when they cut out rows without checking bounds.
static_assert(RowsCoverTheFile());
// The last five rows are the four chain levels and the formula, so counting back five gives
// ChainPrev2. A row added after them means adjusting these indices.
static_assert(kConfigFields[std::size(kConfigFields) - 5].offset == kConfigFirstBlock);
static_assert(kConfigFields[std::size(kConfigFields) - 1].offset == kConfigFormulaOffset);
static_assert(sizeof(simulation::ChainArray) <= kConfigBlockSize);

// Refuses NaN, infinities and negative values; zero is allowed.
bool IsCoupling(float k) { return std::isfinite(k) && k >= 0.0f; }

std::span<std::uint8_t> BytesOf(std::span<std::uint8_t> file, const ConfigField& row) {
  return file.subspan(row.offset, row.width);
}

}  // namespace

std::span<const ConfigField> ConfigFields() { return kConfigFields; }

ConfigRecord CaptureConfig(const ConfigSources& sources) {
  ConfigRecord r;
  for (const ConfigField& row : kConfigFields) {
    if (row.capture != nullptr) row.capture(sources, r);
  }
  return r;
}

ConfigRecord CaptureForSaving(SaveVariant variant, const ConfigSources& sources) {
  ConfigRecord r = CaptureConfig(sources);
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

void ApplyConfig(const ConfigRecord& r, const ConfigTargets& targets) {
  for (const ConfigField& row : kConfigFields) {
    if (row.apply != nullptr) row.apply(r, targets);
  }
  chain_view::SelectDrawChainProc(targets.chain, targets.view);
}

std::array<std::uint8_t, kConfigFileSize> EncodeConfig(const ConfigRecord& r) {
  // The zero fill matters: reserved rows and the unused ends of the chain blocks are not written
  // later.
  std::array<std::uint8_t, kConfigFileSize> bytes{};
  for (const ConfigField& row : kConfigFields) {
    if (row.encode != nullptr) row.encode(r, BytesOf(bytes, row));
  }
  return bytes;
}

ConfigCheck DecodeConfig(std::span<const std::uint8_t> bytes, ConfigRecord& record) {
  // Tested before the size, so a short file of another kind reports a bad marker. Below three
  // bytes there is nothing to compare, and the result is kTooShort.
  if (bytes.size() >= 3 && (bytes[0] != kConfigMagicByte || bytes[2] != kConfigMagicByte)) {
    return ConfigCheck::kBadMagic;
  }
  // Longer input is accepted; bytes after kConfigFileSize are not looked at.
  if (bytes.size() < kConfigFileSize) return ConfigCheck::kTooShort;

  // Decoding goes into a local record, so the caller's one is unchanged unless the result is kOk.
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
  // There is no upper limit: the 1000 set by ResetSimulation lies beyond every chain and means a
  // single material, and DrawChainBars takes the smaller of boundary and length.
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

void ResetCodecState() { StoredFormulaText = machine::String30(); }

}  // namespace config
