// Configuration files: the complete state of a simulation in 2810 bytes of
// fixed layout (least significant byte first), saved in three variants and
// loaded from the file list or the command line.
//
// Layout (offset: field): 0 magic 11 11 11; 3 reserved 16-bit 0;
// 5 StepsPerImage; 7 ChainLength; 9 DiffusionCoupling1; 13 WaveCoupling1;
// 17 DiffusionCoupling2; 21 WaveCoupling2 (IEEE single); 25 MaterialDeviation;
// 26 MaterialBoundary; 28 CalcMode; 30 RightBoundaryKind; 31 LeftBoundaryKind;
// 32 BoundaryPeriod; 34 reserved byte; 35 LeftPhase; 37 RightPhase;
// 39 DisplayStyle; 41 AltImageMode; 42 MonoDisplay; 43 LeftPulseCounter;
// 45 RightPulseCounter; 47 and 48 StartInExperimentMode (48 is the one read);
// 49 StartInNonstopMode; 50 nine reserved bytes; 59, 739, 1419, 2099 the
// blocks of ChainPrev2, ChainPrev, ChainCur, ChainNew (680 bytes each: the
// 133 elements -1..131 as 32-bit integers, then 148 unused zero bytes);
// 2779 the formula, a length byte 0..30 and 30 character bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "machine/dos/text.h"
#include "simulation/chain_state.h"
#include "toolkit/window.h"

namespace menus {

// The copy of the formula that travels with a file: the caller copies
// FormulaText here before saving and back after loading from the menu.
inline platform::String30 StoredFormulaText;

// The window both routines show their messages in; its FrameColor stays 0.
inline toolkit::WindowRec MessageWin;

inline constexpr auto kStorageErrorText = platform::Cp437("Speicherfehler  -  Taste drücken ");
inline constexpr auto kNotAConfigText = platform::Cp437("Falsche Kofigurationsdatei!");

// Asks for a name (at most 8 characters of "0".."9" and "A".."z", "Test" by
// default) and writes NAME.cfg. Writing goes to a temporary file that
// replaces the old one only when complete, so a failed save keeps what was
// there and says so; a cancelled name writes nothing.
void SaveConfig();
// Reads the layout's 2810 bytes (no more) and checks them before it changes
// anything: false (after a message) when the file cannot be opened or read
// ("Speicherfehler") or is not a configuration, and then nothing has changed. On true every stored
// global has been replaced and DrawChainProc follows the loaded DisplayStyle; step rule and
// boundary procedures, and showing the loaded MonoDisplay's colours, are the caller's.
bool LoadConfig(std::string_view name);

// --- The file's bytes, without dialogs ----------------------------------------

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
  float DiffusionCoupling1 = 0;
  float WaveCoupling1 = 0;
  float DiffusionCoupling2 = 0;
  float WaveCoupling2 = 0;
  std::uint8_t MaterialDeviation = 0;
  std::int16_t MaterialBoundary = 0;
  std::int16_t CalcMode = 0;
  std::uint8_t RightBoundaryKind = 0;
  std::uint8_t LeftBoundaryKind = 0;
  std::int16_t BoundaryPeriod = 0;
  std::int16_t LeftPhase = 0;
  std::int16_t RightPhase = 0;
  std::int16_t DisplayStyle = 0;
  bool AltImageMode = false;
  bool MonoDisplay = false;
  std::int16_t LeftPulseCounter = 0;
  std::int16_t RightPulseCounter = 0;
  bool StartInExperimentMode = false;
  bool StartInNonstopMode = false;
  // In file order: ChainPrev2, ChainPrev, ChainCur, ChainNew.
  std::array<simulation::ChainArray, 4> Levels{};
  platform::String30 FormulaText;  // StoredFormulaText
};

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

// The stored globals as they stand now (StoredFormulaText, not FormulaText).
// A chain level that has not been allocated counts as all zero.
ConfigRecord CaptureConfig();
// Replaces every stored global at once, then picks DrawChainProc from the
// loaded DisplayStyle. Does not install step rules or boundary procedures,
// nor fill the colour slots.
void ApplyConfig(const ConfigRecord& record);

// The 2810 bytes of a file; reserved and unused bytes and the characters
// after the formula's length are zero.
std::array<std::uint8_t, kConfigFileSize> EncodeConfig(const ConfigRecord& record);
// Checks the whole file and fills record only when the result is kOk. Bytes
// after the first 2810 are ignored; a formula length above 30 is cut to 30.
ConfigCheck DecodeConfig(std::span<const std::uint8_t> bytes, ConfigRecord& record);

void ResetConfigState();

}  // namespace menus
