/*
 * Checks the 2810-byte configuration file: its byte layout, the decoder's checks, and the save and
 * load dialogs on a scripted machine. CaptureConfig gathers a ConfigRecord from the state it is
 * handed, EncodeConfig turns it into bytes, DecodeConfig checks and reads bytes back, and
 * ApplyConfig puts a record into the program. The layout and decoding tests work on records and
 * bytes alone, with known_state.cfg as the independent reference. The file tests run in a
 * temporary directory and compare program state by encoding it, so that one byte comparison covers
 * the stored fields.
 */
#include "menus/config_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/mode_box.h"
#include "chain_view/start_values.h"
#include "golden.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "simulation/boundaries.h"
#include "simulation/chain_fixture.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"
#include "temp_folder.h"
#include "toolkit/menu.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The program's state as the save and load walks are handed it, with the
// file's copy of the formula unless another is given.
config::ConfigSources ProgramSources(const machine::String30& formula = config::StoredFormulaText) {
  return {simulation::chain, screen::settings, screen::colours, formula};
}
// These are the program's own globals, so applying a record through them changes state that
// outlives the test. The caller has to reset it afterwards.
config::ConfigTargets ProgramTargets() {
  return {simulation::chain, screen::settings, screen::colours, config::StoredFormulaText,
          chain_view::view};
}

// Gives each place in the four levels a value that betrays a shifted index or a swapped level.
// Level 1, element 3 is 2 * 1000003 * 5 = 10000030, negated because 3 is odd. The two extremes of
// the 32-bit range sit at the very first and very last element. The largest other product, 4 *
// 1000003 * 132 = 528001584, stays well inside the range.
std::int32_t KnownElement(int level, int i) {
  if (level == 0 && i == -1) return std::numeric_limits<std::int32_t>::max();
  if (level == 3 && i == 131) return std::numeric_limits<std::int32_t>::min();
  const std::int32_t v = (level + 1) * 1000003 * (i + 2);
  // For i = -1 the remainder is -1, not 1, so the test is against 0 to catch negative odd indexes
  // too.
  return (i % 2 != 0) ? -v : v;
}

// The state that known_state.cfg holds (written by make_known_state.py from
// the layout alone).
config::ConfigRecord KnownState() {
  config::ConfigRecord r;
  r.StepsPerImage = 15;
  r.ChainLength = 64;
  r.DiffusionCoupling1 = 0.02f;
  r.WaveCoupling1 = 0.06f;
  // The quotient is rounded to a float. It has to match the file's four bytes exactly, so the
  // expression must not be replaced by a shortened decimal.
  r.DiffusionCoupling2 = 0.02f / 3.0f;
  r.WaveCoupling2 = 0.03f;
  r.MaterialDeviation = 3;
  r.MaterialBoundary = 40;
  r.CalcMode = 2;
  r.RightBoundaryKind = 7;
  r.LeftBoundaryKind = 2;
  r.BoundaryPeriod = 750;
  // Negative values in the phase and pulse fields check that 16-bit numbers keep their sign.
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
    for (int i = -1; i <= 131; ++i)
      r.Levels[static_cast<std::size_t>(level)][i] = KnownElement(level, i);
  }
  r.FormulaText = "2*y - ya + k* (dr-dl)";
  return r;
}

// A file that cannot be opened comes back as an empty vector, not as an error. Callers notice it
// by the size or by the decoder's answer.
Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes KnownFile() { return ReadWholeFile(KAVENT_SOURCE_DIR "/tests/config/data/known_state.cfg"); }

// Floats are compared by their bits, so 0 and -0 count as different and a rounding in the last
// place is seen. The levels are compared as whole arrays, from element -1 to 131.
void ExpectSameRecord(const config::ConfigRecord& a, const config::ConfigRecord& b) {
  EXPECT_EQ(a.StepsPerImage, b.StepsPerImage);
  EXPECT_EQ(a.ChainLength, b.ChainLength);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.DiffusionCoupling1),
            std::bit_cast<std::uint32_t>(b.DiffusionCoupling1));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.WaveCoupling1),
            std::bit_cast<std::uint32_t>(b.WaveCoupling1));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.DiffusionCoupling2),
            std::bit_cast<std::uint32_t>(b.DiffusionCoupling2));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(a.WaveCoupling2),
            std::bit_cast<std::uint32_t>(b.WaveCoupling2));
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

// Reads a little-endian number of up to four bytes, starting from its highest byte: 02 01 gives
// 0x0102. The loop tests i before lowering it, so the unsigned index ends at 0 without wrapping
// round.
std::uint32_t Le(const std::array<std::uint8_t, config::kConfigFileSize>& b, std::size_t offset,
                 std::size_t size) {
  std::uint32_t v = 0;
  for (std::size_t i = size; i-- > 0;) v = (v << 8) | b[offset + i];
  return v;
}

// --- The layout -----------------------------------------------------------

TEST(ConfigLayout, EncoderMatchesTheGoldenFileByteForByte) {
  const Bytes golden = KnownFile();
  ASSERT_EQ(golden.size(), config::kConfigFileSize);
  const auto encoded = config::EncodeConfig(KnownState());
  for (std::size_t i = 0; i < golden.size(); ++i) {
    // ASSERT stops at the first difference; one missing byte would otherwise report every shifted
    // byte after it.
    ASSERT_EQ(encoded[i], golden[i]) << "first difference at offset " << i;
  }
}

TEST(ConfigLayout, EveryFieldSitsAtItsOffset) {
  // One distinct value per field, so a field written to a neighbour's place
  // shows up at that offset.
  config::ConfigRecord r;
  // Several of these values, such as 258 steps or a chain of 772, would be refused on decoding.
  // Only the encoder runs here, and it has to write them as they are.
  r.StepsPerImage = 0x0102;
  r.ChainLength = 0x0304;
  // Floats are built from bit patterns so that their four bytes are as recognisable as those of
  // the integers.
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
  // The elements chosen include both ends of a level. Element i sits 4 * (i + 1) bytes into its
  // block, so -1 is at the start and 131 at 528.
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
  // The four blocks start at 59, 739, 1419 and 2099, 680 bytes apart, and the formula follows at
  // 2779 as a length byte and 30 characters, which ends the file at 2810. The experiment flag is
  // written twice, at 47 and 48. The formula's "abc" reads as 0x636261 because Le takes the first
  // byte as the lowest.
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
    // 133 elements of 4 bytes fill 532 of a block's 680 bytes, which leaves a tail of 148.
    const std::size_t tail = config::kConfigFirstBlock + block * config::kConfigBlockSize + 532;
    for (std::size_t i = tail; i < tail + 148; ++i) ASSERT_EQ(b[i], 0) << "offset " << i;
  }
  for (std::size_t i = 2783; i < config::kConfigFileSize; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;
}

// --- Decoding ---------------------------------------------------------------

TEST(ConfigDecode, GoldenFileDecodesToTheKnownState) {
  config::ConfigRecord r;
  ASSERT_EQ(config::DecodeConfig(KnownFile(), r), config::ConfigCheck::kOk);
  ExpectSameRecord(r, KnownState());
}

TEST(ConfigDecode, AcceptsWhatTheFormatAllows) {
  struct Case {
    const char* name;
    // A plain function pointer is enough here, since none of the lambdas captures anything.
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
  // Each case starts from a fresh copy of the valid file, so the one change alone decides the
  // result.
  for (const Case& c : cases) {
    Bytes b = KnownFile();
    c.change(b);
    config::ConfigRecord r;
    EXPECT_EQ(config::DecodeConfig(b, r), config::ConfigCheck::kOk) << c.name;
  }
}

TEST(ConfigDecode, RefusesEveryImpossibleFileAndLeavesTheRecordAlone) {
  // The bytes of the special floats are taken in the machine's own order, which matches the file
  // only on a little-endian host.
  const auto nan =
      std::bit_cast<std::array<std::uint8_t, 4>>(std::numeric_limits<float>::quiet_NaN());
  const auto inf =
      std::bit_cast<std::array<std::uint8_t, 4>>(std::numeric_limits<float>::infinity());
  const auto neg = std::bit_cast<std::array<std::uint8_t, 4>>(-0.01f);
  struct Case {
    const char* name;
    // std::function is needed because some of the lambdas capture the float bytes prepared above.
    std::function<void(Bytes&)> change;
    config::ConfigCheck expected;
  };
  // The coupling cases hit offsets 9, 13, 17 and 21 in turn, so a check that skips one of the four
  // fields fails here. A chain of 64 + 256 keeps the valid low byte 64 and changes just the high
  // one, which catches a decoder that looks at a single byte.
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

TEST(ConfigDecode, FormulaLengthAboveThirtyIsCut) {
  Bytes b = KnownFile();
  // The length byte claims 255 characters, but the field holds 30. The text is the alphabet and
  // then "abcd", 26 + 4 characters, so a cut at the wrong place changes the result.
  b[2779] = 255;
  for (std::size_t i = 2780; i < 2810; ++i) b[i] = static_cast<std::uint8_t>('a' + (i - 2780) % 26);
  config::ConfigRecord r;
  ASSERT_EQ(config::DecodeConfig(b, r), config::ConfigCheck::kOk);
  EXPECT_EQ(r.FormulaText.view(), "abcdefghijklmnopqrstuvwxyzabcd");
}

TEST(ConfigDecode, TheSecondExperimentFlagIsTheOneThatCounts) {
  // The encoder writes both bytes alike, so just the mixed cases 0,1 and 1,0 can show that byte 48
  // decides.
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
  // Changes the flags and takes the shortest chain and an empty formula, so the round trip covers
  // values that the known file does not hold.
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
    config::ApplyConfig(KnownState(), ProgramTargets());
    // The flags are set after ApplyConfig because applying the record writes them as well.
    screen::settings.StartInExperimentMode = c.experiment_before;
    screen::settings.StartInNonstopMode = c.nonstop_before;
    // The temporary formula lives until the end of this statement, so the capture has to be done
    // within it and not from sources kept for later.
    const config::ConfigRecord r =
        config::CaptureForSaving(c.variant, ProgramSources(machine::String30("y + k*(dr-dl)")));
    // The record must carry the new flags and the formula handed in, while the globals checked
    // further down keep their old ones.
    EXPECT_EQ(r.StartInExperimentMode, c.experiment) << c.name;
    EXPECT_EQ(r.StartInNonstopMode, c.nonstop) << c.name;
    EXPECT_EQ(r.FormulaText.view(), "y + k*(dr-dl)") << c.name;
    // Capturing for a file changes nothing in the program.
    EXPECT_EQ(screen::settings.StartInExperimentMode, c.experiment_before) << c.name;
    EXPECT_EQ(config::StoredFormulaText.view(), KnownState().FormulaText.view()) << c.name;
    EXPECT_EQ(r.BoundaryPeriod, KnownState().BoundaryPeriod) << c.name;
  }
  // This test has no fixture to clean up after it, so it resets the settings and the stored
  // formula itself.
  screen::ResetRunSettings();
  config::ResetCodecState();
}

// --- The state handed in ------------------------------------------------------

// A load into a chain, settings and view of the test's own, and a capture
// from them: the program's state and drawing stay as they were.
TEST(ConfigWalk, CaptureAndApplyReachOnlyTheStateHandedIn) {
  // Encoding the program's state before and after makes one comparison of it, down to the last
  // array element.
  const auto program_before = config::EncodeConfig(config::CaptureConfig(ProgramSources()));
  const auto program_draw = chain_view::view.DrawChainProc;

  // The chain reaches its levels through pointers, so they must be linked before ApplyConfig
  // writes through them, and the array has to outlive the chain.
  std::array<simulation::ChainArray, 4> levels{};
  simulation::ChainState chain;
  chain.ChainPrev2 = &levels[0];
  chain.ChainPrev = &levels[1];
  chain.ChainCur = &levels[2];
  chain.ChainNew = &levels[3];
  screen::RunSettings settings;
  screen::ColourSlots colours;
  machine::String30 formula;
  chain_view::ViewState view;
  config::ApplyConfig(KnownState(), {chain, settings, colours, formula, view});

  ExpectSameRecord(config::CaptureConfig({chain, settings, colours, formula}), KnownState());
  EXPECT_EQ(view.DrawChainProc, &chain_view::DrawChainCurve);  // DisplayStyle 2
  EXPECT_EQ(config::EncodeConfig(config::CaptureConfig(ProgramSources())), program_before);
  EXPECT_EQ(chain_view::view.DrawChainProc, program_draw);
}

// --- Saving and loading on the machine ---------------------------------------

// A scripted machine whose current directory is a fresh temporary directory,
// with the chain as the program's start-up leaves it.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder comes first, because StartMachine hands its path to the machine as the current
    // directory.
    folder_.emplace("kavent-config");
    dir_ = folder_->path();
    ASSERT_FALSE(dir_.empty());
    StartMachine(machine::GraphicsHardware::kVga);
  }
  void TearDown() override {
    // The modules are reset while the machine is still there. The machine then leaves the
    // temporary directory before folder_ deletes it.
    simulation_test::ResetSimulationModules();
    menus::ResetConfigState();
    screen::ResetRunSettings();
    screen::ResetColourState();
    scripted::InstallMachine();  // back to the start directory
    folder_.reset();
  }

  // Can be called again within a test to change the hardware. It puts settings, messages and menus
  // back to their start values before the new machine and chain are set up.
  void StartMachine(machine::GraphicsHardware hardware) {
    scripted::Options options;
    options.hardware = hardware;
    options.dir = dir_.string();
    // Every key typed into the input box shows the field twice (a frame
    // each): leave the dialog time to take a whole name.
    options.grace_ms = 5000;
    screen::ResetRunSettings();
    menus::ResetConfigState();
    toolkit::ResetMenuState();
    screen_test::StartScreenMachine(options);
    simulation_test::StartChain(simulation::chain);
  }

  // Runs fn with the script queued; the script's own failures fail the test.
  static scripted::RunResult RunScript(std::string_view script, const std::function<void()>& fn) {
    // Queued before Run, since the dialog takes its keys while fn is running. A dialog that never
    // ends shows up as returned being false.
    scripted::QueueScript(script);
    scripted::RunResult result = scripted::Run(fn);
    for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
    EXPECT_TRUE(result.returned) << "the dialog did not come back";
    return result;
  }

  // The save dialog with the stored globals as they stand (StoredFormulaText
  // as the formula, the start flags as set).
  static void SaveAsItStands() { menus::SaveRecord(config::CaptureConfig(ProgramSources())); }

  // Loads under a script that closes a message box, if one comes.
  static bool Load(const std::string& name) {
    bool loaded = false;
    // The Enter is meant for a message box. After a load without one it may still wait in the
    // keyboard buffer, and the flush below keeps it from answering the next dialog.
    RunScript("wait 50\nkey Enter", [&] { loaded = menus::LoadConfig(name, ProgramTargets()); });
    machine::FlushKeyBuffer();
    return loaded;
  }

  // The dispatch's order after a load from the file list: the rule set-up
  // resets phases that the second load restores.
  static void InstallLoadedState() {
    chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
    simulation::ApplyBoundaryKinds(simulation::chain);
  }

  static std::vector<std::uint8_t> Framebuffer() {
    const std::uint8_t* pixels = machine::FramePixels();
    // One byte per pixel, row after row; the size comes from the machine because it differs
    // between the display types.
    return {pixels, pixels + static_cast<std::size_t>(machine::FrameWidth()) *
                                 static_cast<std::size_t>(machine::FrameHeight())};
  }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> DirectoryNames() const {
    // Sorted, since a directory is listed in no fixed order. Listing the whole directory also
    // shows temporary files that a save leaves behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // What a load must leave alone when it refuses a file.
  struct Snapshot {
    // The stored fields are held in encoded form, so the defaulted comparison needs no code of its
    // own for each field.
    std::array<std::uint8_t, config::kConfigFileSize> stored;
    chain_view::DrawChainRule draw;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  static Snapshot TakeSnapshot() {
    return {config::EncodeConfig(config::CaptureConfig(ProgramSources())),
            chain_view::view.DrawChainProc};
  }

  // A state in which every stored field differs from its start value.
  static void MakeBusyState() {
    simulation::SetChainLength(simulation::chain, 64);
    simulation::SetCoupling(simulation::chain, simulation::kCouplingLarge);
    simulation::SetMaterialDeviation(simulation::chain, simulation::kDeviationI);
    simulation::UpdateMaterial2Couplings(simulation::chain);
    simulation::chain.LeftBoundaryKind = simulation::BoundaryKind::kPeriodic;
    simulation::chain.RightBoundaryKind = simulation::BoundaryKind::kFree;
    simulation::chain.DisplayStyle = 2;
    // Called after DisplayStyle is set, as the drawing rule is chosen from it.
    chain_view::SelectDrawChainProc(simulation::chain, chain_view::view);
    chain_view::SetupDisplay(simulation::chain, chain_view::view);
    chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
    simulation::ApplyBoundaryKinds(simulation::chain);
    chain_view::AddBell(simulation::chain, 20);
    simulation::chain.RightPulseCounter = simulation::PulseLength;
    screen::settings.StepsPerImage = 15;
    screen::settings.AltImageMode = true;
    screen::colours.MonoDisplay = true;
    screen::settings.StartInExperimentMode = false;
    screen::settings.StartInNonstopMode = true;
    config::StoredFormulaText = "y + k*(dr-dl)";
    // Running three images makes the time levels differ from one another, so a save or load that
    // swaps two of them is noticed.
    for (int i = 0; i < 3; ++i)
      chain_view::NextImage(simulation::chain, chain_view::view, {screen::settings.StepsPerImage});
  }

  std::optional<test_support::TempFolder> folder_;
  std::filesystem::path dir_;
};

// The two messages are told apart by the right edge of their box, 404 here and 356 below. The
// window record keeps it after the box has been closed.
constexpr std::uint16_t kStorageErrorBoxRight = 100 + 8 * 33 + 40;
constexpr std::uint16_t kNotAConfigBoxRight = 100 + 8 * 27 + 40;

TEST_F(ConfigFileTest, SavingUnderTheDefaultNameWritesTestCfg) {
  // A small clipped viewport is selected on purpose, so that the check at the end proves the
  // dialog switched to the whole screen.
  machine::SetViewPort(10, 10, 50, 50, true);
  RunScript("key Enter", SaveAsItStands);

  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Test.cfg"});
  const Bytes bytes = ReadWholeFile(Path("Test.cfg").string());
  // This has to stop the test, because the std::equal below takes its length from bytes alone and
  // would read past the expected array if the file were longer.
  ASSERT_EQ(bytes.size(), 2810u);
  EXPECT_EQ(bytes[0], 11);
  EXPECT_EQ(bytes[1], 11);
  EXPECT_EQ(bytes[2], 11);
  const auto expected = config::EncodeConfig(config::CaptureConfig(ProgramSources()));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
  // The dialog was asked for on the whole screen, which stays selected.
  machine::ViewPortType view;
  machine::GetViewSettings(view);
  EXPECT_EQ(view.x1, 0);
  EXPECT_EQ(view.y1, 0);
  EXPECT_EQ(view.x2, machine::GetMaxX());
  EXPECT_EQ(view.y2, machine::GetMaxY());
  EXPECT_FALSE(view.clip);
}

TEST_F(ConfigFileTest, TheNameBoxIsPaperWhiteOnColourAndBlackOnTwoColours) {
  const struct {
    machine::GraphicsHardware hardware;
    std::uint32_t paper_rgb;
  } cases[] = {{machine::GraphicsHardware::kVga, 0xFFFFFF},
               {machine::GraphicsHardware::kHercules, 0x000000}};
  for (const auto& c : cases) {
    // SetUp has already started a machine with a chain, so the modules are reset before another
    // display type takes over.
    simulation_test::ResetSimulationModules();
    StartMachine(c.hardware);
    // The screen is filled with a colour other than the box's paper, 4 in colour and 1 on two
    // colours. Without it the black paper of the second case could not be told from an empty
    // screen.
    machine::SetFillStyle(machine::kSolidFill, machine::GetMaxColor() == 1 ? 1 : 4);
    machine::Bar(0, 0, machine::GetMaxX(), machine::GetMaxY());
    const std::string shot = Path("box.png").string();
    RunScript("wait 10\nshot " + shot + "\nkey Esc", SaveAsItStands);
    const auto image = golden::ReadPng(shot);
    ASSERT_TRUE(image.has_value());
    // Inside the double frame, above the prompt of the box at (100, 120).
    EXPECT_EQ(image->rgb[static_cast<std::size_t>(126 * image->width + 106)], c.paper_rgb);
    std::filesystem::remove(shot);
  }
}

TEST_F(ConfigFileTest, TheTypedNameGetsCfgAndACancelWritesNothing) {
  // The field starts with "Test" and holds 8 characters. Typing 12345678 fills it to "Test1234";
  // 5, 6, 7 and 8 then replace the last cell in turn, which leaves "Test1238".
  const struct {
    const char* script;
    const char* file;  // nullptr: nothing written
  } cases[] = {
      {"key backspace backspace backspace backspace\ntype Wave_1\nkey Enter", "Wave_1.cfg"},
      {"type 12345678\nkey Enter", "Test1238.cfg"},  // a full field replaces its last cell
      {"key Esc", nullptr},
      {"key backspace backspace backspace backspace\nkey Enter", nullptr},  // empty field
  };
  for (const auto& c : cases) {
    // The directory is emptied for each case, or the file of an earlier one would hide a wrong
    // result. The names are a copy, so deleting while looping does no harm.
    for (const std::string& name : DirectoryNames()) std::filesystem::remove_all(Path(name));
    RunScript(c.script, SaveAsItStands);
    machine::FlushKeyBuffer();
    const std::vector<std::string> expected =
        c.file ? std::vector<std::string>{c.file} : std::vector<std::string>{};
    EXPECT_EQ(DirectoryNames(), expected) << c.script;
  }
}

TEST_F(ConfigFileTest, SaveThenLoadRestoresEveryFieldAndTheMotionContinues) {
  MakeBusyState();
  RunScript("key Enter", SaveAsItStands);
  // Taken before the next image is computed, so it describes the same moment as the file.
  const auto saved = config::CaptureConfig(ProgramSources());
  // The image that follows the saved one, as the running program shows it.
  chain_view::NextImage(simulation::chain, chain_view::view, {screen::settings.StepsPerImage});
  const auto next = config::EncodeConfig(config::CaptureConfig(ProgramSources()));

  // A fresh program loads the file as the file list's item does.
  simulation_test::ResetSimulationModules();
  screen::ResetRunSettings();
  screen::ResetColourState();
  menus::ResetConfigState();
  simulation_test::StartChain(simulation::chain);
  ASSERT_TRUE(Load("Test.cfg"));
  // The first load brings the calculation mode and boundary kinds, and setting up the rules from
  // them resets the phases. The second load puts the saved phases back; without it the next image
  // would start from the wrong ones.
  InstallLoadedState();
  ASSERT_TRUE(Load("Test.cfg"));
  ExpectSameRecord(config::CaptureConfig(ProgramSources()), saved);
  EXPECT_EQ(chain_view::view.DrawChainProc, &chain_view::DrawChainCurve);

  chain_view::SetupChainPlot(simulation::chain, chain_view::view);
  chain_view::NextImage(simulation::chain, chain_view::view, {screen::settings.StepsPerImage});
  // Comparing the image after the load with the one after the save shows that the file holds what
  // the motion needs to go on, not merely that the fields agree.
  const auto continued = config::EncodeConfig(config::CaptureConfig(ProgramSources()));
  EXPECT_EQ(continued, next);
}

TEST_F(ConfigFileTest, LoadingTheGoldenFileSetsTheGlobals) {
  WriteFile("KNOWN.CFG", KnownFile());
  // Emptied first, so that the drawing rule found afterwards must have been set by the load.
  chain_view::view.DrawChainProc = nullptr;
  ASSERT_TRUE(Load("KNOWN.CFG"));
  ExpectSameRecord(config::CaptureConfig(ProgramSources()), KnownState());
  EXPECT_EQ(config::StoredFormulaText.view(), "2*y - ya + k* (dr-dl)");
  EXPECT_EQ(chain_view::view.DrawChainProc, &chain_view::DrawChainCurve);
}

TEST_F(ConfigFileTest, DisplayStyleChoosesTheDrawingOnlyForOneAndTwo) {
  // Styles 0 and 3 are loaded without complaint, but the drawing rule stays as it was, which is
  // nullptr here.
  const struct {
    std::uint8_t style;
    chain_view::DrawChainRule expected;
  } cases[] = {{1, &chain_view::DrawChainBars},
               {2, &chain_view::DrawChainCurve},
               {0, nullptr},
               {3, nullptr}};
  for (const auto& c : cases) {
    Bytes b = KnownFile();
    b[39] = c.style;
    WriteFile("style.cfg", b);
    chain_view::view.DrawChainProc = nullptr;
    ASSERT_TRUE(Load("style.cfg"));
    EXPECT_EQ(simulation::chain.DisplayStyle, c.style);
    EXPECT_EQ(chain_view::view.DrawChainProc, c.expected) << int{c.style};
  }
}

TEST_F(ConfigFileTest, ARefusedFileChangesNothingAndSaysSo) {
  // Each change breaks one field of an otherwise valid file. The sign case sets the top bit of
  // byte 12, the highest byte of the little-endian float at 9..12.
  const struct {
    const char* name;
    void (*change)(Bytes&);
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"short by one", [](Bytes& b) { b.pop_back(); }},
      {"first magic byte", [](Bytes& b) { b[0] = 0; }},
      {"third magic byte", [](Bytes& b) { b[2] = 10; }},
      {"chain of 48", [](Bytes& b) { b[7] = 48; }},
      {"material boundary 0", [](Bytes& b) { b[26] = 0; }},
      {"32767 steps per image",
       [](Bytes& b) {
         b[5] = 0xFF;
         b[6] = 0x7F;
       }},
      {"negative coupling", [](Bytes& b) { b[12] |= 0x80; }},  // sign of DiffusionCoupling1
      {"infinite coupling",
       [](Bytes& b) {
         const auto inf =
             std::bit_cast<std::array<std::uint8_t, 4>>(std::numeric_limits<float>::infinity());
         std::copy(inf.begin(), inf.end(), b.begin() + 21);
       }},
  };
  MakeBusyState();
  for (const auto& c : cases) {
    Bytes b = KnownFile();
    c.change(b);
    WriteFile("bad.cfg", b);
    // Cleared for each case, so that the box of the previous refusal cannot pass for this one.
    menus::MessageWin = toolkit::WindowRec();
    const Snapshot before = TakeSnapshot();
    // The picture is taken before the load: the message box has to restore what it covered.
    const std::vector<std::uint8_t> screen = Framebuffer();
    EXPECT_FALSE(Load("bad.cfg")) << c.name;
    EXPECT_TRUE(TakeSnapshot() == before) << c.name;
    EXPECT_EQ(menus::MessageWin.X2, kNotAConfigBoxRight) << c.name;
    EXPECT_EQ(menus::MessageWin.FrameColor, 0) << c.name;
    EXPECT_TRUE(Framebuffer() == screen) << c.name << ": the box was not taken away";
  }
}

TEST_F(ConfigFileTest, AFileThatCannotBeOpenedOrReadGivesTheStorageMessage) {
  std::filesystem::create_directory(Path("dir.cfg"));
  // Opening a FIFO that has no writer would normally block, so a loader that just opens the name
  // would hang here and not reach the message.
  ASSERT_EQ(::mkfifo(Path("fifo.cfg").c_str(), 0644), 0);
  // Reading it fails with EIO, like a bad sector.
  std::filesystem::create_symlink("/proc/self/mem", Path("mem.cfg"));
  MakeBusyState();
  for (const char* name : {"missing.cfg", "dir.cfg", "fifo.cfg", "mem.cfg"}) {
    menus::MessageWin = toolkit::WindowRec();
    const Snapshot before = TakeSnapshot();
    EXPECT_FALSE(Load(name)) << name;
    EXPECT_TRUE(TakeSnapshot() == before) << name;
    EXPECT_EQ(menus::MessageWin.X2, kStorageErrorBoxRight) << name;
  }
}

TEST_F(ConfigFileTest, AHugeFileLoadsAsItsFirstBytesWithoutBeingReadWhole) {
  // 4 GiB, sparse: read whole it would take seconds and more memory than
  // the program may have.
  WriteFile("huge.cfg", KnownFile());
  // The file keeps its first 2810 bytes and grows by zeros. The cast makes the shift 64 bits wide;
  // as an int, 4 << 30 would overflow.
  std::filesystem::resize_file(Path("huge.cfg"), std::uintmax_t{4} << 30);
  ASSERT_TRUE(Load("huge.cfg"));
  ExpectSameRecord(config::CaptureConfig(ProgramSources()), KnownState());
}

TEST_F(ConfigFileTest, AWriteProtectedFileIsNotReplacedAndTheSaveSaysSo) {
  namespace fs = std::filesystem;
  WriteFile("Test.cfg", KnownFile());
  const fs::perms read_only =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // Renaming over a file needs write permission for the directory, not for the file. A save that
  // ends in a rename would therefore replace a read-only file unless it looks at the permissions
  // itself.
  fs::permissions(Path("Test.cfg"), read_only);
  // The first Enter accepts the default name Test, the second closes the message box.
  RunScript("key Enter\nwait 50\nkey Enter", SaveAsItStands);
  EXPECT_EQ(menus::MessageWin.X2, kStorageErrorBoxRight);
  EXPECT_EQ(ReadWholeFile(Path("Test.cfg").string()), KnownFile());
  // The mask drops what is not a permission bit, and the comparison shows that the failed save did
  // not loosen the protection.
  EXPECT_EQ(fs::status(Path("Test.cfg")).permissions() & fs::perms::all, read_only);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Test.cfg"});
}

TEST_F(ConfigFileTest, SavingOntoALinkReplacesTheLinkedFile) {
  namespace fs = std::filesystem;
  fs::create_directory(Path("lessons"));
  WriteFile("lessons/wave.cfg", Bytes(100, 0xAA));
  // The target is relative to the link's own directory. A rename onto the link's name would
  // replace the link and leave wave.cfg with its old bytes, so the save has to follow the link
  // first.
  fs::create_symlink("lessons/wave.cfg", Path("Test.cfg"));
  RunScript("key Enter", SaveAsItStands);
  EXPECT_EQ(menus::MessageWin.X2, 0);  // no message
  EXPECT_TRUE(fs::is_symlink(Path("Test.cfg")));
  const auto expected = config::EncodeConfig(config::CaptureConfig(ProgramSources()));
  EXPECT_EQ(ReadWholeFile(Path("lessons/wave.cfg").string()),
            Bytes(expected.begin(), expected.end()));
}

TEST_F(ConfigFileTest, AFailedRenameKeepsWhatWasThere) {
  // Test.cfg is a directory with a file in it: no file can replace it.
  std::filesystem::create_directory(Path("Test.cfg"));
  // Makes the directory non-empty, so it could not be removed quietly to make room either.
  WriteFile("Test.cfg/keep", Bytes{1, 2, 3});
  RunScript("key Enter\nwait 50\nkey Enter", SaveAsItStands);
  EXPECT_EQ(menus::MessageWin.X2, kStorageErrorBoxRight);
  EXPECT_TRUE(std::filesystem::is_directory(Path("Test.cfg")));
  EXPECT_EQ(ReadWholeFile(Path("Test.cfg/keep").string()), (Bytes{1, 2, 3}));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Test.cfg"});  // no temporary file left
}

TEST_F(ConfigFileTest, AWriteThatFailsHalfwayKeepsTheOldFile) {
  // A file size limit makes the write fail as a full disk would, even for root.
  WriteFile("Test.cfg", KnownFile());
  struct sigaction ignore {
  }, old_action{};
  // Passing the size limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write returns an error instead, and that is the path under test.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  // 1000 bytes is less than the 2810 of a save, so the write breaks off partway. Only the soft
  // limit is lowered, which lets an ordinary user raise it again.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  RunScript("key Enter\nwait 50\nkey Enter", SaveAsItStands);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);

  // Limit and signal handler are already restored at this point, so a failing expectation cannot
  // leave them changed for later tests.
  EXPECT_EQ(menus::MessageWin.X2, kStorageErrorBoxRight);
  EXPECT_EQ(ReadWholeFile(Path("Test.cfg").string()), KnownFile());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Test.cfg"});
}

TEST_F(ConfigFileTest, AnExistingFileIsReplaced) {
  // The old file is longer than a configuration; a save that wrote over it without cutting it
  // would leave 5000 bytes.
  WriteFile("Test.cfg", Bytes(5000, 0xAA));
  RunScript("key Enter", SaveAsItStands);
  EXPECT_EQ(ReadWholeFile(Path("Test.cfg").string()).size(), 2810u);
  EXPECT_EQ(menus::MessageWin.X2, 0);  // no message
}

}  // namespace
