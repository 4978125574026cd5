// The whole program on the scripted machine: start-up, the keys of the main
// loop and what the menu items do, driven the way a user drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chain_view/display.h"
#include "formula/entry_screen.h"
#include "machine/dos/mouse_driver.h"
#include "menus/config_files.h"
#include "menus/menu_tree.h"
#include "numbers/numbers.h"
#include "program_fixture.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "simulation/chain_state.h"
#include "toolkit/menu.h"

namespace program_test {
namespace {

using A = menus::MenuAction;
using Kind = simulation::BoundaryKind;

TEST(ProgramStart, FirstImageThenExperimentModeWithTheMarkerAtColumnTen) {
  const auto result = RunProgram("wait 200\n");
  ASSERT_TRUE(result.script_ended);
  ASSERT_FALSE(result.halted);

  // Bars of 32 elements at rest, two pixels wide, rows 160..280.
  for (int i = 1; i <= 32; ++i) {
    const int x = chain_view::PlotXL(i, chain_view::view.ChainPlotWin);
    for (int y : {160, 220, 280}) {
      EXPECT_EQ(PixelAt(x, y), screen::colours.Material1Color) << "element " << i << " row " << y;
      EXPECT_EQ(PixelAt(x + 1, y), screen::colours.Material1Color)
          << "element " << i << " row " << y;
    }
    EXPECT_EQ(PixelAt(x, 159), screen::colours.BackgroundColor);
    EXPECT_EQ(PixelAt(x, 281), screen::colours.BackgroundColor);
  }
  EXPECT_EQ(chain_view::PlotXL(1, chain_view::view.ChainPlotWin), 10);
  EXPECT_EQ(chain_view::PlotXL(32, chain_view::view.ChainPlotWin), 629);

  // The clamp marker around column 10, rows 230..330.
  for (int x : {6, 7, 8, 12, 13, 14}) {
    EXPECT_EQ(PixelAt(x, 230), screen::MarkerColor) << x;
    EXPECT_EQ(PixelAt(x, 330), screen::MarkerColor) << x;
  }
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.MouseHelpText.view());
  EXPECT_TRUE(screen::settings.StartInExperimentMode);
}

TEST(ProgramStart, WithoutAMouseItStopsWithItsMessageAfterAKey) {
  scripted::Options options;
  options.mouse = false;
  testing::internal::CaptureStdout();
  const auto result = RunProgram("wait 100\nkey x\nwait 100\n", options);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(result.halted);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(out.find("Maus nicht (richtig) installiert !  -  Muß abbrechen !"), std::string::npos)
      << out;
  EXPECT_FALSE(machine::InGraphicsMode());
}

TEST(ProgramStart, WithoutMemoryForTheChainItStopsInsteadOfRunningOnNothing) {
  scripted::Options options;
  options.memory = 1000;  // the four arrays need 4 x 532 bytes
  testing::internal::CaptureStdout();
  const auto result = RunProgram("wait 100\n", options);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(result.halted);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(out.find("Zu wenig Speicher für die Kette"), std::string::npos) << out;
  EXPECT_FALSE(machine::InGraphicsMode());
}

TEST(MainLoopKeys, EscPutsThePointerOnTheMenuBarAndTheProgramGoesOn) {
  const auto result = RunProgram(kLeaveExperiment + "key Esc\nwait 100\n");
  EXPECT_FALSE(result.halted);
  const auto pointer = machine::CurrentMousePointer();
  EXPECT_EQ(pointer.x, 10);
  EXPECT_EQ(pointer.y, 10);
  // The bar is being tracked: its first title is under the pointer.
  EXPECT_EQ(toolkit::menu_loop.MenuLoopState, 0);
}

TEST(MainLoopKeys, ArrowsMoveThePointerByTenAndStopAtTheRange) {
  RunProgram(kLeaveExperiment + "key Left\nwait 50\nkey Down\nwait 50\n");
  EXPECT_EQ(machine::CurrentMousePointer().x, 290);
  EXPECT_EQ(machine::CurrentMousePointer().y, 310);

  RunProgram(kLeaveExperiment + "move 5 300\nwait 50\nkey Left\nwait 50\n");
  EXPECT_EQ(machine::CurrentMousePointer().x, 1);  // the range starts at 1

  RunProgram(kLeaveExperiment + "move 630 440\nwait 50\nkey Right\nwait 50\nkey Down\nwait 50\n");
  EXPECT_EQ(machine::CurrentMousePointer().x, 634);
  EXPECT_EQ(machine::CurrentMousePointer().y, 449);
}

TEST(MainLoopKeys, StatusLineReturnsToTheContinueTextAfterAMenu) {
  RunProgram(kLeaveExperiment + Choose(A::kImageMenu) +
             "key Esc\nwait 100\nmove 300 300\nwait 100\n");
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.ContinueText.view());
}

// Both ends fixed at 0 and a bell in the middle of a chain of 16, whose
// elements stand far enough apart that the bell makes none of them collide
// (a collision is inelastic and cannot be run backwards).
std::string BellBetweenFixedEnds() {
  return kLeaveExperiment + Choose(A::kChainLength, 16) + Choose(A::kBothBoundaries) +
         ChooseKind(Kind::kFixedZero) + "move 300 300\nwait 50\n" + Choose(A::kBell) +
         "wait 100\nkey Enter\nwait 200\nmove 300 300\nwait 100\n";
}

TEST(MainLoopKeys, PlusThenMinusBringsTheWaveBack) {
  RunProgram(BellBetweenFixedEnds());
  ASSERT_EQ(simulation::chain.LeftBoundaryKind, simulation::BoundaryKind::kFixedZero);
  ASSERT_EQ(simulation::chain.RightBoundaryKind, simulation::BoundaryKind::kFixedZero);
  ASSERT_GT(*std::max_element((*simulation::chain.ChainCur).values.begin(),
                              (*simulation::chain.ChainCur).values.end()),
            5000000);
  const simulation::ChainArray cur = *simulation::chain.ChainCur;
  const simulation::ChainArray prev = *simulation::chain.ChainPrev;

  RunProgram(BellBetweenFixedEnds() + "key +\nwait 100\nkey -\nwait 100\n");
  for (int i = 0; i <= 17; ++i) {
    EXPECT_NEAR((*simulation::chain.ChainCur)[i], cur[i], 4) << i;
    EXPECT_NEAR((*simulation::chain.ChainPrev)[i], prev[i], 4) << i;
  }
}

TEST(MainLoopKeys, MinusInHeatModeAdvancesLikePlus) {
  const std::string heat =
      BellBetweenFixedEnds() + Choose(A::kHeatMode) + "move 300 300\nwait 50\n";
  RunProgram(heat + "key +\nwait 100\nkey +\nwait 100\n");
  ASSERT_EQ(simulation::chain.CalcMode, simulation::CalculationMode::kHeat);
  const simulation::ChainArray twice_forward = *simulation::chain.ChainCur;
  RunProgram(heat + "key +\nwait 100\nkey -\nwait 100\n");
  EXPECT_EQ(simulation::chain.CalcMode, simulation::CalculationMode::kHeat);
  EXPECT_EQ(simulation::chain.ChainCur->values, twice_forward.values);
}

TEST(Menus, ImageMenuChainLengthAndItsMark) {
  RunProgram(kLeaveExperiment + Choose(A::kChainLength, 16) + Choose(A::kImageMenu) + "wait 100\n");
  EXPECT_EQ(simulation::chain.ChainLength, 16);
  EXPECT_EQ(simulation::chain.ElementSpacing, 639 / 16);
  EXPECT_EQ(menus::tree.ImageMenu.Marks[1],
            menus::ItemOf(menus::tree.ImageMenu, A::kChainLength, 16));
}

TEST(Menus, InvertingTwiceRestoresTheColourSet) {
  RunProgram(kLeaveExperiment + Choose(A::kInvertColours));
  EXPECT_TRUE(screen::colours.InvertColours);
  EXPECT_EQ(screen::colours.BackgroundColor, 15);
  EXPECT_EQ(screen::colours.StatusTextColor, 14);
  EXPECT_EQ(menus::tree.FileMenu.FillColor, 8);
  RunProgram(kLeaveExperiment + Choose(A::kInvertColours) + Choose(A::kInvertColours));
  EXPECT_FALSE(screen::colours.InvertColours);
  EXPECT_EQ(screen::colours.BackgroundColor, 0);
  EXPECT_EQ(menus::tree.FileMenu.FillColor, 7);
}

TEST(Menus, MaterialCouplingAndDeviation) {
  RunProgram(kLeaveExperiment + Choose(A::kCoupling, 3) + Choose(A::kMaterialDeviation, 3) +
             Choose(A::kMaterialMenu) + "wait 100\n");
  EXPECT_EQ(simulation::chain.WaveCoupling1, 0.06f);
  EXPECT_EQ(simulation::chain.MaterialDeviation, 3);
  EXPECT_EQ(simulation::chain.MaterialBoundary, 40);
  EXPECT_EQ(simulation::chain.WaveCoupling2, 0.06f / 2.0f);
  EXPECT_EQ(menus::tree.MaterialMenu.Marks[1],
            menus::ItemOf(menus::tree.MaterialMenu, A::kCoupling, 3));
  EXPECT_EQ(menus::tree.MaterialMenu.Marks[2],
            menus::ItemOf(menus::tree.MaterialMenu, A::kMaterialDeviation, 3));
}

TEST(Menus, StepsPerImageFromTheSecondLevelMenu) {
  RunProgram(kLeaveExperiment + Choose(A::kChooseStepsPerImage) + Choose(A::kStepsPerImage, 15) +
             Choose(A::kChooseStepsPerImage) + "wait 100\n");
  EXPECT_EQ(screen::settings.StepsPerImage, 15);
  EXPECT_EQ(menus::tree.StepsMenu.Marks[1],
            menus::ItemOf(menus::tree.StepsMenu, A::kStepsPerImage, 15));
}

TEST(Menus, PulseFromTheLeftRunsInWaveMode) {
  RunProgram(kLeaveExperiment + Choose(A::kPulseFromLeft) + "move 300 300\nwait 50\n");
  EXPECT_EQ(simulation::chain.LeftPulseCounter, simulation::PulseLength);
  RunProgram(kLeaveExperiment + Choose(A::kPulseFromLeft) +
             "move 300 300\nwait 50\nkey +\nwait 100\n");
  // Five steps, the left end acting twice in each.
  EXPECT_EQ(simulation::chain.LeftPulseCounter, simulation::PulseLength - 10);
  EXPECT_GT((*simulation::chain.ChainNew)[1], 0);
}

TEST(Menus, NewResetsTheSimulation) {
  RunProgram(kLeaveExperiment + Choose(A::kCoupling, 1) + Choose(A::kNewStart));
  EXPECT_EQ(simulation::chain.WaveCoupling1, 0.01f);
  EXPECT_EQ(screen::settings.StepsPerImage, 10);
  EXPECT_EQ(formula::texts.FormulaText.view(), formula::texts.DefaultFormula.view());
}

TEST(Menus, OwnFormulaSwitchesToModeThreeHoweverTheFormEnds) {
  RunProgram(kLeaveExperiment + Choose(A::kEnterFormula) + "type 1\nkey Esc\nwait 200\n");
  EXPECT_EQ(simulation::chain.CalcMode, simulation::CalculationMode::kFormula);
  EXPECT_EQ(screen::settings.StepsPerImage, 1);
  EXPECT_EQ(formula::texts.FormulaText.view(), formula::texts.DefaultFormula.view());

  RunProgram(kLeaveExperiment + Choose(A::kEnterFormula) + "type 1\nkey Enter\nwait 200\n");
  EXPECT_EQ(simulation::chain.CalcMode, simulation::CalculationMode::kFormula);
  EXPECT_EQ(formula::texts.FormulaText.view().substr(0, 5), "12*y ");
}

TEST(Menus, NonstopRunEndsOnAKeyThatIsNotPassedOn) {
  const auto result =
      RunProgram(kLeaveExperiment + Choose(A::kNonstopRun) + "wait 300\nkey +\nwait 200\n");
  EXPECT_FALSE(result.halted);
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.ContinueText.view());
  EXPECT_FALSE(screen::settings.StartInNonstopMode);
}

TEST(Menus, EndItemLeavesGraphicsWithExitCodeZero) {
  const auto result = RunProgram(kLeaveExperiment + Choose(A::kEndProgram));
  EXPECT_TRUE(result.halted);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(machine::InGraphicsMode());
}

TEST_F(ConfigurationMenu, VariantTwoStartsTheExperimentOnlyAfterLoading) {
  const std::string save = kLeaveExperiment + Choose(A::kChainLength, 16) +
                           Choose(A::kSaveForExperiment) + "wait 200\nkey Enter\nwait 300\n";
  RunProgram(save, options_);
  ASSERT_TRUE(std::filesystem::exists(dir_ / "Test.cfg"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "Test.cfg"), 2810u);
  EXPECT_FALSE(screen::settings.StartInExperimentMode);

  // A fresh start (32 elements) loads it from the list: 16 elements, and the
  // experiment mode starts under its own status line, gripped at the first
  // element.
  RunProgram(kLeaveExperiment + Choose(A::kLoadConfiguration) + "wait 200\nkey Enter\nwait 300\n",
             options_);
  EXPECT_EQ(simulation::chain.ChainLength, 16);
  EXPECT_TRUE(screen::settings.StartInExperimentMode);
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.MouseHelpText.view());
  EXPECT_EQ(simulation::chain.ClampIndex, 1);
  EXPECT_EQ(menus::tree.ImageMenu.Marks[1], 0);
  RunProgram(kLeaveExperiment + Choose(A::kLoadConfiguration) + "wait 200\nkey Enter\nwait 300\n" +
                 "key Esc\nwait 100\nmove 300 300\nwait 100\n" + Choose(A::kImageMenu) +
                 "wait 100\n",
             options_);
  EXPECT_EQ(menus::tree.ImageMenu.Marks[1],
            menus::ItemOf(menus::tree.ImageMenu, A::kChainLength, 16));
}

TEST_F(ConfigurationMenu, AFileThatIsNoConfigurationShowsItsMessageForEachLoad) {
  {
    std::FILE* f = std::fopen((dir_ / "bad.cfg").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a configuration", f);
    std::fclose(f);
  }
  const std::string load =
      kLeaveExperiment + Choose(A::kLoadConfiguration) + "wait 200\nkey Enter\nwait 300\n";
  // The message box lies at (100, 100); it is filled in the highest colour.
  auto box_shown = [] { return PixelAt(110, 150) == 15 && PixelAt(101, 101) == 15; };
  RunProgram(load + "key x\nwait 200\nkey x\nwait 200\n", options_);
  EXPECT_TRUE(box_shown()) << "third message still up";
  RunProgram(load + "key x\nwait 200\nkey x\nwait 200\nkey x\nwait 300\n", options_);
  EXPECT_FALSE(box_shown());
  EXPECT_EQ(simulation::chain.ChainLength, 32);
}

// --- Faults a lesson hits ------------------------------------------------------

struct SpacingCase {
  const char* name;
  std::int16_t chain_length;
  std::int32_t spacing;  // 639 div the length
};
void PrintTo(const SpacingCase& c, std::ostream* os) { *os << c.name; }

class LoadedChainLength : public ConfigurationMenu,
                          public testing::WithParamInterface<SpacingCase> {};

// Neighbours collide when they come closer than half a pixel, measured with
// the spacing of the chain on the screen. A file of another length started
// from the command line: one pair just inside the threshold, one just outside;
// the first image (one step, no coupling) separates exactly the inside pair.
TEST_P(LoadedChainLength, FromTheCommandLineSetsTheSpacingTheCollisionsMeasureWith) {
  const SpacingCase& c = GetParam();
  config::ConfigRecord record = StartUpRecord();
  record.ChainLength = c.chain_length;
  record.StepsPerImage = 1;
  record.WaveCoupling1 = 0;
  record.WaveCoupling2 = 0;
  const std::int32_t limit = simulation::DisplayScale * c.spacing - simulation::HalfPixelValue;
  const int inside = 4;
  const int outside = 10;
  SetAtRest(record, inside, limit + 1000);
  SetAtRest(record, outside, limit - 1000);
  WriteConfig(dir_ / "lesson.cfg", record);
  options_.args = {"lesson.cfg"};

  RunProgram("wait 200\nkey +\nwait 200\ndump " + (dir_ / "state.json").string() + "\n", options_);
  EXPECT_EQ(simulation::chain.ChainLength, c.chain_length);
  EXPECT_EQ(simulation::chain.ElementSpacing, c.spacing);
  std::ifstream dump(dir_ / "state.json");
  const std::string json((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  EXPECT_NE(json.find("\"ElementSpacing\":" + std::to_string(c.spacing) + ","), std::string::npos)
      << json;

  const simulation::ChainArray& n = *simulation::chain.ChainNew;
  const std::int32_t damped_inside =
      numbers::Round32(numbers::Extended(limit + 1000) * numbers::Extended(simulation::Damping));
  const std::int32_t mean = numbers::Round32(numbers::Extended(damped_inside) / 2);
  EXPECT_EQ(n[inside + 1], mean);
  EXPECT_EQ(n[inside], mean - simulation::HalfPixelValue);
  EXPECT_EQ(n[outside], numbers::Round32(numbers::Extended(limit - 1000) *
                                         numbers::Extended(simulation::Damping)));
  EXPECT_EQ(n[outside + 1], 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LoadedChainLength,
                         testing::Values(SpacingCase{"Sixteen", 16, 39},
                                         SpacingCase{"ThirtyTwo", 32, 19},
                                         SpacingCase{"SixtyFour", 64, 9}),
                         [](const testing::TestParamInfo<SpacingCase>& info) {
                           return info.param.name;
                         });

struct ColourSetCase {
  const char* name;
  machine::GraphicsHardware hardware;
  std::vector<std::string> args;
  std::string toggles;  // menu choices made before
};
void PrintTo(const ColourSetCase& c, std::ostream* os) { *os << c.name; }

class EveryColourSet : public testing::TestWithParam<ColourSetCase> {
 protected:
  scripted::Options Options() const {
    scripted::Options options;
    options.hardware = GetParam().hardware;
    options.args = GetParam().args;
    return options;
  }
};

// Pixels of the form's rectangle that are not its paper.
int FormInkPixels() {
  int ink = 0;
  for (int y = formula::entry.FormulaForm.Y1 + 2; y <= formula::entry.FormulaForm.Y2 - 2; ++y) {
    for (int x = formula::entry.FormulaForm.X1 + 2; x <= formula::entry.FormulaForm.X2 - 2; ++x) {
      ink += PixelAt(x, y) != screen::colours.FormPaperColor;
    }
  }
  return ink;
}

// The form's text, the formula being edited and the cursor stand out from
// the paper; with the normal colours the same pixels are ink.
TEST_P(EveryColourSet, TheFormulaFormIsReadable) {
  const std::string open_form = Choose(A::kEnterFormula) + "wait 200\n";
  RunProgram(kLeaveExperiment + open_form);
  const int colour_ink = FormInkPixels();
  ASSERT_GT(colour_ink, 1000);
  RunProgram(kLeaveExperiment + GetParam().toggles + open_form, Options());
  EXPECT_EQ(FormInkPixels(), colour_ink);
}

// The pointer on the first title highlights it: its band is no longer the
// bar's fill.
TEST_P(EveryColourSet, TheMenuHighlightIsVisible) {
  RunProgram(kLeaveExperiment + GetParam().toggles + "key Esc\nwait 100\n", Options());
  ASSERT_LT(screen::mouse.MouseY, 18);
  for (int x = menus::tree.MenuBar.TitleStart[1] + 2; x < menus::tree.MenuBar.TitleEnd[1]; ++x) {
    ASSERT_NE(PixelAt(x, 2), menus::tree.MenuBar.FillColor) << x;
  }
  EXPECT_EQ(PixelAt(menus::tree.MenuBar.TitleEnd[1] + 8, 2), menus::tree.MenuBar.FillColor);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, EveryColourSet,
    testing::Values(
        ColourSetCase{"Colour", machine::GraphicsHardware::kVga, {}, ""},
        ColourSetCase{
            "ColourInverted", machine::GraphicsHardware::kVga, {}, Choose(A::kInvertColours)},
        ColourSetCase{"Mono", machine::GraphicsHardware::kVga, {}, Choose(A::kMonoOrColour)},
        ColourSetCase{"MonoInverted",
                      machine::GraphicsHardware::kVga,
                      {},
                      Choose(A::kMonoOrColour) + Choose(A::kInvertColours)},
        ColourSetCase{"Hercules", machine::GraphicsHardware::kHercules, {}, ""},
        ColourSetCase{"HerculesInverted", machine::GraphicsHardware::kHercules, {"/0", "/i"}, ""}),
    [](const testing::TestParamInfo<ColourSetCase>& info) { return info.param.name; });

// The bar at rest: its top rows are its fill from end to end, no title's
// highlight band on it.
bool MenuBarAtRest() {
  for (int x = 2; x < machine::GetMaxX() - 1; ++x) {
    if (PixelAt(x, 2) != menus::tree.MenuBar.FillColor) return false;
  }
  return true;
}

const std::string kPointerOffTheBar = "move 300 300\nwait 100\n";

class ColourToggle : public testing::TestWithParam<menus::MenuAction> {};

// Both colour items redraw the bar inside their action; afterwards it rests,
// and later uses of the bar (a menu closed with Esc, a nonstop run from its
// menu) leave it resting too.
TEST_P(ColourToggle, LeavesTheMenuBarAtRest) {
  const std::string toggle = kLeaveExperiment + Choose(GetParam()) + kPointerOffTheBar;
  RunProgram(toggle);
  EXPECT_TRUE(MenuBarAtRest());
  RunProgram(toggle + Choose(A::kMaterialMenu) + "key Esc\nwait 100\n" + kPointerOffTheBar);
  EXPECT_TRUE(MenuBarAtRest());
  RunProgram(toggle + Choose(A::kNonstopRun) + "wait 300\nkey x\nwait 200\n" + kPointerOffTheBar);
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.ContinueText.view());
  EXPECT_TRUE(MenuBarAtRest());
}

INSTANTIATE_TEST_SUITE_P(Items, ColourToggle, testing::Values(A::kInvertColours, A::kMonoOrColour),
                         [](const testing::TestParamInfo<menus::MenuAction>& info) {
                           return info.param == A::kInvertColours ? std::string("Invert")
                                                                  : std::string("MonoColor");
                         });

// A file holds a displaced chain. The start-up experiment ended with Esc,
// which leaves the clamp above the grip band; an experiment started after
// the load still grips the loaded chain, whether the load itself starts it
// (a file saved with the experiment start) or the title "  Experimente "
// does (it confines the clamp to rows 40..450, still above the band).
TEST_F(ConfigurationMenu, AnExperimentAfterALoadKeepsTheLoadedChain) {
  for (const bool load_starts_it : {true, false}) {
    SCOPED_TRACE(load_starts_it ? "started by the load" : "started by the title");
    config::ConfigRecord record = StartUpRecord();
    record.StartInExperimentMode = load_starts_it;
    SetAtRest(record, 16, simulation::W1);
    WriteConfig(dir_ / "Test.cfg", record);
    RunProgram(kLeaveExperiment + kLoadFirstFile +
                   (load_starts_it ? std::string() : Choose(A::kExperiment)) +
                   "wait 200\ndown left\nwait 50\nup left\nwait 200\n",
               options_);
    EXPECT_EQ(screen::CurrentStatusText(), screen::areas.ContinueText.view());
    EXPECT_GE(chain_view::view.ClampY, 110);
    std::int32_t largest = 0;
    for (int i = 1; i <= 32; ++i) {
      largest = std::max(largest, std::abs((*simulation::chain.ChainNew)[i]));
    }
    EXPECT_GT(largest, simulation::W1 / 10) << "the loaded chain was put at rest";
  }
}

// One image in formula mode on 32 elements evaluates the formula 33 times;
// a formula that overflows the parse stack shows its message once per
// image and waits for one key. The values stay those of a syntax error.
TEST_F(ConfigurationMenu, AStackOverflowIsShownOncePerImage) {
  config::ConfigRecord record = StartUpRecord();
  record.CalcMode = 3;
  record.StepsPerImage = 1;
  record.FormulaText = "1^1^1^1^1^1^1^1^1^1^1";
  SetAtRest(record, 16, simulation::W1);
  WriteConfig(dir_ / "Test.cfg", record);
  const auto result = RunProgram(
      kLeaveExperiment + kLoadFirstFile + "key +\nwait 1000\nkey x\nwait 1000\n", options_);
  EXPECT_FALSE(result.halted);
  EXPECT_EQ(std::count(scripted::SoundLog().begin(), scripted::SoundLog().end(), 1000), 1);
  EXPECT_EQ(simulation::chain.CalcMode, simulation::CalculationMode::kFormula);
  for (int i = 0; i <= 32; ++i) EXPECT_EQ((*simulation::chain.ChainNew)[i], 0) << i;
}

// "     fest auf 0  " after "     fest auf W1  " on the left end: element 1
// goes back to its rest column at once, like the other fixed kinds.
TEST(Menus, EveryBoundaryChoiceShowsItsEndAtOnce) {
  const std::string left_kind = Choose(A::kLeftBoundary);
  RunProgram(kLeaveExperiment + left_kind + ChooseKind(Kind::kFixedW1) + kPointerOffTheBar);
  ASSERT_EQ(PixelAt(110, 220), screen::colours.Material1Color);
  RunProgram(kLeaveExperiment + left_kind + ChooseKind(Kind::kFixedW1) + left_kind +
             ChooseKind(Kind::kFixedZero) + kPointerOffTheBar);
  EXPECT_EQ((*simulation::chain.ChainNew)[1], 0);
  EXPECT_EQ(chain_view::view.OldChainPoints[0].y, 0);
  EXPECT_EQ(PixelAt(10, 220), screen::colours.Material1Color);
  // A driven right end moves element 32 with the choice.
  RunProgram(kLeaveExperiment + Choose(A::kRightBoundary) + ChooseKind(Kind::kPeriodicFast) +
             kPointerOffTheBar);
  const auto& point = chain_view::view.OldChainPoints[31];
  EXPECT_EQ(point.y, (*simulation::chain.ChainNew)[32] / simulation::DisplayScale);
  EXPECT_NE(point.y, 0);
}

// A run started from "  Rechenservice" keeps that title highlighted while it
// runs (the action is not over), and only that title; the run's end leaves
// the bar at rest.
TEST(Menus, ANonstopRunFromItsMenuHighlightsOnlyItsTitleWhileItRuns) {
  const std::string run = kLeaveExperiment + Choose(A::kNonstopRun) + "wait 300\n";
  RunProgram(run);
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.StopText.view());
  const auto& bar = menus::tree.MenuBar;
  const auto calc = static_cast<std::size_t>(menus::PlaceOf(A::kCalcMenu).title);
  for (int x = 2; x < machine::GetMaxX() - 1; ++x) {
    const bool in_title =
        x >= bar.TitleStart[calc] + 1 && x <= bar.TitleEnd[calc] + 1;  // the bar starts at x = 1
    ASSERT_EQ(PixelAt(x, 2) != bar.FillColor, in_title) << x;
  }
  RunProgram(run + "key x\nwait 200\n" + kPointerOffTheBar);
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.ContinueText.view());
  EXPECT_TRUE(MenuBarAtRest());
}

}  // namespace
}  // namespace program_test

namespace program_test {
namespace {

// The titles with a pull-down menu, and that menu.
struct TitleWithMenu {
  A title;
  toolkit::MenuRec* menu;
};
std::vector<TitleWithMenu> TitlesWithMenus() {
  auto& t = menus::tree;
  return {{A::kFileMenu, &t.FileMenu},         {A::kImageMenu, &t.ImageMenu},
          {A::kMaterialMenu, &t.MaterialMenu}, {A::kStartMenu, &t.StartMenu},
          {A::kBorderMenu, &t.BorderMenu},     {A::kCalcMenu, &t.CalcMenu}};
}

// A press as a tap or a click brings it: the pointer arrives first, the
// button follows.
std::string PressAt(int x, int y) {
  return "move " + std::to_string(x) + " " + std::to_string(y) +
         "\nwait 100\ndown left\nwait 80\nup left\nwait 200\n";
}

std::string TitleCentre(A title) {
  const auto k = static_cast<std::size_t>(menus::PlaceOf(title).title);
  return std::to_string((menus::tree.MenuBar.TitleStart[k] + menus::tree.MenuBar.TitleEnd[k]) / 2);
}

// A press on any title opens its menu at once, whichever menu is open and
// whichever row of the bar it lands on; the open menu chooses nothing. Its
// band above reached into the bar's rows 10 to 17, where a press chose the
// item lit last and left the title lit but closed.
TEST(Menus, APressOnATitleOpensItWhateverMenuIsOpen) {
  RunProgram("wait 10\n");  // the tree's title positions
  const auto titles = TitlesWithMenus();
  for (const TitleWithMenu& from : titles) {
    // A choice would mark its item: the marks stay as the open menu has them.
    RunProgram(kLeaveExperiment + PressAt(std::stoi(TitleCentre(from.title)), 8));
    const std::array<std::uint8_t, 4> open_marks = from.menu->Marks;
    for (const TitleWithMenu& to : titles) {
      if (from.title == to.title) continue;
      for (const int row : {3, 10, 12, 15, 17}) {
        const std::string from_x = TitleCentre(from.title);
        const std::string to_x = TitleCentre(to.title);
        RunProgram(kLeaveExperiment + PressAt(std::stoi(from_x), 8) +
                   PressAt(std::stoi(to_x), row));
        const std::string what =
            "from " + from_x + " to " + to_x + " at row " + std::to_string(row);
        EXPECT_EQ(from.menu->Marks, open_marks) << what;
        EXPECT_EQ(from.menu->SavedImage, nullptr) << what;
        EXPECT_NE(to.menu->SavedImage, nullptr) << what;
      }
    }
  }
}

}  // namespace
}  // namespace program_test

namespace program_test {
namespace {

// The file name as typed into the name box (after taking "Test" away).
std::string SaveAs(const std::string& typed) {
  return kLeaveExperiment + Choose(A::kSaveConfiguration) + "wait 200\n" +
         Repeat("key Backspace\nwait 20\n", 4) + "type " + typed + "\nwait 100\n";
}

// Umlauts and ß are spelled out in the name; a character a name cannot have
// sounds the refusal and says in the status line what a name may have. Both
// used to vanish without a word ("Übung" saved as "bung.cfg").
TEST_F(ConfigurationMenu, TheNameBoxSpellsUmlautsAndSaysWhatItRefuses) {
  struct Case {
    std::string typed;
    std::string saved;
    bool signal;  // the refusal's two tones
    bool line;    // and its line: a spelling that does not fit has none
  };
  const std::vector<Case> cases = {
      {"Übung", "Uebung", false, false},
      {"Größe", "Groesse", false, false},
      {"a b", "ab", true, true},
      {"x.y-1", "xy1", true, true},
      {"1234567Ä", "1234567", true, false},
      {"äöüÄÖ", "aeoeueAe", true, false},
  };
  const std::vector<std::uint16_t> refusal = {440, 880};
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    RunProgram(SaveAs(c.typed), options_);
    EXPECT_EQ(screen::CurrentStatusText() == menus::kFileNameRefusal.view(), c.line) << c.typed;
    const std::vector<std::uint16_t> sound = scripted::SoundLog();
    EXPECT_EQ(
        std::search(sound.begin(), sound.end(), refusal.begin(), refusal.end()) != sound.end(),
        c.signal)
        << c.typed;
    RunProgram(SaveAs(c.typed) + "key Enter\nwait 300\n", options_);
    EXPECT_TRUE(std::filesystem::exists(dir_ / (c.saved + ".cfg"))) << c.typed;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1)
        << c.typed;
  }
}

}  // namespace
}  // namespace program_test
