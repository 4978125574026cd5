/*
 * Checks the arithmetic that turns world coordinates into window pixels and back, and the fill
 * that clears a window. PlotInit derives scale and offset from a window's pixel edges and world
 * range, and the plot functions then read them from the PlotWindow. Plotted columns and rows count
 * from the window's own corner, while PlotWorldX takes an absolute screen column.
 */
#include "chain_view/plot_window.h"

#include <gtest/gtest.h>

#include "extended_print.h"
#include "simulation/chain_fixture.h"

namespace {

using chain_view::PlotWindow;
using chain_view::view;
using simulation_test::ChainTest;

// The chain's window on a 640 x 480 screen with 32 elements.
TEST_F(ChainTest, ChainPlotWindowFigures) {
  const PlotWindow& w = view.ChainPlotWin;
  EXPECT_EQ(w.X1, 0);
  EXPECT_EQ(w.Y1, 40);
  EXPECT_EQ(w.X2, 639);
  EXPECT_EQ(w.Y2, 454);
  // 639 pixel steps over the 32 world units from 0.5 to 32.5 give 19.96875 per unit, and the
  // offset brings world x 0.5 to column 0. Element 16 thus lands at 319.5 - 9.984375 = 309.52,
  // column 310.
  EXPECT_EQ(w.ScaleX, numbers::Decimal("19.96875"));
  EXPECT_EQ(w.OffsetX, -numbers::Decimal("9.984375"));
  EXPECT_EQ(w.FillColor, 0);

  EXPECT_EQ(chain_view::PlotXL(1, w), 10);
  EXPECT_EQ(chain_view::PlotXL(16, w), 310);
  EXPECT_EQ(chain_view::PlotXL(17, w), 329);
  EXPECT_EQ(chain_view::PlotXL(32, w), 629);
  // Rows grow downwards from the window's top: zero lies 21500000 / 44500000 of the 414 rows down,
  // at 200.02. The window's screen row 40 is not added.
  EXPECT_EQ(chain_view::PlotY(0, w), 200);
  EXPECT_EQ(chain_view::PlotYL(10000000, w), 107);
  EXPECT_EQ(chain_view::PlotY(-23000000, w), 414);
  EXPECT_EQ(chain_view::PlotWorldX(0, w), numbers::Decimal("0.5"));
  EXPECT_EQ(chain_view::PlotWorldX(639, w), numbers::Decimal("32.5"));
  EXPECT_NEAR(static_cast<double>(chain_view::PlotWorldX(10, w)), 1.0008, 1e-4);
}

TEST(PlotWindow, FarPointsArePulledIntoSixteenBits) {
  PlotWindow w;
  chain_view::PlotInit({.X1 = 0,
                        .Y1 = 40,
                        .X2 = 639,
                        .Y2 = 454,
                        .XMin = numbers::Decimal("0.5"),
                        .XMax = numbers::Decimal("32.5"),
                        .YMin = -23000000,
                        .YMax = 21500000},
                       w);
  // The limit is 32766 on both sides; rows run against world y, so a very low value gives the
  // positive row.
  EXPECT_EQ(chain_view::PlotX(numbers::Decimal("1e9"), w), 32766);
  EXPECT_EQ(chain_view::PlotX(-numbers::Decimal("1e9"), w), -32766);
  EXPECT_EQ(chain_view::PlotY(-numbers::Decimal("1e12"), w), 32766);
  EXPECT_EQ(chain_view::PlotY(numbers::Decimal("1e12"), w), -32766);
}

// One pixel per world unit from 0: the conversions round halves to even.
TEST(PlotWindow, ConversionsRoundHalvesToEven) {
  PlotWindow w;
  chain_view::PlotInit({.X1 = 10, .Y1 = 20, .X2 = 110, .Y2 = 120, .XMax = 100, .YMax = 100}, w);
  struct Case {
    numbers::Extended world;
    std::int16_t column;
    std::int16_t row;
  };
  // A column rounds the value itself, a row rounds 100 minus it: 2.5 gives column 2, and 97.5
  // gives row 98, both the even neighbour.
  for (const Case& c :
       {Case{numbers::Decimal("2.5"), 2, 98}, Case{numbers::Decimal("3.5"), 4, 96},
        Case{-numbers::Decimal("0.5"), 0, 100}, Case{-numbers::Decimal("1.5"), -2, 102},
        Case{numbers::Decimal("2.4999"), 2, 98}}) {
    SCOPED_TRACE(static_cast<double>(c.world));
    EXPECT_EQ(chain_view::PlotX(c.world, w), c.column);
    EXPECT_EQ(chain_view::PlotY(c.world, w), c.row);
  }
  // Screen columns are absolute; the window's left edge comes off first.
  EXPECT_EQ(chain_view::PlotWorldX(10, w), numbers::Decimal("0.0"));
  EXPECT_EQ(chain_view::PlotWorldX(35, w), numbers::Decimal("25.0"));
}

TEST_F(ChainTest, PlotClearFillsTheWindowOnly) {
  PlotWindow w;
  chain_view::PlotInit(
      {.X1 = 100, .Y1 = 100, .X2 = 109, .Y2 = 104, .XMax = 1, .YMax = 1, .FillColor = 5}, w);
  machine::SetViewPort(0, 0, 639, 479, true);
  machine::SetFillStyle(machine::kSolidFill, 3);
  machine::Bar(90, 90, 120, 120);
  machine::SetWriteMode(machine::kXorPut);  // PlotClear fills in copy mode whatever was set
  chain_view::PlotClear(w);
  // The scan takes in one pixel around the window, so a fill one too wide shows up. An XOR fill
  // would leave 3 ^ 5 = 6 inside.
  for (int y = 99; y <= 105; ++y) {
    for (int x = 99; x <= 110; ++x) {
      const bool inside = x >= 100 && x <= 109 && y >= 100 && y <= 104;
      ASSERT_EQ(PixelAt(x, y), inside ? 5 : 3) << x << "," << y;
    }
  }
}

}  // namespace
