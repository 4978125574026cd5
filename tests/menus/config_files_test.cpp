#include "menus/config_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "shell/colours.h"
#include "shell/run_settings.h"
#include "simulation/chain_state.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::int32_t KnownElement(int level, int i) {
  if (level == 0 && i == -1) return std::numeric_limits<std::int32_t>::max();
  if (level == 3 && i == 131) return std::numeric_limits<std::int32_t>::min();
  const std::int32_t v = (level + 1) * 1000003 * (i + 2);
  return (i % 2 != 0) ? -v : v;
}

// The state that tests/menus/data/known_state.cfg holds (written by
// make_known_state.py from the layout alone).
menus::ConfigRecord KnownState() {
  menus::ConfigRecord r;
  r.StepsPerImage = 15;
  r.ChainLength = 64;
  r.DiffusionCoupling1 = 0.02f;
  r.WaveCoupling1 = 0.06f;
  r.DiffusionCoupling2 = 0.02f / 3.0f;
  r.WaveCoupling2 = 0.03f;
  r.MaterialDeviation = 3;
  r.MaterialBoundary = 40;
  r.CalcMode = 2;
  r.RightBoundaryKind = 7;
  r.LeftBoundaryKind = 2;
  r.BoundaryPeriod = 750;
  r.LeftPhase = -3;
  r.RightPhase = 123;
  r.DisplayStyle = 2;
  r.AltImageMode = true;
  r.MonoDisplay = false;
  r.LeftPulseCounter = 150;
  r.RightPulseCounter = -7;
  r.StartInExperimentMode = true;
  r.StartInNonstopMode = false;
  for (int level = 0; level < 4; ++level) {
    for (int i = -1; i <= 131; ++i) r.Levels[static_cast<std::size_t>(level)][i] = KnownElement(level, i);
  }
  r.FormulaText = "2*y - ya + k* (dr-dl)";
  return r;
}

Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes KnownFile() { return ReadWholeFile(KAVENT_SOURCE_DIR "/tests/menus/data/known_state.cfg"); }

void ExpectSameRecord(const menus::ConfigRecord& a, const menus::ConfigRecord& b) {
  EXPECT_EQ(a.StepsPerImage, b.StepsPerImage);
  EXPECT_EQ(a.ChainLength, b.ChainLength);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.DiffusionCoupling1), std::bit_cast<std::uint32_t>(b.DiffusionCoupling1));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.WaveCoupling1), std::bit_cast<std::uint32_t>(b.WaveCoupling1));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.DiffusionCoupling2), std::bit_cast<std::uint32_t>(b.DiffusionCoupling2));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.WaveCoupling2), std::bit_cast<std::uint32_t>(b.WaveCoupling2));
  EXPECT_EQ(a.MaterialDeviation, b.MaterialDeviation);
  EXPECT_EQ(a.MaterialBoundary, b.MaterialBoundary);
  EXPECT_EQ(a.CalcMode, b.CalcMode);
  EXPECT_EQ(a.RightBoundaryKind, b.RightBoundaryKind);
  EXPECT_EQ(a.LeftBoundaryKind, b.LeftBoundaryKind);
  EXPECT_EQ(a.BoundaryPeriod, b.BoundaryPeriod);
  EXPECT_EQ(a.LeftPhase, b.LeftPhase);
  EXPECT_EQ(a.RightPhase, b.RightPhase);
  EXPECT_EQ(a.DisplayStyle, b.DisplayStyle);
  EXPECT_EQ(a.AltImageMode, b.AltImageMode);
  EXPECT_EQ(a.MonoDisplay, b.MonoDisplay);
  EXPECT_EQ(a.LeftPulseCounter, b.LeftPulseCounter);
  EXPECT_EQ(a.RightPulseCounter, b.RightPulseCounter);
  EXPECT_EQ(a.StartInExperimentMode, b.StartInExperimentMode);
  EXPECT_EQ(a.StartInNonstopMode, b.StartInNonstopMode);
  for (std::size_t level = 0; level < 4; ++level) {
    EXPECT_EQ(a.Levels[level].values, b.Levels[level].values) << "level " << level;
  }
  EXPECT_EQ(a.FormulaText.view(), b.FormulaText.view());
}

std::uint32_t Le(const std::array<std::uint8_t, menus::kConfigFileSize>& b, std::size_t offset,
                 std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = (v << 8) | b[offset + i];
  return v;
}

// --- The layout -----------------------------------------------------------

TEST(ConfigLayout, EncoderMatchesTheGoldenFileByteForByte) {
  const Bytes golden = KnownFile();
  ASSERT_EQ(golden.size(), menus::kConfigFileSize);
  const auto encoded = menus::EncodeConfig(KnownState());
  for (std::size_t i = 0; i < golden.size(); ++i) {
    ASSERT_EQ(encoded[i], golden[i]) << "first difference at offset " << i;
  }
}

TEST(ConfigLayout, EveryFieldSitsAtItsOffset) {
  // One distinct value per field, so a field written to a neighbour's place
  // shows up at that offset.
  menus::ConfigRecord r;
  r.StepsPerImage = 0x0102;
  r.ChainLength = 0x0304;
  r.DiffusionCoupling1 = std::bit_cast<float>(0x05060708u);
  r.WaveCoupling1 = std::bit_cast<float>(0x090A0B0Cu);
  r.DiffusionCoupling2 = std::bit_cast<float>(0x0D0E0F10u);
  r.WaveCoupling2 = std::bit_cast<float>(0x11121314u);
  r.MaterialDeviation = 0x15;
  r.MaterialBoundary = 0x1617;
  r.CalcMode = 0x1819;
  r.RightBoundaryKind = 0x1A;
  r.LeftBoundaryKind = 0x1B;
  r.BoundaryPeriod = 0x1C1D;
  r.LeftPhase = 0x1E1F;
  r.RightPhase = 0x2021;
  r.DisplayStyle = 0x2223;
  r.AltImageMode = true;
  r.MonoDisplay = false;
  r.LeftPulseCounter = 0x2425;
  r.RightPulseCounter = 0x2627;
  r.StartInExperimentMode = true;
  r.StartInNonstopMode = true;
  r.Levels[0][-1] = 0x31323334;
  r.Levels[0][131] = 0x35363738;
  r.Levels[1][0] = 0x41424344;
  r.Levels[2][1] = 0x51525354;
  r.Levels[3][64] = 0x61626364;
  r.FormulaText = "abc";
  const auto b = menus::EncodeConfig(r);

  struct Field {
    const char* name;
    std::size_t offset, size;
    std::uint32_t value;
  };
  const Field fields[] = {
      {"magic", 0, 3, 0x0B0B0B},
      {"reserved", 3, 2, 0},
      {"StepsPerImage", 5, 2, 0x0102},
      {"ChainLength", 7, 2, 0x0304},
      {"DiffusionCoupling1", 9, 4, 0x05060708},
      {"WaveCoupling1", 13, 4, 0x090A0B0C},
      {"DiffusionCoupling2", 17, 4, 0x0D0E0F10},
      {"WaveCoupling2", 21, 4, 0x11121314},
      {"MaterialDeviation", 25, 1, 0x15},
      {"MaterialBoundary", 26, 2, 0x1617},
      {"CalcMode", 28, 2, 0x1819},
      {"RightBoundaryKind", 30, 1, 0x1A},
      {"LeftBoundaryKind", 31, 1, 0x1B},
      {"BoundaryPeriod", 32, 2, 0x1C1D},
      {"reserved", 34, 1, 0},
      {"LeftPhase", 35, 2, 0x1E1F},
      {"RightPhase", 37, 2, 0x2021},
      {"DisplayStyle", 39, 2, 0x2223},
      {"AltImageMode", 41, 1, 1},
      {"MonoDisplay", 42, 1, 0},
      {"LeftPulseCounter", 43, 2, 0x2425},
      {"RightPulseCounter", 45, 2, 0x2627},
      {"StartInExperimentMode", 47, 1, 1},
      {"StartInExperimentMode again", 48, 1, 1},
      {"StartInNonstopMode", 49, 1, 1},
      {"ChainPrev2[-1]", 59, 4, 0x31323334},
      {"ChainPrev2[131]", 59 + 4 * 132, 4, 0x35363738},
      {"ChainPrev[0]", 739 + 4, 4, 0x41424344},
      {"ChainCur[1]", 1419 + 8, 4, 0x51525354},
      {"ChainNew[64]", 2099 + 4 * 65, 4, 0x61626364},
      {"formula length", 2779, 1, 3},
      {"formula", 2780, 3, 0x636261},
  };
  for (const Field& f : fields) EXPECT_EQ(Le(b, f.offset, f.size), f.value) << f.name;

  // Reserved bytes, the unused tail of each block and the characters after
  // the formula's length are zero.
  for (std::size_t i = 50; i < 59; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
  for (std::size_t block = 0; block < 4; ++block) {
    const std::size_t tail = menus::kConfigFirstBlock + block * menus::kConfigBlockSize + 532;
    for (std::size_t i = tail; i < tail + 148; ++i) ASSERT_EQ(b[i], 0) << "offset " << i;
  }
  for (std::size_t i = 2783; i < menus::kConfigFileSize; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
}

// --- Decoding ---------------------------------------------------------------

TEST(ConfigDecode, GoldenFileDecodesToTheKnownState) {
  menus::ConfigRecord r;
  ASSERT_EQ(menus::DecodeConfig(KnownFile(), r), menus::ConfigCheck::kOk);
  ExpectSameRecord(r, KnownState());
}

TEST(ConfigDecode, AcceptsWhatTheFormatAllows) {
  struct Case {
    const char* name;
    void (*change)(Bytes&);
  };
  const Case cases[] = {
      {"second magic byte ignored", [](Bytes& b) { b[1] = 0x42; }},
      {"longer file, excess ignored", [](Bytes& b) { b.resize(b.size() + 1000, 0xEE); }},
      {"chain of 16", [](Bytes& b) { b[7] = 16; }},
      {"chain of 32", [](Bytes& b) { b[7] = 32; }},
      {"material boundary 1", [](Bytes& b) { b[26] = 1; b[27] = 0; }},
      {"coupling 0", [](Bytes& b) { std::fill_n(b.begin() + 13, 4, 0); }},
      {"boundary kind 0 and 200", [](Bytes& b) { b[30] = 0; b[31] = 200; }},
      {"calc mode 11", [](Bytes& b) { b[28] = 11; }},
      {"display style -5", [](Bytes& b) { b[39] = 0xFB; b[40] = 0xFF; }},
  };
  for (const Case& c : cases) {
    Bytes b = KnownFile();
    c.change(b);
    menus::ConfigRecord r;
    EXPECT_EQ(menus::DecodeConfig(b, r), menus::ConfigCheck::kOk) << c.name;
  }
}

TEST(ConfigDecode, RefusesEveryImpossibleFileAndLeavesTheRecordAlone) {
  const auto nan = std::bit_cast<std::array<std::uint8_t, 4>>(std::numeric_limits<float>::quiet_NaN());
  const auto inf = std::bit_cast<std::array<std::uint8_t, 4>>(std::numeric_limits<float>::infinity());
  const auto neg = std::bit_cast<std::array<std::uint8_t, 4>>(-0.01f);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> change;
    menus::ConfigCheck expected;
  };
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, menus::ConfigCheck::kTooShort},
      {"two bytes", [](Bytes& b) { b.resize(2); }, menus::ConfigCheck::kTooShort},
      {"one byte short", [](Bytes& b) { b.pop_back(); }, menus::ConfigCheck::kTooShort},
      {"first magic byte", [](Bytes& b) { b[0] = 10; }, menus::ConfigCheck::kBadMagic},
      {"third magic byte", [](Bytes& b) { b[2] = 12; }, menus::ConfigCheck::kBadMagic},
      {"chain of 0", [](Bytes& b) { b[7] = 0; b[8] = 0; }, menus::ConfigCheck::kBadChainLength},
      {"chain of 65", [](Bytes& b) { b[7] = 65; }, menus::ConfigCheck::kBadChainLength},
      {"chain of 64 + 256", [](Bytes& b) { b[8] = 1; }, menus::ConfigCheck::kBadChainLength},
      {"material boundary 0", [](Bytes& b) { b[26] = 0; b[27] = 0; }, menus::ConfigCheck::kBadMaterialBoundary},
      {"material boundary -1", [](Bytes& b) { b[26] = 0xFF; b[27] = 0xFF; },
       menus::ConfigCheck::kBadMaterialBoundary},
      {"NaN coupling", [&](Bytes& b) { std::copy(nan.begin(), nan.end(), b.begin() + 9); },
       menus::ConfigCheck::kBadCoupling},
      {"infinite coupling", [&](Bytes& b) { std::copy(inf.begin(), inf.end(), b.begin() + 13); },
       menus::ConfigCheck::kBadCoupling},
      {"negative coupling", [&](Bytes& b) { std::copy(neg.begin(), neg.end(), b.begin() + 17); },
       menus::ConfigCheck::kBadCoupling},
      {"NaN in the last coupling", [&](Bytes& b) { std::copy(nan.begin(), nan.end(), b.begin() + 21); },
       menus::ConfigCheck::kBadCoupling},
  };
  for (const Case& c : cases) {
    Bytes b = KnownFile();
    c.change(b);
    menus::ConfigRecord r;
    r.ChainLength = 77;  // a marker the decoder must not overwrite
    EXPECT_EQ(menus::DecodeConfig(b, r), c.expected) << c.name;
    EXPECT_EQ(r.ChainLength, 77) << c.name;
  }
}

TEST(ConfigDecode, FormulaLengthAboveThirtyIsCut) {
  Bytes b = KnownFile();
  b[2779] = 255;
  for (std::size_t i = 2780; i < 2810; ++i) b[i] = static_cast<std::uint8_t>('a' + (i - 2780) % 26);
  menus::ConfigRecord r;
  ASSERT_EQ(menus::DecodeConfig(b, r), menus::ConfigCheck::kOk);
  EXPECT_EQ(r.FormulaText.view(), "abcdefghijklmnopqrstuvwxyzabcd");
}

TEST(ConfigDecode, TheSecondExperimentFlagIsTheOneThatCounts) {
  const struct {
    std::uint8_t at47, at48;
    bool expected;
  } cases[] = {{0, 1, true}, {1, 0, false}, {0, 0, false}, {1, 1, true}};
  for (const auto& c : cases) {
    Bytes b = KnownFile();
    b[47] = c.at47;
    b[48] = c.at48;
    menus::ConfigRecord r;
    ASSERT_EQ(menus::DecodeConfig(b, r), menus::ConfigCheck::kOk);
    EXPECT_EQ(r.StartInExperimentMode, c.expected) << int{c.at47} << "," << int{c.at48};
  }
}

TEST(ConfigDecode, EncodeThenDecodeGivesTheSameRecord) {
  menus::ConfigRecord r = KnownState();
  r.ChainLength = 16;
  r.StartInExperimentMode = false;
  r.StartInNonstopMode = true;
  r.MonoDisplay = true;
  r.FormulaText = "";
  menus::ConfigRecord back;
  const auto bytes = menus::EncodeConfig(r);
  ASSERT_EQ(menus::DecodeConfig(bytes, back), menus::ConfigCheck::kOk);
  ExpectSameRecord(back, r);
}

}  // namespace
