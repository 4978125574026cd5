// Configuration files: the complete state of a simulation in 2810 bytes of
// fixed layout (least significant byte first). Pure encoding and decoding
// with a check result, apart from the dialogs that save and load (menus/).
//
// The layout is the table kConfigFields (config_codec.cpp): one row per field
// with its offset, width and kind, read by capture, apply, encode and decode
// alike; a static_assert there checks that the rows cover the 2810 bytes in
// order, without gap or overlap. In short: 0 the magic bytes 11 11 11; 5..58
// the settings (16-bit integers, bytes, IEEE singles, Booleans); 59, 739,
// 1419, 2099 the blocks of ChainPrev2, ChainPrev, ChainCur, ChainNew (680
// bytes each: the 133 elements -1..131 as 32-bit integers, then 148 unused
// zero bytes); 2779 the formula, a length byte 0..30 and 30 character bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "machine/dos/text.h"
#include "screen/colours.h"
#include "screen/run_settings.h"
#include "simulation/chain_state.h"

namespace chain_view {
struct ViewState;
}

namespace config {

// The program's copy of the formula that travels with a file: its loads
// leave the file's here (ConfigTargets::formula), and the caller of a load
// takes it into FormulaText. Free so that the loads of a file list (several
// in a row) and the take-over stay apart.
inline machine::String30 StoredFormulaText;

inline constexpr std::size_t kConfigFileSize = 2810;
inline constexpr std::uint8_t kConfigMagicByte = 11;
inline constexpr std::size_t kConfigBlockSize = 680;  // one ChainArray and 148 unused bytes
inline constexpr std::size_t kConfigFirstBlock = 59;
inline constexpr std::size_t kConfigFormulaOffset = 2779;
// The steps a file may ask for between two images: what the steps menu offers.
inline constexpr std::int16_t kMinStepsPerImage = 1;
inline constexpr std::int16_t kMaxStepsPerImage = 100;

// Everything a file holds, in the program's own types.
struct ConfigRecord {
  std::int16_t StepsPerImage = 0;
  std::int16_t ChainLength = 0;
  float DiffusionCoupling1 = 0, WaveCoupling1 = 0;  // material 1
  float DiffusionCoupling2 = 0, WaveCoupling2 = 0;  // material 2
  std::uint8_t MaterialDeviation = 0;
  std::int16_t MaterialBoundary = 0;
  std::int16_t CalcMode = 0;
  std::uint8_t RightBoundaryKind = 0, LeftBoundaryKind = 0;
  std::int16_t BoundaryPeriod = 0;
  std::int16_t LeftPhase = 0, RightPhase = 0;
  std::int16_t DisplayStyle = 0;
  bool AltImageMode = false, MonoDisplay = false;
  std::int16_t LeftPulseCounter = 0, RightPulseCounter = 0;
  bool StartInExperimentMode = false, StartInNonstopMode = false;
  // In file order: ChainPrev2, ChainPrev, ChainCur, ChainNew.
  std::array<simulation::ChainArray, 4> Levels{};
  machine::String30 FormulaText;
};

// What a file is captured from: handed in by the caller, which names the
// program's state (or a test's own).
struct ConfigSources {
  const simulation::ChainState& chain;
  const screen::RunSettings& settings;
  const screen::ColourSlots& colours;
  const machine::String30& formula;  // the formula the file gets
};

// What a load replaces, and the view whose drawing follows the loaded
// DisplayStyle.
struct ConfigTargets {
  simulation::ChainState& chain;
  screen::RunSettings& settings;
  screen::ColourSlots& colours;
  machine::String30& formula;  // the file's formula, not yet the one in use
  chain_view::ViewState& view;
};

// How a field's bytes stand in the file.
enum class FieldKind : std::uint8_t {
  kMagic,       // the bytes 11, written, checked before decoding
  kReserved,    // zero bytes, written, never read
  kInt16,       // two's complement
  kByte,        // unsigned
  kFloat32,     // IEEE single
  kBoolean,     // 0 false, anything else true; written as 1
  kChainLevel,  // 133 32-bit integers, then zero bytes to the block's end
  kFormula,     // a length byte, then the characters, then zero bytes
};

// One row of the layout. The four operations move the field between the
// program's state, the record and the file; a row that has no part in one of
// them (the magic bytes in the record, the copy of a flag that is not read
// back) leaves it null.
struct ConfigField {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  FieldKind kind;
  void (*capture)(const ConfigSources&, ConfigRecord&);
  void (*apply)(const ConfigRecord&, const ConfigTargets&);
  void (*encode)(const ConfigRecord&, std::span<std::uint8_t> at);
  void (*decode)(std::span<const std::uint8_t> at, ConfigRecord&);
};

// The rows in file order, 0 to kConfigFileSize.
std::span<const ConfigField> ConfigFields();

// Why a file was refused (kOk: it is a configuration).
enum class ConfigCheck {
  kOk,
  kTooShort,             // fewer than 2810 bytes
  kBadMagic,             // byte 0 or byte 2 is not 11 (byte 1 is not looked at)
  kBadChainLength,       // not 16, 32 or 64
  kBadMaterialBoundary,  // below 1
  kBadCoupling,          // not a finite number of at least 0
  kBadStepsPerImage,     // outside 1..100, the range of the steps menu
};

// The three ways the file menu saves ("Konfiguration speichern   I", "  II",
// " III"): they differ in what the loaded file starts.
enum class SaveVariant : std::uint8_t {
  kPlain,          // neither the experiment nor the nonstop run
  kForExperiment,  // the experiment mode
  kForNonstop,     // the nonstop run
};

// The sources as they stand now. A chain level that has not been allocated
// counts as all zero.
ConfigRecord CaptureConfig(const ConfigSources& sources);
// What a file of the variant holds: the sources, and the start flags the
// variant sets (the experiment variant keeps StartInNonstopMode as it
// stands).
ConfigRecord CaptureForSaving(SaveVariant variant, const ConfigSources& sources);
// Replaces every stored field of the targets at once, then picks the view's
// DrawChainProc from the loaded DisplayStyle. Does not install step rules or
// boundary procedures, nor fill the colour slots. A chain level that has not
// been allocated stays so.
void ApplyConfig(const ConfigRecord& record, const ConfigTargets& targets);

// The 2810 bytes of a file; reserved and unused bytes and the characters
// after the formula's length are zero.
std::array<std::uint8_t, kConfigFileSize> EncodeConfig(const ConfigRecord& record);
// Checks the whole file and fills record only when the result is kOk. Bytes
// after the first 2810 are ignored; a formula length above 30 is cut to 30.
ConfigCheck DecodeConfig(std::span<const std::uint8_t> bytes, ConfigRecord& record);

void ResetCodecState();

}  // namespace config
