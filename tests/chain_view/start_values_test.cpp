/*
 * Checks the bell that is added to the chain, the reset and clearing of the chain's values, and
 * the interactive choice of the bell's position. The first tests call the functions directly on
 * the fixture's chain and compare array elements. The placement tests queue a script of pointer
 * moves, keys and dumps, run ChooseBellPosition under it and then look at the returned index, the
 * pointer and the pixels. Columns in those scripts come from the current plot window, so the
 * display has to be set up for the chain length before a script is built.
 */
#include "chain_view/start_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/backend.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "simulation/chain_fixture.h"

namespace {

using namespace simulation;
using namespace chain_view;
using simulation_test::ChainTest;

// Indexed by the distance from the centre: the bell is symmetric and reaches 6 elements to each
// side, 13 in all.
constexpr std::array<std::int32_t, 7> kBell = {10000000, 9216100, 7214200, 4796500,
                                               2708700,  1099200, 229300};

TEST_F(ChainTest, BellAddsAtRestAndAddsUp) {
  AddBell(chain, 16);
  for (int twice = 1; twice <= 2; ++twice) {
    // Distance 7 is one past the bell and must stay 0. The bell is added on top of what is there,
    // so the second pass expects 20000000 at the centre.
    for (int d = -7; d <= 7; ++d) {
      const std::int32_t expected = std::abs(d) <= 6 ? twice * kBell[std::abs(d)] : 0;
      EXPECT_EQ(N()[16 + d], expected) << d;
      EXPECT_EQ(C()[16 + d], expected) << d;
      EXPECT_EQ(P()[16 + d], expected) << d;
      EXPECT_EQ(P2()[16 + d], 0) << d;
    }
    AddBell(chain, 16);
  }
}

// Near the array's ends only the part of the bell inside -1..131 is added.
TEST_F(ChainTest, BellNearTheArrayEndsKeepsInside) {
  // A bell at 5 covers -1..11 and just fits, while one at 4 would start at -2 and loses that
  // element. At 128 it would run to 134 and is cut after 131.
  for (std::int16_t p : {0, 2, 4, 5, 128, 131}) {
    SCOPED_TRACE(p);
    // Bells add up, so the one from the previous position has to go first.
    ClearChainValues(chain, machine::GetMaxX());
    AddBell(chain, p);
    for (int i = ChainArray::kFirst; i <= ChainArray::kLast; ++i) {
      const int d = std::abs(i - p);
      ASSERT_EQ(N()[i], d <= 6 ? kBell[d] : 0) << i;
    }
  }
}

TEST_F(ChainTest, BellPreviewIsTheCurveAfterTheBell) {
  N()[16] = 1000000;
  BellPreview(chain, chain_view::view, 16);
  for (int i = -6; i <= 6; ++i) {
    SCOPED_TRACE(i);
    // The 13 points are stored from index 0, which puts the bell's centre at index 6.
    const machine::PointType point = chain_view::view.BellPoints[static_cast<std::size_t>(i + 6)];
    EXPECT_EQ(point.x, PlotX(16 + i, chain_view::view.ChainPlotWin));
    const std::int32_t value = kBell[std::abs(i)] + (i == 0 ? 1000000 : 0);
    EXPECT_EQ(point.y, PlotY(value, chain_view::view.ChainPlotWin));
  }
  // (21500000 - 11000000) / 44500000 of 414 rows is 97.7, hence row 98.
  EXPECT_EQ(chain_view::view.BellPoints[6].y, 98);  // 11000000 above the zero row 200
}

TEST_F(ChainTest, ResetKeepsModeLengthPeriodAndPulses) {
  chain.ChainLength = 64;
  chain.CalcMode = CalculationMode::kHeat;
  chain.LeftBoundaryKind = BoundaryKind::kPeriodic;
  chain.RightBoundaryKind = BoundaryKind::kFree;
  ApplyBoundaryKinds(chain);
  // The couplings, the deviation and both boundary kinds are moved off their start values here, so
  // that the expectations below can tell a reset from a value that was never changed.
  SetCoupling(chain, kCouplingLarge);
  SetMaterialDeviation(chain, kDeviationII);
  UpdateMaterial2Couplings(chain);
  AddBell(chain, 30);
  chain.LeftPulseCounter = PulseLength;
  chain.RightPulseCounter = 3;
  ResetSimulation(chain);
  EXPECT_EQ(chain.ChainLength, 64);
  EXPECT_EQ(chain.CalcMode, CalculationMode::kHeat);
  EXPECT_EQ(chain.BoundaryPeriod, 750);
  EXPECT_EQ(chain.WaveCoupling1, 0.01f);
  EXPECT_EQ(chain.WaveCoupling2, 0.01f);
  EXPECT_EQ(chain.DiffusionCoupling2, 0.01f);
  EXPECT_EQ(chain.MaterialDeviation, 1);
  EXPECT_EQ(chain.MaterialBoundary, 1000);
  EXPECT_EQ(chain.LeftBoundaryKind, BoundaryKind::kFixedZero);
  EXPECT_EQ(chain.RightBoundaryKind, BoundaryKind::kAbsorbing);
  // The reset applied both ends once: the pulses ran one step on.
  EXPECT_EQ(chain.LeftPulseCounter, 149);
  EXPECT_EQ(chain.RightPulseCounter, 2);
  EXPECT_EQ(N()[30], 0);
}

TEST_F(ChainTest, ClearingValuesLetsTheEndsActAgain) {
  chain.LeftBoundaryKind = BoundaryKind::kFixedW1;
  ApplyBoundaryKinds(chain);
  AddBell(chain, 16);
  ClearChainValues(chain, machine::GetMaxX());
  ApplyBoundaryKinds(chain);
  // The old bell must be gone everywhere, and element 1 must hold W1 again although it was cleared
  // after the first ApplyBoundaryKinds.
  for (int i = ChainArray::kFirst; i <= ChainArray::kLast; ++i) {
    ASSERT_EQ(N()[i], i == 1 ? W1 : 0) << i;
  }
}

// The bell placement on the scripted machine. A state dumper records how
// many marker pixels the chain area shows whenever the script says "dump".
class BellPlacementTest : public ChainTest {
 protected:
  // Static because the dumper lambda captures nothing and can reach no fixture object. It outlives
  // a single test, so SetUp empties it.
  static inline std::vector<int> preview_pixels;

  void SetUp() override {
    ChainTest::SetUp();
    preview_pixels.clear();
    machine::SetStateDumper([] {
      int count = 0;
      // Rows 41 to 453 leave out the window's first and last row, 40 and 454. The preview is XORed
      // onto background 0, so its pixels show the marker colour itself.
      for (int y = 41; y < 454; ++y) {
        for (int x = 0; x < 640; ++x) count += PixelAt(x, y) == screen::MarkerColor;
      }
      preview_pixels.push_back(count);
      return std::string("{}");
    });
    dump_ = testing::TempDir() + "bell_dump.json";
  }
  void TearDown() override {
    // The dumper is removed before the base class takes its state down, so it cannot run in a
    // later test.
    machine::SetStateDumper(nullptr);
    ChainTest::TearDown();
  }

  std::string Dump() const { return "dump " + dump_ + "\n"; }
  // The window starts at screen column 0, so a plotted column can be used as a screen column. The
  // wait gives the placement time to act on the move before the next script line.
  static std::string MoveTo(int element, int y = 200) {
    return "move " + std::to_string(PlotXL(element, chain_view::view.ChainPlotWin)) + " " +
           std::to_string(y) + "\nwait 20\n";
  }

  // Runs the placement with the script; index and value come back.
  scripted::RunResult Place(const std::string& script) {
    // The script has to be queued before Run, since the placement takes its input while it is
    // running.
    scripted::QueueScript(script);
    return scripted::Run([this] { ChooseBellPosition(chain, chain_view::view, index_, value_); });
  }

  std::string dump_;
  // -99 is no element of the chain, so an output that was never written is noticed.
  std::int32_t index_ = -99;
  std::int32_t value_ = -99;
};

TEST_F(BellPlacementTest, PreviewOnlyWhereTheWholeBellFits) {
  struct Case {
    std::int16_t n;
    std::vector<std::pair<int, bool>> elements;  // element, preview shown
  };
  // The preview is expected from element 8 to n - 8: for 32 elements that is 8..24, and for 16 it
  // shrinks to element 8 alone.
  const Case cases[] = {
      {16, {{7, false}, {8, true}, {9, false}}},
      {32, {{7, false}, {8, true}, {24, true}, {25, false}}},
      {64, {{8, true}, {56, true}, {57, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    SetChainLength(chain, c.n);
    ClearChainValues(chain, machine::GetMaxX());
    SetupDisplay(chain, chain_view::view);
    RedrawPlot(chain, chain_view::view);
    preview_pixels.clear();
    std::string script;
    // One dump follows each move, so preview_pixels[k] belongs to elements[k]. MoveTo reads the
    // window as SetupDisplay left it for this length.
    for (const auto& [element, shown] : c.elements) script += MoveTo(element) + Dump();
    script += "key esc\n";
    const scripted::RunResult result = Place(script);
    ASSERT_TRUE(result.returned);
    ASSERT_EQ(preview_pixels.size(), c.elements.size());
    for (std::size_t k = 0; k < c.elements.size(); ++k) {
      EXPECT_EQ(preview_pixels[k] > 0, c.elements[k].second) << c.elements[k].first;
    }
  }
}

// The preview is drawn in XOR; it must show in every colour set, inverted
// monochrome (where the marker colour is 0) included.
TEST_F(BellPlacementTest, PreviewShowsInEveryColourSet) {
  static std::vector<std::vector<std::uint8_t>> screens;
  // Replaces the counting dumper: with marker colour 0 a count would take in the background. Whole
  // plot areas are kept and compared instead.
  machine::SetStateDumper([] {
    std::vector<std::uint8_t> area;
    for (int y = 41; y < 454; ++y) {
      for (int x = 0; x < 640; ++x) area.push_back(PixelAt(x, y));
    }
    screens.push_back(std::move(area));
    return std::string("{}");
  });
  for (const bool mono : {false, true}) {
    for (const bool inverted : {false, true}) {
      SCOPED_TRACE(std::string(mono ? "mono" : "colour") + (inverted ? ", inverted" : ""));
      screen::colours.MonoDisplay = mono;
      screen::colours.InvertColours = inverted;
      screen::SetupColours();
      SetChainLength(chain, 32);
      ClearChainValues(chain, machine::GetMaxX());
      SetupDisplay(chain, chain_view::view);
      RedrawPlot(chain, chain_view::view);
      screens.clear();
      // Element 3 is too near the end for a preview and gives the plain picture; element 16 must
      // differ from it.
      ASSERT_TRUE(Place(MoveTo(3) + Dump() + MoveTo(16) + Dump() + "key esc\n").returned);
      ASSERT_EQ(screens.size(), 2u);
      EXPECT_NE(screens[0], screens[1]) << "the preview over element 16 drew nothing";
    }
  }
}

TEST_F(BellPlacementTest, EnterTakesTheElementUnderThePointerAndLeavesTheScreen) {
  RedrawPlot(chain, chain_view::view);
  const std::vector<std::uint8_t> before(machine::FramePixels(),
                                         machine::FramePixels() + 640 * 480);
  chain.ClampValue = 1234;
  // The dump in the middle proves that a preview was on the screen, without which the comparison
  // of before and after would show nothing.
  const scripted::RunResult result = Place(MoveTo(12) + Dump() + "key enter\n");
  ASSERT_TRUE(result.returned);
  ASSERT_EQ(preview_pixels.size(), 1u);
  EXPECT_GT(preview_pixels[0], 0);
  EXPECT_EQ(index_, 12);
  EXPECT_EQ(value_, 1234);
  EXPECT_EQ(chain.ClampIndex, 12);
  EXPECT_EQ(screen::mouse.LastKey, machine::kEnterKey);
  EXPECT_EQ(chain_view::view.ClampX, PlotXL(12, chain_view::view.ChainPlotWin));
  EXPECT_EQ(chain_view::view.ClampY, 200);
  // The preview was drawn in XOR and is gone again; copy mode is back.
  const std::vector<std::uint8_t> after(machine::FramePixels(), machine::FramePixels() + 640 * 480);
  EXPECT_TRUE(before == after);
  machine::LineSettingsType line;
  machine::GetLineSettings(line);
  EXPECT_EQ(line.line_style, machine::kSolidLn);
  // No bell is added by the placement itself.
  EXPECT_EQ(N()[12], 0);
}

TEST_F(BellPlacementTest, EscapeSendsThePointerOntoTheMenuBar) {
  const scripted::RunResult result = Place(MoveTo(16) + "key esc\n");
  ASSERT_TRUE(result.returned);
  EXPECT_EQ(screen::mouse.LastKey, machine::kEscapeKey);
  EXPECT_EQ(machine::CurrentMousePointer().x, 210);
  EXPECT_EQ(machine::CurrentMousePointer().y, 10);
  EXPECT_EQ(index_, 16);
}

TEST_F(BellPlacementTest, ArrowKeysMoveThePointerByTwo) {
  // Three presses to the right move 300 to 306 and one press up moves 200 to 198.
  const scripted::RunResult result =
      Place("move 300 200\nwait 20\nkey right right right\nwait 20\nkey up\nwait 20\nkey +\n");
  ASSERT_TRUE(result.returned);
  EXPECT_EQ(machine::CurrentMousePointer().x, 306);
  EXPECT_EQ(machine::CurrentMousePointer().y, 198);
  EXPECT_EQ(screen::mouse.LastKey, '+');
  EXPECT_EQ(index_, 16);  // 306 is world x 15.8
}

TEST_F(BellPlacementTest, EndsOnAButtonOrAboveRow25) {
  scripted::RunResult result = Place(MoveTo(20) + "down left\nwait 20\n");
  ASSERT_TRUE(result.returned);
  EXPECT_EQ(index_, 20);
  EXPECT_TRUE(screen::MouseButtonDown());

  // The button is still down from the first run and would end the second at once, so it is
  // released first. Column 300 belongs to element 16, so an index of 10 shows that the last move
  // was left out.
  result = Place("up left\n" + MoveTo(10) + "move 300 20\nwait 20\n");
  ASSERT_TRUE(result.returned);
  EXPECT_EQ(index_, 10);  // the move into the menu bar does not count
  EXPECT_EQ(screen::mouse.LastKey, ' ');
}

}  // namespace
