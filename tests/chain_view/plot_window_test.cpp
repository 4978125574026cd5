/*
 * Checks the conversion between world coordinates and screen pixels, and the clearing of a plot
 * window. PlotInit derives scale and offset from a pixel rectangle and a world range; PlotX, PlotY
 * and their L forms turn world values into pixels with them, and PlotWorldX goes back. The first
 * test reads the window the fixture has set up for the chain, the others fill their own.
 */
#include "chain_view/plot_window.h"

#include <gtest/gtest.h>

#include "extended_print.h"
#include "simulation/chain_fixture.h"

namespace {

using simulation::chain_view;
using simulation::PlotWindow;
using simulation_test::ChainTest;

// The chain's window on a 640 x 480 screen with 32 elements.
TEST_F(ChainTest, ChainPlotWindowFigures) {
  const PlotWindow& w = chain_view.ChainPlotWin;
  EXPECT_EQ(w.X1, 0);
  EXPECT_EQ(w.Y1, 40);
  EXPECT_EQ(w.X2, 639);
  EXPECT_EQ(w.Y2, 454);
  // 32 world units, from 0.5 to 32.5, share 639 pixels: 639 / 32 = 19.96875. The offset is -0.5
  // times that.
  EXPECT_EQ(w.ScaleX, platform::Decimal("19.96875"));
  EXPECT_EQ(w.OffsetX, -platform::Decimal("9.984375"));
  EXPECT_EQ(w.FillColor, 0);

  EXPECT_EQ(simulation::PlotXL(1, w), 10);
  EXPECT_EQ(simulation::PlotXL(16, w), 310);
  // 17 * 19.96875 - 9.984375 = 329.48 rounds down, while element 16 at 309.52 rounds up to 310, so
  // these two stand 19 apart.
  EXPECT_EQ(simulation::PlotXL(17, w), 329);
  EXPECT_EQ(simulation::PlotXL(32, w), 629);
  EXPECT_EQ(simulation::PlotY(0, w), 200);
  EXPECT_EQ(simulation::PlotYL(10000000, w), 107);
  // Rows count from the window's top edge: the bottom is 454 - 40 = 414.
  EXPECT_EQ(simulation::PlotY(-23000000, w), 414);
  EXPECT_EQ(simulation::PlotWorldX(0, w), platform::Decimal("0.5"));
  EXPECT_EQ(simulation::PlotWorldX(639, w), platform::Decimal("32.5"));
  EXPECT_NEAR(static_cast<double>(simulation::PlotWorldX(10, w)), 1.0008, 1e-4);
}

TEST(PlotWindow, FarPointsArePulledIntoSixteenBits) {
  PlotWindow w;
  simulation::PlotInit({.X1 = 0,
                        .Y1 = 40,
                        .X2 = 639,
                        .Y2 = 454,
                        .XMin = platform::Decimal("0.5"),
                        .XMax = platform::Decimal("32.5"),
                        .YMin = -23000000,
                        .YMax = 21500000},
                       w);
  EXPECT_EQ(simulation::PlotX(platform::Decimal("1e9"), w), 32766);
  EXPECT_EQ(simulation::PlotX(-platform::Decimal("1e9"), w), -32766);
  // Rows grow downwards, so a far negative value ends at the positive limit.
  EXPECT_EQ(simulation::PlotY(-platform::Decimal("1e12"), w), 32766);
  EXPECT_EQ(simulation::PlotY(platform::Decimal("1e12"), w), -32766);
}

// One pixel per world unit from 0: the conversions round halves to even.
TEST(PlotWindow, ConversionsRoundHalvesToEven) {
  PlotWindow w;
  simulation::PlotInit({.X1 = 10, .Y1 = 20, .X2 = 110, .Y2 = 120, .XMax = 100, .YMax = 100}, w);
  struct Case {
    platform::Extended world;
    std::int16_t column;
    std::int16_t row;
  };
  // The row is rounded after the flip, not derived from the rounded column: 2.5 gives 100 - 2.5 =
  // 97.5, hence 98, and 3.5 gives 96.5, hence 96.
  for (const Case& c :
       {Case{platform::Decimal("2.5"), 2, 98}, Case{platform::Decimal("3.5"), 4, 96},
        Case{-platform::Decimal("0.5"), 0, 100}, Case{-platform::Decimal("1.5"), -2, 102},
        Case{platform::Decimal("2.4999"), 2, 98}}) {
    SCOPED_TRACE(static_cast<double>(c.world));
    EXPECT_EQ(simulation::PlotX(c.world, w), c.column);
    EXPECT_EQ(simulation::PlotY(c.world, w), c.row);
  }
  // Screen columns are absolute; the window's left edge comes off first.
  EXPECT_EQ(simulation::PlotWorldX(10, w), platform::Decimal("0.0"));
  // 35 - 10 = 25. PlotX does not add the left edge, so the two are direct inverses only where X1
  // is 0.
  EXPECT_EQ(simulation::PlotWorldX(35, w), platform::Decimal("25.0"));
}

TEST_F(ChainTest, PlotClearFillsTheWindowOnly) {
  PlotWindow w;
  simulation::PlotInit(
      {.X1 = 100, .Y1 = 100, .X2 = 109, .Y2 = 104, .XMax = 1, .YMax = 1, .FillColor = 5}, w);
  platform::SetViewPort(0, 0, 639, 479, true);
  platform::SetFillStyle(platform::kSolidFill, 3);
  platform::Bar(90, 90, 120, 120);
  platform::SetWriteMode(platform::kXorPut);  // PlotClear fills in copy mode whatever was set
  simulation::PlotClear(w);
  // Covers the window and a border one pixel wide around it, as both corners belong to the fill.
  // Filling in XOR would leave 3 ^ 5 = 6 inside.
  for (int y = 99; y <= 105; ++y) {
    for (int x = 99; x <= 110; ++x) {
      const bool inside = x >= 100 && x <= 109 && y >= 100 && y <= 104;
      ASSERT_EQ(PixelAt(x, y), inside ? 5 : 3) << x << "," << y;
    }
  }
}

}  // namespace
