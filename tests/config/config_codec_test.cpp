/*
 * Tests the codec that turns a configuration record into a fixed block of 2810 bytes and back. A
 * golden file and its matching record come from shared helpers; the encoder is checked against the
 * first and the decoder against the second. Most decoding tests start from the golden file, change
 * a few bytes and expect either an accepted record or one particular refusal. The save-variant
 * test works on the program's global settings instead and resets them at its end.
 */
#include "config/config_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "config/known_state.h"
#include "screen/run_settings.h"

namespace {

using config_test::Bytes;
using config_test::ExpectSameRecord;
using config_test::KnownFile;
using config_test::KnownState;
using config_test::Le;

// --- The layout -----------------------------------------------------------

TEST(ConfigLayout, EncoderMatchesTheGoldenFileByteForByte) {
  const Bytes golden = KnownFile();
  // The size comes first, because the loop runs over the golden bytes and uses the same index in
  // the encoded array.
  ASSERT_EQ(golden.size(), config::kConfigFileSize);
  const auto encoded = config::EncodeConfig(KnownState());
  for (std::size_t i = 0; i < golden.size(); ++i) {
    ASSERT_EQ(encoded[i], golden[i]) << "first difference at offset " << i;
  }
}

TEST(ConfigLayout, EveryFieldSitsAtItsOffset) {
  // One distinct value per field, so a field written to a neighbour's place
  // shows up at that offset.
  config::ConfigRecord r;
  // The multi-byte numbers consist of different bytes, so a swapped byte order shows as well. The
  // encoder does not check ranges: a chain length of 0x0304 goes through here, while the decoder
  // refuses lengths such as 65 or 320.
  r.StepsPerImage = 0x0102;
  r.ChainLength = 0x0304;
  // Built from a bit pattern, so that the four stored bytes of the float can be compared as an
  // integer.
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
  // A level is indexed from -1 to 131, which makes 133 values of 4 bytes, or 532 bytes. Element i
  // sits at 4 * (i + 1) in its block, so element 64 of the last one is at 2099 + 260 = 2359.
  r.Levels[0][-1] = 0x31323334;
  r.Levels[0][131] = 0x35363738;
  r.Levels[1][0] = 0x41424344;
  r.Levels[2][1] = 0x51525354;
  r.Levels[3][64] = 0x61626364;
  r.FormulaText = "abc";
  const auto b = config::EncodeConfig(r);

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
  // Le reads the lowest byte first, so the text abc at 2780 compares as 0x636261.
  for (const Field& f : fields) EXPECT_EQ(Le(b, f.offset, f.size), f.value) << f.name;

  // Reserved bytes, the unused tail of each block and the characters after
  // the formula's length are zero.
  for (std::size_t i = 50; i < 59; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
  // A block takes 680 bytes, 532 with values and 148 of tail. The four blocks start at 59, 739,
  // 1419 and 2099 and end where the formula length stands, at 2779.
  for (std::size_t block = 0; block < 4; ++block) {
    const std::size_t tail = config::kConfigFirstBlock + block * config::kConfigBlockSize + 532;
    for (std::size_t i = tail; i < tail + 148; ++i) ASSERT_EQ(b[i], 0) << "offset " << i;
  }
  // The length byte is 3, so the characters end at 2782 and the 27 bytes from there to the end of
  // the file must be zero.
  for (std::size_t i = 2783; i < config::kConfigFileSize; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
}

// --- Decoding ---------------------------------------------------------------

TEST(ConfigDecode, GoldenFileDecodesToTheKnownState) {
  config::ConfigRecord r;
  ASSERT_EQ(config::DecodeConfig(KnownFile(), r), config::ConfigCheck::kOk);
  ExpectSameRecord(r, KnownState());
}

// Each change goes into a fresh copy of the golden file. Its chain length of 64 has a zero high
// byte, which is why the cases for 16 and 32 set just the byte at 7.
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
      {"material boundary 1",
       [](Bytes& b) {
         b[26] = 1;
         b[27] = 0;
       }},
      {"coupling 0", [](Bytes& b) { std::fill_n(b.begin() + 13, 4, 0); }},
      {"boundary kind 0 and 200",
       [](Bytes& b) {
         b[30] = 0;
         b[31] = 200;
       }},
      {"calc mode 11", [](Bytes& b) { b[28] = 11; }},
      {"display style -5",
       [](Bytes& b) {
         b[39] = 0xFB;
         b[40] = 0xFF;
       }},
      {"1 step per image",
       [](Bytes& b) {
         b[5] = 1;
         b[6] = 0;
       }},
      {"100 steps per image",
       [](Bytes& b) {
         b[5] = 100;
         b[6] = 0;
       }},
  };
  for (const Case& c : cases) {
    Bytes b = KnownFile();
    c.change(b);
    config::ConfigRecord r;
    EXPECT_EQ(config::DecodeConfig(b, r), config::ConfigCheck::kOk) << c.name;
  }
}

// A refusal must name its own reason and leave the caller's record as it was, so no field may
// reach that record before the last check has passed.
TEST(ConfigDecode, RefusesEveryImpossibleFileAndLeavesTheRecordAlone) {
  // NaN needs a case of its own because it compares false with every number: a check for less than
  // zero alone would accept it.
  const auto nan =
      std::bit_cast<std::array<std::uint8_t, 4>>(std::numeric_limits<float>::quiet_NaN());
  const auto inf =
      std::bit_cast<std::array<std::uint8_t, 4>>(std::numeric_limits<float>::infinity());
  const auto neg = std::bit_cast<std::array<std::uint8_t, 4>>(-0.01f);
  struct Case {
    const char* name;
    // std::function instead of a function pointer, because the coupling changes capture the byte
    // arrays above.
    std::function<void(Bytes&)> change;
    config::ConfigCheck expected;
  };
  // The four coupling cases together touch all four places: 9, 13, 17 and 21. The chain of 64 +
  // 256 changes just the high byte, giving 320, and catches a decoder that looks at the low byte
  // alone.
  const Case cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, config::ConfigCheck::kTooShort},
      {"two bytes", [](Bytes& b) { b.resize(2); }, config::ConfigCheck::kTooShort},
      {"one byte short", [](Bytes& b) { b.pop_back(); }, config::ConfigCheck::kTooShort},
      {"first magic byte", [](Bytes& b) { b[0] = 10; }, config::ConfigCheck::kBadMagic},
      {"third magic byte", [](Bytes& b) { b[2] = 12; }, config::ConfigCheck::kBadMagic},
      {"chain of 0",
       [](Bytes& b) {
         b[7] = 0;
         b[8] = 0;
       },
       config::ConfigCheck::kBadChainLength},
      {"chain of 65", [](Bytes& b) { b[7] = 65; }, config::ConfigCheck::kBadChainLength},
      {"chain of 64 + 256", [](Bytes& b) { b[8] = 1; }, config::ConfigCheck::kBadChainLength},
      {"material boundary 0",
       [](Bytes& b) {
         b[26] = 0;
         b[27] = 0;
       },
       config::ConfigCheck::kBadMaterialBoundary},
      {"material boundary -1",
       [](Bytes& b) {
         b[26] = 0xFF;
         b[27] = 0xFF;
       },
       config::ConfigCheck::kBadMaterialBoundary},
      {"NaN coupling", [&](Bytes& b) { std::copy(nan.begin(), nan.end(), b.begin() + 9); },
       config::ConfigCheck::kBadCoupling},
      {"infinite coupling", [&](Bytes& b) { std::copy(inf.begin(), inf.end(), b.begin() + 13); },
       config::ConfigCheck::kBadCoupling},
      {"negative coupling", [&](Bytes& b) { std::copy(neg.begin(), neg.end(), b.begin() + 17); },
       config::ConfigCheck::kBadCoupling},
      {"NaN in the last coupling",
       [&](Bytes& b) { std::copy(nan.begin(), nan.end(), b.begin() + 21); },
       config::ConfigCheck::kBadCoupling},
      {"0 steps per image",
       [](Bytes& b) {
         b[5] = 0;
         b[6] = 0;
       },
       config::ConfigCheck::kBadStepsPerImage},
      {"101 steps per image",
       [](Bytes& b) {
         b[5] = 101;
         b[6] = 0;
       },
       config::ConfigCheck::kBadStepsPerImage},
      {"-1 steps per image",
       [](Bytes& b) {
         b[5] = 0xFF;
         b[6] = 0xFF;
       },
       config::ConfigCheck::kBadStepsPerImage},
      {"32767 steps per image",
       [](Bytes& b) {
         b[5] = 0xFF;
         b[6] = 0x7F;
       },
       config::ConfigCheck::kBadStepsPerImage},
  };
  for (const Case& c : cases) {
    Bytes b = KnownFile();
    c.change(b);
    config::ConfigRecord r;
    r.ChainLength = 77;  // a marker the decoder must not overwrite
    EXPECT_EQ(config::DecodeConfig(b, r), c.expected) << c.name;
    EXPECT_EQ(r.ChainLength, 77) << c.name;
  }
}

// The length byte claims 255 characters, but the field holds 30, from 2780 to 2809. The letters
// wrap after z, so the expected text is the alphabet followed by abcd.
TEST(ConfigDecode, FormulaLengthAboveThirtyIsCut) {
  Bytes b = KnownFile();
  b[2779] = 255;
  for (std::size_t i = 2780; i < 2810; ++i) b[i] = static_cast<std::uint8_t>('a' + (i - 2780) % 26);
  config::ConfigRecord r;
  ASSERT_EQ(config::DecodeConfig(b, r), config::ConfigCheck::kOk);
  EXPECT_EQ(r.FormulaText.view(), "abcdefghijklmnopqrstuvwxyzabcd");
}

// Offsets 47 and 48 hold the same flag, and the encoder writes both alike. The two mixed cases
// show that 48 decides and that 47 has no effect.
TEST(ConfigDecode, TheSecondExperimentFlagIsTheOneThatCounts) {
  const struct {
    std::uint8_t at47, at48;
    bool expected;
  } cases[] = {{0, 1, true}, {1, 0, false}, {0, 0, false}, {1, 1, true}};
  for (const auto& c : cases) {
    Bytes b = KnownFile();
    b[47] = c.at47;
    b[48] = c.at48;
    config::ConfigRecord r;
    ASSERT_EQ(config::DecodeConfig(b, r), config::ConfigCheck::kOk);
    EXPECT_EQ(r.StartInExperimentMode, c.expected) << int{c.at47} << "," << int{c.at48};
  }
}

TEST(ConfigDecode, EncodeThenDecodeGivesTheSameRecord) {
  // Flags and length are moved away from the golden values, so that the round trip covers other
  // settings too.
  config::ConfigRecord r = KnownState();
  r.ChainLength = 16;
  r.StartInExperimentMode = false;
  r.StartInNonstopMode = true;
  r.MonoDisplay = true;
  r.FormulaText = "";
  config::ConfigRecord back;
  const auto bytes = config::EncodeConfig(r);
  ASSERT_EQ(config::DecodeConfig(bytes, back), config::ConfigCheck::kOk);
  ExpectSameRecord(back, r);
}

// --- The save variants -------------------------------------------------------

TEST(ConfigSaveVariant, EachVariantSetsItsStartAndTheGivenFormula) {
  struct Case {
    const char* name;
    config::SaveVariant variant;
    bool experiment_before, nonstop_before;
    bool experiment, nonstop;
  };
  // The experiment variant leaves the nonstop flag as the program holds it.
  const Case cases[] = {
      {"plain", config::SaveVariant::kPlain, true, true, false, false},
      {"experiment", config::SaveVariant::kForExperiment, false, false, true, false},
      {"experiment keeps nonstop", config::SaveVariant::kForExperiment, false, true, true, true},
      {"nonstop", config::SaveVariant::kForNonstop, true, false, false, true},
  };
  for (const Case& c : cases) {
    // ApplyConfig fills the program's globals first and the two flags are overwritten after it;
    // the other way round the known state would replace the case's starting values.
    config::ApplyConfig(KnownState());
    screen::settings.StartInExperimentMode = c.experiment_before;
    screen::settings.StartInNonstopMode = c.nonstop_before;
    const config::ConfigRecord r =
        config::CaptureForSaving(c.variant, platform::String30("y + k*(dr-dl)"));
    EXPECT_EQ(r.StartInExperimentMode, c.experiment) << c.name;
    EXPECT_EQ(r.StartInNonstopMode, c.nonstop) << c.name;
    EXPECT_EQ(r.FormulaText.view(), "y + k*(dr-dl)") << c.name;
    // Capturing for a file changes nothing in the program.
    EXPECT_EQ(screen::settings.StartInExperimentMode, c.experiment_before) << c.name;
    // The stored formula is still the one from the known state, because the given text goes into
    // the record only.
    EXPECT_EQ(config::StoredFormulaText.view(), KnownState().FormulaText.view()) << c.name;
    EXPECT_EQ(r.BoundaryPeriod, KnownState().BoundaryPeriod) << c.name;
  }
  // The settings and the stored formula are global and would otherwise carry over into the next
  // test.
  screen::ResetRunSettings();
  config::ResetCodecState();
}

}  // namespace
