#include "chain_view/display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "simulation/chain_fixture.h"

namespace {

using namespace simulation;
using namespace chain_view;
using simulation_test::ChainTest;

constexpr int kBarTopRow = 160;  // BarTop and BarBottom below the area's top at row 40
constexpr int kBarBottomRow = 280;

// The rest columns of 32 elements follow PlotXL, so they are not evenly
// 20 apart.
std::vector<int> RestColumns32() {
  std::vector<int> columns;
  for (int x = 10; x <= 310; x += 20) columns.push_back(x);
  for (int x = 329; x <= 629; x += 20) columns.push_back(x);
  return columns;
}

class DisplayTest : public ChainTest {
 protected:
  bool BarAt(int x, std::uint8_t colour) {
    return ColumnIs(x, kBarTopRow, kBarBottomRow, colour) &&
           ColumnIs(x + 1, kBarTopRow, kBarBottomRow, colour) &&
           PixelAt(x, kBarTopRow - 1) != colour && PixelAt(x, kBarBottomRow + 1) != colour;
  }
  // Where the bars begin on one row of their band.
  std::vector<int> BarColumns(int row = 200) {
    const auto drawn = [row](int x) { return PixelAt(x, row) != screen::colours.BackgroundColor; };
    std::vector<int> columns;
    for (int x = 0; x < 640; ++x) {
      if (drawn(x) && (x == 0 || !drawn(x - 1))) columns.push_back(x);
    }
    return columns;
  }
};

// Columns of the image on the screen (OldChainPoints) whose bar has a pixel
// in the background colour: a bar cut by an erase.
std::vector<int> CutBars(const ChainState& chain) {
  std::vector<int> cut;
  for (int i = 1; i <= BoundedChainLength(chain); ++i) {
    const auto& point = chain_view::view.OldChainPoints[static_cast<std::size_t>(i - 1)];
    for (int x = point.x + point.y; x <= point.x + point.y + 1; ++x) {
      if (x < 0 || x > machine::GetMaxX()) continue;
      for (int y = kBarTopRow; y <= kBarBottomRow; ++y) {
        if (machine::FramePixels()[y * machine::FrameWidth() + x] ==
            screen::colours.BackgroundColor) {
          cut.push_back(x);
          break;
        }
      }
    }
  }
  return cut;
}

// Bars cross each other as the chain moves: an old bar erased on the column
// of a new one must not cut it, in any image. A 64-element run with a pulse
// and a bell, and images of random displacements.
TEST_F(DisplayTest, EveryImageShowsEveryBarWhole) {
  chain.ChainLength = 64;
  ClearChainValues(chain, machine::GetMaxX());
  SetupDisplay(chain, chain_view::view);
  SetCoupling(chain, kCouplingLarge);
  AddBell(chain, 20);
  chain.LeftPulseCounter = PulseLength;
  DrawImage(chain, chain_view::view);
  for (int image = 1; image <= 60; ++image) {
    NextImage(chain, chain_view::view, {10});
    ASSERT_EQ(CutBars(chain), std::vector<int>{}) << "image " << image;
  }
  std::srand(11);
  for (int image = 1; image <= 20; ++image) {
    for (int i = 1; i <= 64; ++i) N()[i] = (std::rand() % 61 - 30) * DisplayScale;
    DrawImage(chain, chain_view::view);
    ASSERT_EQ(CutBars(chain), std::vector<int>{}) << "random image " << image;
  }
}

// Images of a two-material chain whose bars cross each other and run off the
// screen, drawn again unchanged, cut between images, and shown in other
// colours. With `disturb`, a pixel of an old bar (one the next image erases
// anyway) is drawn over before each image, so that no image is skipped.
struct BarImages {
  std::vector<std::vector<std::uint8_t>> pictures;
  int unchanged = 0;  // images that drew into no row
};

BarImages CrossingBarImages(ChainState& chain, bool disturb) {
  SetChainLength(chain, 64);
  SetMaterialDeviation(chain, kDeviationI);
  ClearChainValues(chain, machine::GetMaxX());
  SetupDisplay(chain, chain_view::view);
  RedrawPlot(chain, chain_view::view);
  std::srand(5);
  BarImages images;
  for (int image = 0; image < 60; ++image) {
    if (image % 5 != 4) {
      for (int i = 1; i <= 64; ++i) (*chain.ChainNew)[i] = (std::rand() % 61 - 30) * DisplayScale;
      if (image % 4 == 0) (*chain.ChainNew)[image / 4 + 1] = 2000000000;
    }
    if (image % 7 == 3) {
      machine::SetFillStyle(machine::kSolidFill, screen::colours.BackgroundColor);
      const auto x = static_cast<std::int16_t>(image * 10);
      machine::Bar(x, 150, static_cast<std::int16_t>(x + 6), 170);
    }
    if (image == 29) {
      screen::colours.InvertColours = true;
      screen::SetupColours();
    }
    for (int i = 0; disturb && i < 64; ++i) {
      const int column = chain_view::view.OldChainPoints[static_cast<std::size_t>(i)].x +
                         chain_view::view.OldChainPoints[static_cast<std::size_t>(i)].y;
      if (column < 0 || column > 639) continue;
      machine::PutPixel(static_cast<std::int16_t>(column), BarTop, 9);
      break;
    }
    const std::uint32_t mark = machine::RowWriteMark();
    DrawImage(chain, chain_view::view);
    int first = 0;
    int last = 0;
    if (!machine::RowsWrittenSince(mark, first, last)) ++images.unchanged;
    images.pictures.emplace_back(
        machine::FramePixels(),
        machine::FramePixels() + machine::FrameWidth() * machine::FrameHeight());
  }
  return images;
}

// An image is not drawn again where the screen already shows it: the
// pictures are those of drawing every image.
TEST_F(DisplayTest, AnImageOnTheScreenIsNotDrawnAgain) {
  const BarImages skipping = CrossingBarImages(chain, false);
  simulation_test::StartMachine();
  simulation_test::StartChain(chain);
  const BarImages drawing = CrossingBarImages(chain, true);
  EXPECT_EQ(drawing.unchanged, 0);
  EXPECT_GT(skipping.unchanged, 5);
  ASSERT_EQ(skipping.pictures.size(), drawing.pictures.size());
  for (std::size_t image = 0; image < drawing.pictures.size(); ++image) {
    ASSERT_TRUE(skipping.pictures[image] == drawing.pictures[image]) << "image " << image;
  }
}

TEST_F(DisplayTest, AChainAtRestDrawnAgainChangesNoRow) {
  SetAtRest(7, 3 * DisplayScale);
  DrawImage(chain, chain_view::view);
  DrawImage(chain, chain_view::view);
  int first = 0;
  int last = 0;
  std::uint32_t mark = machine::RowWriteMark();
  DrawImage(chain, chain_view::view);
  EXPECT_FALSE(machine::RowsWrittenSince(mark, first, last));
  N()[7] = 4 * DisplayScale;
  mark = machine::RowWriteMark();
  DrawImage(chain, chain_view::view);
  ASSERT_TRUE(machine::RowsWrittenSince(mark, first, last));
  EXPECT_EQ(first, kBarTopRow);
  EXPECT_EQ(last, kBarBottomRow);
  // Drawn in XOR, the same image again is not the same picture.
  machine::SetWriteMode(machine::kXorPut);
  DrawImage(chain, chain_view::view);
  mark = machine::RowWriteMark();
  DrawImage(chain, chain_view::view);
  EXPECT_TRUE(machine::RowsWrittenSince(mark, first, last));
}

TEST_F(DisplayTest, FirstImageStandsAtTheRestColumns) {
  // The first image erases the bars of the all-zero old points: columns 0, 1.
  machine::SetViewPort(0, 0, 639, 479, true);
  machine::SetFillStyle(machine::kSolidFill, 5);
  machine::Bar(0, 150, 1, 290);
  DrawImage(chain, chain_view::view);
  EXPECT_TRUE(ColumnIs(0, kBarTopRow, kBarBottomRow, 0));
  EXPECT_TRUE(ColumnIs(1, kBarTopRow, kBarBottomRow, 0));
  EXPECT_EQ(PixelAt(0, kBarTopRow - 1), 5);
  EXPECT_EQ(BarColumns(), RestColumns32());
  for (int x : RestColumns32()) EXPECT_TRUE(BarAt(x, screen::colours.Material1Color)) << x;
  EXPECT_FALSE(screen::mouse.MouseVisible);  // drawing leaves the pointer hidden
}

TEST_F(DisplayTest, BarsShowTheDisplacementInWholePixels) {
  DrawImage(chain, chain_view::view);
  N()[1] = W1;                              // 100 pixels to the right, onto element 6's column
  N()[20] = -150000;                        // -1.5 pixels, truncated to -1
  N()[25] = 99999;                          // less than a pixel: at rest
  NextImage(chain, chain_view::view, {0});  // computes nothing, draws what is there
  EXPECT_EQ(N()[1], W1);
  std::vector<int> expected = RestColumns32();
  expected.erase(expected.begin());
  expected[18] = 388;
  EXPECT_EQ(BarColumns(), expected);
  EXPECT_TRUE(BarAt(110, screen::colours.Material1Color));
  EXPECT_TRUE(ColumnIs(10, kBarTopRow, kBarBottomRow, 0));  // the old bar is gone
  EXPECT_TRUE(BarAt(388, screen::colours.Material1Color));
  EXPECT_TRUE(BarAt(489, screen::colours.Material1Color));
}

TEST_F(DisplayTest, MaterialsHaveTheirColours) {
  struct Case {
    std::int16_t n;
    int first_material2;  // 0: none
  };
  for (const Case& c : {Case{64, 41}, Case{32, 0}, Case{16, 0}}) {
    SCOPED_TRACE(c.n);
    SetChainLength(chain, c.n);
    SetMaterialDeviation(chain, kDeviationI);
    ClearChainValues(chain, machine::GetMaxX());
    SetupDisplay(chain, chain_view::view);
    RedrawPlot(chain, chain_view::view);
    for (int i = 1; i <= c.n; ++i) {
      const int x = PlotXL(i, chain_view::view.ChainPlotWin);
      const bool second = c.first_material2 != 0 && i >= c.first_material2;
      ASSERT_TRUE(
          BarAt(x, second ? screen::colours.Material2Color : screen::colours.Material1Color))
          << i;
    }
    EXPECT_EQ(static_cast<int>(BarColumns().size()), c.n);
  }
}

TEST_F(DisplayTest, ColourSetsReachTheBars) {
  struct Case {
    bool invert;
    bool mono;
    std::uint8_t background, material1, material2;
  };
  AddBell(chain, 16);
  SetMaterialDeviation(chain, kDeviationI);
  SetChainLength(chain, 64);
  for (const Case& c : {Case{false, false, 0, 14, 15}, Case{true, false, 15, 0, 2},
                        Case{false, true, 0, 15, 15}, Case{true, true, 15, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.invert << c.mono);
    screen::colours.InvertColours = c.invert;
    screen::colours.MonoDisplay = c.mono;
    SetupDisplay(chain, chain_view::view);
    RedrawPlot(chain, chain_view::view);
    EXPECT_EQ(PixelAt(2, 300), c.background);
    EXPECT_TRUE(BarAt(PlotXL(1, chain_view::view.ChainPlotWin), c.material1));
    EXPECT_TRUE(BarAt(PlotXL(60, chain_view::view.ChainPlotWin), c.material2));
  }
}

TEST_F(DisplayTest, ClearPlotFillsTheChainArea) {
  DrawImage(chain, chain_view::view);
  machine::SetViewPort(0, 0, 639, 479, true);
  machine::SetColor(7);
  machine::Line(0, 39, 639, 39);
  machine::Line(0, 455, 639, 455);
  ClearPlot(chain_view::view);
  for (int y = 40; y <= 454; y += 7) {
    for (int x = 0; x < 640; x += 3) ASSERT_EQ(PixelAt(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(PixelAt(100, 39), 7);
  EXPECT_EQ(PixelAt(100, 455), 7);
}

TEST_F(DisplayTest, CurveStyleDrawsThePolyline) {
  SetChainLength(chain, 64);
  SetMaterialDeviation(chain, kDeviationI);
  SetupDisplay(chain, chain_view::view);
  chain.DisplayStyle = 2;
  SelectDrawChainProc(chain, chain_view::view);
  EXPECT_EQ(chain_view::view.DrawChainProc, DrawChainCurve);
  chain.DisplayStyle = 3;
  SelectDrawChainProc(chain, chain_view::view);
  EXPECT_EQ(chain_view::view.DrawChainProc, DrawChainCurve);
  RedrawPlot(chain, chain_view::view);
  // At rest the curve runs along the area's top row.
  EXPECT_EQ(PixelAt(PlotXL(1, chain_view::view.ChainPlotWin), 40), screen::colours.Material1Color);
  EXPECT_EQ(PixelAt(PlotXL(30, chain_view::view.ChainPlotWin), 40), screen::colours.Material1Color);
  EXPECT_EQ(PixelAt(PlotXL(50, chain_view::view.ChainPlotWin), 40), screen::colours.Material2Color);
  EXPECT_EQ(PixelAt(PlotXL(64, chain_view::view.ChainPlotWin), 40), screen::colours.Material2Color);
  EXPECT_EQ(PixelAt(PlotXL(1, chain_view::view.ChainPlotWin) - 1, 40), 0);
  // The next image erases the old curve.
  N()[30] = 5000000;
  DrawImage(chain, chain_view::view);
  EXPECT_EQ(PixelAt(PlotXL(30, chain_view::view.ChainPlotWin), 40), 0);
  EXPECT_EQ(PixelAt(PlotXL(30, chain_view::view.ChainPlotWin), 90), screen::colours.Material1Color);
}

TEST_F(DisplayTest, NextImageRunsTheRuleAndHoldsTheClamp) {
  int calls = 0;
  static int* counter = nullptr;
  counter = &calls;
  chain.StepProc = [](ChainState&) { ++*counter; };
  chain.ClampIndex = 10;
  chain.ClampValue = 3000000;
  NextImage(chain, chain_view::view, {7});
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(N()[10], 0);
  NextImage(chain, chain_view::view, {-3, true});
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(N()[10], 3000000);
  EXPECT_TRUE(
      BarAt(PlotXL(10, chain_view::view.ChainPlotWin) + 30, screen::colours.Material1Color));
}

struct HoldCase {
  std::int32_t index;
  std::int32_t value;
  std::vector<std::pair<int, std::int32_t>> elements;  // index, value
};

TEST_F(DisplayTest, HoldElementRampsTheNeighbours) {
  const HoldCase cases[] = {
      {10,
       1000000,
       {{7, 0}, {8, 333333}, {9, 666667}, {10, 1000000}, {11, 666667}, {12, 333333}, {13, 0}}},
      {10, -10, {{8, -3}, {9, -7}, {10, -10}, {11, -7}, {12, -3}}},  // -3.33, -6.67
      {3, 500, {{0, 500}, {1, 500}, {2, 500}, {3, 500}, {4, 333}, {5, 167}, {6, 0}, {-1, 0}}},
      {29, 600, {{28, 400}, {29, 600}, {30, 600}, {33, 600}, {34, 0}}},
      {28, 600, {{26, 200}, {27, 400}, {28, 600}, {29, 400}, {30, 200}, {31, 0}}},
      {-1, 900, {{-1, 900}, {0, 600}, {1, 300}, {2, 0}}},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.index);
    ClearChainValues(chain, machine::GetMaxX());
    HoldElement(chain, c.index, c.value);
    for (const auto& [i, v] : c.elements) {
      EXPECT_EQ(N()[i], v) << i;
      EXPECT_EQ(C()[i], v) << i;
      EXPECT_EQ(P()[i], v) << i;
      EXPECT_EQ(P2()[i], 0) << i;
    }
  }
}

TEST_F(DisplayTest, HoldElementOutsideTheArraysHoldsNothing) {
  for (std::int32_t index : {-2, 132, 100000, -2147483647}) {
    HoldElement(chain, index, 5);
    for (int i = ChainArray::kFirst; i <= ChainArray::kLast; ++i) ASSERT_EQ(N()[i], 0) << index;
  }
}

TEST_F(DisplayTest, InitDisplayProcs) {
  chain.DisplayStyle = 2;
  chain_view::view.DrawChainProc = DrawChainCurve;
  InitDisplayProcs(chain, chain_view::view);
  EXPECT_EQ(chain_view::view.DrawChainProc, DrawChainBars);
  EXPECT_EQ(chain.DisplayStyle, 1);
}

}  // namespace
