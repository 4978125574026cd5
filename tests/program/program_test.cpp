// The whole program on the scripted machine: start-up, the keys of the main
// loop and what the menu items do, driven the way a user drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "menus/menu_tree.h"
#include "platform/mouse_driver.h"
#include "program_fixture.h"
#include "screen/colours.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "simulation/chain_state.h"
#include "simulation/display.h"
#include "toolkit/menu.h"
#include "formula/entry_screen.h"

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
    const int x = simulation::PlotXL(i, simulation::ChainPlotWin);
    for (int y : {160, 220, 280}) {
      EXPECT_EQ(PixelAt(x, y), screen::Material1Color) << "element " << i << " row " << y;
      EXPECT_EQ(PixelAt(x + 1, y), screen::Material1Color) << "element " << i << " row " << y;
    }
    EXPECT_EQ(PixelAt(x, 159), screen::BackgroundColor);
    EXPECT_EQ(PixelAt(x, 281), screen::BackgroundColor);
  }
  EXPECT_EQ(simulation::PlotXL(1, simulation::ChainPlotWin), 10);
  EXPECT_EQ(simulation::PlotXL(32, simulation::ChainPlotWin), 629);

  // The clamp marker around column 10, rows 230..330.
  for (int x : {6, 7, 8, 12, 13, 14}) {
    EXPECT_EQ(PixelAt(x, 230), screen::MarkerColor) << x;
    EXPECT_EQ(PixelAt(x, 330), screen::MarkerColor) << x;
  }
  EXPECT_EQ(screen::CurrentStatusText(), screen::MouseHelpText.view());
  EXPECT_TRUE(screen::StartInExperimentMode);
}

TEST(ProgramStart, WithoutAMouseItStopsWithItsMessageAfterAKey) {
  scripted::Options options;
  options.mouse = false;
  testing::internal::CaptureStdout();
  const auto result = RunProgram("wait 100\nkey x\nwait 100\n", options);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(result.halted);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(out.find("Maus nicht (richtig) installiert !  -  Muß abbrechen !"), std::string::npos) << out;
  EXPECT_FALSE(platform::InGraphicsMode());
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
  EXPECT_FALSE(platform::InGraphicsMode());
}

TEST(MainLoopKeys, EscPutsThePointerOnTheMenuBarAndTheProgramGoesOn) {
  const auto result = RunProgram(kLeaveExperiment + "key Esc\nwait 100\n");
  EXPECT_FALSE(result.halted);
  const auto pointer = platform::CurrentMousePointer();
  EXPECT_EQ(pointer.x, 10);
  EXPECT_EQ(pointer.y, 10);
  // The bar is being tracked: its first title is under the pointer.
  EXPECT_EQ(toolkit::MenuLoopState, 0);
}

TEST(MainLoopKeys, ArrowsMoveThePointerByTenAndStopAtTheRange) {
  RunProgram(kLeaveExperiment + "key Left\nwait 50\nkey Down\nwait 50\n");
  EXPECT_EQ(platform::CurrentMousePointer().x, 290);
  EXPECT_EQ(platform::CurrentMousePointer().y, 310);

  RunProgram(kLeaveExperiment + "move 5 300\nwait 50\nkey Left\nwait 50\n");
  EXPECT_EQ(platform::CurrentMousePointer().x, 1);  // the range starts at 1

  RunProgram(kLeaveExperiment + "move 630 440\nwait 50\nkey Right\nwait 50\nkey Down\nwait 50\n");
  EXPECT_EQ(platform::CurrentMousePointer().x, 634);
  EXPECT_EQ(platform::CurrentMousePointer().y, 449);
}

TEST(MainLoopKeys, StatusLineReturnsToTheContinueTextAfterAMenu) {
  RunProgram(kLeaveExperiment + Choose(A::kImageMenu) +
             "key Esc\nwait 100\nmove 300 300\nwait 100\n");
  EXPECT_EQ(screen::CurrentStatusText(), screen::ContinueText.view());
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
  ASSERT_EQ(simulation::LeftBoundaryKind, simulation::BoundaryKind::kFixedZero);
  ASSERT_EQ(simulation::RightBoundaryKind, simulation::BoundaryKind::kFixedZero);
  ASSERT_GT(*std::max_element((*simulation::ChainCur).values.begin(), (*simulation::ChainCur).values.end()),
            5000000);
  const simulation::ChainArray cur = *simulation::ChainCur;
  const simulation::ChainArray prev = *simulation::ChainPrev;

  RunProgram(BellBetweenFixedEnds() + "key +\nwait 100\nkey -\nwait 100\n");
  for (int i = 0; i <= 17; ++i) {
    EXPECT_NEAR((*simulation::ChainCur)[i], cur[i], 4) << i;
    EXPECT_NEAR((*simulation::ChainPrev)[i], prev[i], 4) << i;
  }
}

TEST(MainLoopKeys, MinusInHeatModeAdvancesLikePlus) {
  const std::string heat =
      BellBetweenFixedEnds() + Choose(A::kHeatMode) + "move 300 300\nwait 50\n";
  RunProgram(heat + "key +\nwait 100\nkey +\nwait 100\n");
  ASSERT_EQ(simulation::CalcMode, simulation::CalculationMode::kHeat);
  const simulation::ChainArray twice_forward = *simulation::ChainCur;
  RunProgram(heat + "key +\nwait 100\nkey -\nwait 100\n");
  EXPECT_EQ(simulation::CalcMode, simulation::CalculationMode::kHeat);
  EXPECT_EQ(simulation::ChainCur->values, twice_forward.values);
}

TEST(Menus, ImageMenuChainLengthAndItsMark) {
  RunProgram(kLeaveExperiment + Choose(A::kChainLength, 16) + Choose(A::kImageMenu) + "wait 100\n");
  EXPECT_EQ(simulation::ChainLength, 16);
  EXPECT_EQ(simulation::ElementSpacing, 639 / 16);
  EXPECT_EQ(menus::ImageMenu.Marks[1], menus::ItemOf(menus::ImageMenu, A::kChainLength, 16));
}

TEST(Menus, InvertingTwiceRestoresTheColourSet) {
  RunProgram(kLeaveExperiment + Choose(A::kInvertColours));
  EXPECT_TRUE(screen::InvertColours);
  EXPECT_EQ(screen::BackgroundColor, 15);
  EXPECT_EQ(screen::StatusTextColor, 14);
  EXPECT_EQ(menus::FileMenu.FillColor, 8);
  RunProgram(kLeaveExperiment + Choose(A::kInvertColours) + Choose(A::kInvertColours));
  EXPECT_FALSE(screen::InvertColours);
  EXPECT_EQ(screen::BackgroundColor, 0);
  EXPECT_EQ(menus::FileMenu.FillColor, 7);
}

TEST(Menus, MaterialCouplingAndDeviation) {
  RunProgram(kLeaveExperiment + Choose(A::kCoupling, 3) + Choose(A::kMaterialDeviation, 3) +
             Choose(A::kMaterialMenu) + "wait 100\n");
  EXPECT_EQ(simulation::WaveCoupling1, 0.06f);
  EXPECT_EQ(simulation::MaterialDeviation, 3);
  EXPECT_EQ(simulation::MaterialBoundary, 40);
  EXPECT_EQ(simulation::WaveCoupling2, 0.06f / 2.0f);
  EXPECT_EQ(menus::MaterialMenu.Marks[1], menus::ItemOf(menus::MaterialMenu, A::kCoupling, 3));
  EXPECT_EQ(menus::MaterialMenu.Marks[2],
            menus::ItemOf(menus::MaterialMenu, A::kMaterialDeviation, 3));
}

TEST(Menus, StepsPerImageFromTheSecondLevelMenu) {
  RunProgram(kLeaveExperiment + Choose(A::kChooseStepsPerImage) + Choose(A::kStepsPerImage, 15) +
             Choose(A::kChooseStepsPerImage) + "wait 100\n");
  EXPECT_EQ(screen::StepsPerImage, 15);
  EXPECT_EQ(menus::StepsMenu.Marks[1], menus::ItemOf(menus::StepsMenu, A::kStepsPerImage, 15));
}

TEST(Menus, PulseFromTheLeftRunsInWaveMode) {
  RunProgram(kLeaveExperiment + Choose(A::kPulseFromLeft) + "move 300 300\nwait 50\n");
  EXPECT_EQ(simulation::LeftPulseCounter, simulation::PulseLength);
  RunProgram(kLeaveExperiment + Choose(A::kPulseFromLeft) +
             "move 300 300\nwait 50\nkey +\nwait 100\n");
  // Five steps, the left end acting twice in each.
  EXPECT_EQ(simulation::LeftPulseCounter, simulation::PulseLength - 10);
  EXPECT_GT((*simulation::ChainNew)[1], 0);
}

TEST(Menus, NewResetsTheSimulation) {
  RunProgram(kLeaveExperiment + Choose(A::kCoupling, 1) + Choose(A::kNewStart));
  EXPECT_EQ(simulation::WaveCoupling1, 0.01f);
  EXPECT_EQ(screen::StepsPerImage, 10);
  EXPECT_EQ(formula::FormulaText.view(), formula::DefaultFormula.view());
}

TEST(Menus, OwnFormulaSwitchesToModeThreeHoweverTheFormEnds) {
  RunProgram(kLeaveExperiment + Choose(A::kEnterFormula) + "type 1\nkey Esc\nwait 200\n");
  EXPECT_EQ(simulation::CalcMode, simulation::CalculationMode::kFormula);
  EXPECT_EQ(screen::StepsPerImage, 1);
  EXPECT_EQ(formula::FormulaText.view(), formula::DefaultFormula.view());

  RunProgram(kLeaveExperiment + Choose(A::kEnterFormula) + "type 1\nkey Enter\nwait 200\n");
  EXPECT_EQ(simulation::CalcMode, simulation::CalculationMode::kFormula);
  EXPECT_EQ(formula::FormulaText.view().substr(0, 5), "12*y ");
}

TEST(Menus, NonstopRunEndsOnAKeyThatIsNotPassedOn) {
  const auto result =
      RunProgram(kLeaveExperiment + Choose(A::kNonstopRun) + "wait 300\nkey +\nwait 200\n");
  EXPECT_FALSE(result.halted);
  EXPECT_EQ(screen::CurrentStatusText(), screen::ContinueText.view());
  EXPECT_FALSE(screen::StartInNonstopMode);
}

TEST(Menus, EndItemLeavesGraphicsWithExitCodeZero) {
  const auto result = RunProgram(kLeaveExperiment + Choose(A::kEndProgram));
  EXPECT_TRUE(result.halted);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(platform::InGraphicsMode());
}

class ConfigurationMenu : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kavent-program-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    options_.dir = dir_.string();
  }
  void TearDown() override {
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  scripted::Options options_;
};

TEST_F(ConfigurationMenu, VariantTwoStartsTheExperimentOnlyAfterLoading) {
  const std::string save = kLeaveExperiment + Choose(A::kChainLength, 16) +
                           Choose(A::kSaveForExperiment) + "wait 200\nkey Enter\nwait 300\n";
  RunProgram(save, options_);
  ASSERT_TRUE(std::filesystem::exists(dir_ / "Test.cfg"));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "Test.cfg"), 2810u);
  EXPECT_FALSE(screen::StartInExperimentMode);

  // A fresh start (32 elements) loads it from the list: 16 elements, and the
  // experiment mode starts.
  RunProgram(kLeaveExperiment + Choose(A::kLoadConfiguration) + "wait 200\nkey Enter\nwait 300\n",
             options_);
  EXPECT_EQ(simulation::ChainLength, 16);
  EXPECT_TRUE(screen::StartInExperimentMode);
  EXPECT_EQ(screen::CurrentStatusText(), screen::ContinueText.view());
  EXPECT_EQ(menus::ImageMenu.Marks[1], 0);
  RunProgram(kLeaveExperiment + Choose(A::kLoadConfiguration) + "wait 200\nkey Enter\nwait 300\n" +
                 "key Esc\nwait 100\nmove 300 300\nwait 100\n" + Choose(A::kImageMenu) +
                 "wait 100\n",
             options_);
  EXPECT_EQ(menus::ImageMenu.Marks[1], menus::ItemOf(menus::ImageMenu, A::kChainLength, 16));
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
  EXPECT_EQ(simulation::ChainLength, 32);
}

}  // namespace
}  // namespace program_test
