#include "menus/config_files.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "chain_view/display.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "toolkit/dialogs.h"

namespace menus {
namespace {

static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);
static_assert(kConfigFirstBlock + 4 * kConfigBlockSize == kConfigFormulaOffset);
static_assert(kConfigFormulaOffset + 1 + 30 == kConfigFileSize);

// Appends fields least significant byte first.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<std::uint8_t> out) : out_(out) {}
  void U8(std::uint8_t v) { out_[pos_++] = v; }
  void Bool(bool v) { U8(v ? 1 : 0); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v & 0xFF));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v & 0xFFFF));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(float v) {
    // memcpy, not std::bit_cast: the WebAssembly toolchain's library lacks it.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
  }
  void Zeros(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) U8(0);
  }
  std::size_t pos() const { return pos_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t pos_ = 0;
};

// Reads fields least significant byte first; the caller has checked the length.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint8_t U8() { return in_[pos_++]; }
  bool Bool() { return U8() != 0; }
  std::uint16_t U16() {
    const std::uint16_t lo = U8();
    const std::uint16_t hi = U8();
    return static_cast<std::uint16_t>(lo | (hi << 8));
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    const std::uint32_t hi = U16();
    return lo | (hi << 16);
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32() {
    const std::uint32_t bits = U32();
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  void Skip(std::size_t n) { pos_ += n; }
  std::size_t pos() const { return pos_; }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
};

bool IsCoupling(float k) { return std::isfinite(k) && k >= 0.0f; }

std::array<simulation::ChainArray*, 4> LevelsInFileOrder() {
  return {simulation::ChainPrev2, simulation::ChainPrev, simulation::ChainCur,
          simulation::ChainNew};
}

constexpr auto kFileNamePrompt = platform::Cp437("Bitte Dateinamen angeben");
constexpr std::int16_t kFileNameCells = 8;

void ShowMessage(std::string_view text) {
  toolkit::MessageBox(100, 100, 0, platform::GetMaxColor(), text, MessageWin);
}

}  // namespace

void SaveConfig() {
  // Paper in the highest colour, but black on a two-colour screen, where the
  // ink is that colour.
  const std::uint16_t max_color = platform::GetMaxColor();
  const std::uint16_t paper = (max_color == 1) ? 0 : max_color;
  platform::SetViewPort(0, 0, platform::GetMaxX(), platform::GetMaxY(), false);
  // "A".."z" includes [ \ ] ^ _ ` as well; none of them leaves the directory.
  const toolkit::CharSet allowed = toolkit::CharRange('0', '9') | toolkit::CharRange('A', 'z');
  const platform::String80 name =
      toolkit::InputBox(100, 120, 1, paper, kFileNamePrompt, kFileNameCells, allowed, "Test");
  if (name.view() == toolkit::kCancelText) return;

  const auto bytes = EncodeConfig(CaptureConfig());
  if (!platform::WriteFileReplacing(std::string(name.view()) + ".cfg", bytes)) {
    ShowMessage(kStorageErrorText);
  }
}

bool LoadConfig(std::string_view name) {
  // Bytes after the layout are ignored, so they are not even read: a huge
  // file costs no more than a good one.
  const auto bytes = platform::ReadFileBytes(std::string(name), kConfigFileSize);
  if (!bytes) {
    ShowMessage(kStorageErrorText);
    // Normally at once: the key or button that closed the box is still there.
    while (!platform::KeyPressed() && !screen::MouseButtonDown()) {
    }
    return false;
  }
  ConfigRecord record;
  if (DecodeConfig(*bytes, record) != ConfigCheck::kOk) {
    ShowMessage(kNotAConfigText);
    return false;
  }
  ApplyConfig(record);
  return true;
}

ConfigRecord CaptureConfig() {
  namespace sim = simulation;
  ConfigRecord r;
  r.StepsPerImage = screen::StepsPerImage;
  r.ChainLength = sim::ChainLength;
  r.DiffusionCoupling1 = sim::DiffusionCoupling1;
  r.WaveCoupling1 = sim::WaveCoupling1;
  r.DiffusionCoupling2 = sim::DiffusionCoupling2;
  r.WaveCoupling2 = sim::WaveCoupling2;
  r.MaterialDeviation = sim::MaterialDeviation;
  r.MaterialBoundary = sim::MaterialBoundary;
  r.CalcMode = static_cast<std::int16_t>(sim::CalcMode);
  r.RightBoundaryKind = static_cast<std::uint8_t>(sim::RightBoundaryKind);
  r.LeftBoundaryKind = static_cast<std::uint8_t>(sim::LeftBoundaryKind);
  r.BoundaryPeriod = sim::BoundaryPeriod;
  r.LeftPhase = sim::LeftPhase;
  r.RightPhase = sim::RightPhase;
  r.DisplayStyle = sim::DisplayStyle;
  r.AltImageMode = screen::AltImageMode;
  r.MonoDisplay = screen::MonoDisplay;
  r.LeftPulseCounter = sim::LeftPulseCounter;
  r.RightPulseCounter = sim::RightPulseCounter;
  r.StartInExperimentMode = screen::StartInExperimentMode;
  r.StartInNonstopMode = screen::StartInNonstopMode;
  const auto levels = LevelsInFileOrder();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] != nullptr) r.Levels[i] = *levels[i];
  }
  r.FormulaText = StoredFormulaText;
  return r;
}

void ApplyConfig(const ConfigRecord& r) {
  namespace sim = simulation;
  screen::StepsPerImage = r.StepsPerImage;
  sim::ChainLength = r.ChainLength;
  sim::DiffusionCoupling1 = r.DiffusionCoupling1;
  sim::WaveCoupling1 = r.WaveCoupling1;
  sim::DiffusionCoupling2 = r.DiffusionCoupling2;
  sim::WaveCoupling2 = r.WaveCoupling2;
  sim::MaterialDeviation = r.MaterialDeviation;
  sim::MaterialBoundary = r.MaterialBoundary;
  // A file may hold any number; the ones without a name keep the rules installed.
  sim::CalcMode = static_cast<sim::CalculationMode>(r.CalcMode);
  sim::RightBoundaryKind = static_cast<sim::BoundaryKind>(r.RightBoundaryKind);
  sim::LeftBoundaryKind = static_cast<sim::BoundaryKind>(r.LeftBoundaryKind);
  sim::BoundaryPeriod = r.BoundaryPeriod;
  sim::LeftPhase = r.LeftPhase;
  sim::RightPhase = r.RightPhase;
  sim::DisplayStyle = r.DisplayStyle;
  screen::AltImageMode = r.AltImageMode;
  screen::MonoDisplay = r.MonoDisplay;
  sim::LeftPulseCounter = r.LeftPulseCounter;
  sim::RightPulseCounter = r.RightPulseCounter;
  screen::StartInExperimentMode = r.StartInExperimentMode;
  screen::StartInNonstopMode = r.StartInNonstopMode;
  const auto levels = LevelsInFileOrder();
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] != nullptr) *levels[i] = r.Levels[i];
  }
  StoredFormulaText = r.FormulaText;
  sim::SelectDrawChainProc();
}

std::array<std::uint8_t, kConfigFileSize> EncodeConfig(const ConfigRecord& r) {
  std::array<std::uint8_t, kConfigFileSize> bytes{};
  ByteWriter w(bytes);
  w.U8(kConfigMagicByte);
  w.U8(kConfigMagicByte);
  w.U8(kConfigMagicByte);
  w.Zeros(2);
  w.I16(r.StepsPerImage);
  w.I16(r.ChainLength);
  w.F32(r.DiffusionCoupling1);
  w.F32(r.WaveCoupling1);
  w.F32(r.DiffusionCoupling2);
  w.F32(r.WaveCoupling2);
  w.U8(r.MaterialDeviation);
  w.I16(r.MaterialBoundary);
  w.I16(r.CalcMode);
  w.U8(r.RightBoundaryKind);
  w.U8(r.LeftBoundaryKind);
  w.I16(r.BoundaryPeriod);
  w.Zeros(1);
  w.I16(r.LeftPhase);
  w.I16(r.RightPhase);
  w.I16(r.DisplayStyle);
  w.Bool(r.AltImageMode);
  w.Bool(r.MonoDisplay);
  w.I16(r.LeftPulseCounter);
  w.I16(r.RightPulseCounter);
  w.Bool(r.StartInExperimentMode);
  w.Bool(r.StartInExperimentMode);
  w.Bool(r.StartInNonstopMode);
  w.Zeros(9);
  assert(w.pos() == kConfigFirstBlock);
  for (const simulation::ChainArray& level : r.Levels) {
    for (std::int32_t v : level.values) w.I32(v);
    w.Zeros(kConfigBlockSize - sizeof(level.values));
  }
  assert(w.pos() == kConfigFormulaOffset);
  const std::string_view text = r.FormulaText.view();
  w.U8(static_cast<std::uint8_t>(text.size()));
  for (char c : text) w.U8(static_cast<std::uint8_t>(c));
  w.Zeros(platform::String30::capacity() - text.size());
  assert(w.pos() == kConfigFileSize);
  return bytes;
}

ConfigCheck DecodeConfig(std::span<const std::uint8_t> bytes, ConfigRecord& record) {
  if (bytes.size() >= 3 && (bytes[0] != kConfigMagicByte || bytes[2] != kConfigMagicByte)) {
    return ConfigCheck::kBadMagic;
  }
  if (bytes.size() < kConfigFileSize) return ConfigCheck::kTooShort;

  ConfigRecord r;
  ByteReader in(bytes.first(kConfigFileSize));
  in.Skip(3 + 2);
  r.StepsPerImage = in.I16();
  r.ChainLength = in.I16();
  r.DiffusionCoupling1 = in.F32();
  r.WaveCoupling1 = in.F32();
  r.DiffusionCoupling2 = in.F32();
  r.WaveCoupling2 = in.F32();
  r.MaterialDeviation = in.U8();
  r.MaterialBoundary = in.I16();
  r.CalcMode = in.I16();
  r.RightBoundaryKind = in.U8();
  r.LeftBoundaryKind = in.U8();
  r.BoundaryPeriod = in.I16();
  in.Skip(1);
  r.LeftPhase = in.I16();
  r.RightPhase = in.I16();
  r.DisplayStyle = in.I16();
  r.AltImageMode = in.Bool();
  r.MonoDisplay = in.Bool();
  r.LeftPulseCounter = in.I16();
  r.RightPulseCounter = in.I16();
  // Written twice; the second copy is the one that counts.
  in.Skip(1);
  r.StartInExperimentMode = in.Bool();
  r.StartInNonstopMode = in.Bool();
  in.Skip(9);
  for (simulation::ChainArray& level : r.Levels) {
    for (std::int32_t& v : level.values) v = in.I32();
    in.Skip(kConfigBlockSize - sizeof(level.values));
  }
  const std::size_t length = std::min<std::size_t>(in.U8(), platform::String30::capacity());
  const auto* chars = reinterpret_cast<const char*>(bytes.data() + in.pos());
  r.FormulaText = std::string_view(chars, length);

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

void ResetConfigState() {
  StoredFormulaText = platform::String30();
  MessageWin = toolkit::WindowRec();
}

}  // namespace menus
