/*
 * Writes console text on a graphics screen and judges it by counting lit pixels in single
 * character cells of the framebuffer. The fixture starts a machine with the hardware under test,
 * opens graphics and turns direct video off, so that text is drawn as pixels. One test checks
 * where text lands and that the drawing settings survive it, the other that direct video draws
 * nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "backends/scripted/scripted.h"
#include "graphics_fixture.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "param_names.h"

namespace {

// Console text on the graphics screen, cell by cell, leaving the caller's
// drawing settings as they were.
class GraphicsConsoleTest : public ::testing::TestWithParam<machine::GraphicsHardware> {
 protected:
  void SetUp() override {
    scripted::Options options;
    options.hardware = GetParam();
    scripted::InstallMachine(options);
    gfx_test::OpenGraphics();
    machine::SetDirectVideo(false);
    // 480 lines or more take 16-line cells, fewer take 14: 350 lines are exactly 25 rows of 14.
    cell_height_ = machine::GetMaxY() + 1 >= 480 ? 16 : 14;
  }
  // Pixels of the cell (1-based column and row) that are not colour 0.
  int LitPixels(int column, int row, std::uint16_t& colour) const {
    int lit = 0;
    for (int y = (row - 1) * cell_height_; y < std::min(row * cell_height_, machine::FrameHeight());
         ++y) {
      for (int x = (column - 1) * 8; x < column * 8; ++x) {
        const std::uint8_t c =
            machine::FramePixels()[static_cast<std::size_t>(y * machine::FrameWidth() + x)];
        if (c != 0) {
          ++lit;
          colour = c;
        }
      }
    }
    return lit;
  }
  int cell_height_ = 16;
};

TEST_P(GraphicsConsoleTest, DrawsIntoTheCursorCellAndRestoresSettings) {
  // With colour 1 everywhere an untouched cell is fully lit, which tells it from a cleared one.
  machine::SetFillStyle(machine::kSolidFill, 1);
  machine::Bar(0, 0, machine::GetMaxX(), machine::GetMaxY());
  // The text cell at column 3 covers x 16 to 23, outside this viewport, so the console must not
  // clip to it.
  machine::SetViewPort(100, 100, 200, 200, true);
  machine::SetColor(3);
  machine::SetFillStyle(machine::kWideDotFill, 2);
  machine::SetTextStyle(machine::kDefaultFont, machine::kVertDir, 2);

  machine::Window(1, 1, 80, 25);
  machine::GotoXY(3, 25);
  machine::WriteText("W");
  // The cursor goes back to column 1 of row 25, where the blank then lands. The W is still found
  // in row 25 below, so nothing scrolled.
  machine::WriteLine("");
  machine::WriteText(" ");

  std::uint16_t colour = 0;
  const std::uint16_t grey = machine::GetMaxColor() == 1 ? 1 : 7;
  EXPECT_GT(LitPixels(3, 25, colour), 0);
  EXPECT_EQ(colour, grey);
  const int cell = 8 * std::min(cell_height_, machine::FrameHeight() - 24 * cell_height_);
  EXPECT_LT(LitPixels(3, 25, colour), cell);  // the cell was cleared first
  // A blank is an empty cell; the window's bottom line is not left.
  EXPECT_EQ(LitPixels(1, 25, colour), 0);
  EXPECT_EQ(LitPixels(4, 25, colour), cell);  // untouched background

  machine::ViewPortType view;
  machine::GetViewSettings(view);
  EXPECT_EQ(view.x1, 100);
  EXPECT_EQ(view.y2, 200);
  EXPECT_TRUE(view.clip);
  EXPECT_EQ(machine::GetColor(), 3);
  machine::FillSettingsType fill;
  machine::GetFillSettings(fill);
  EXPECT_EQ(fill.pattern, machine::kWideDotFill);
  EXPECT_EQ(fill.color, 2);
  machine::TextSettingsType text;
  machine::GetTextSettings(text);
  EXPECT_EQ(text.direction, machine::kVertDir);
  EXPECT_EQ(text.char_size, 2);
}

// The screen is black after SetUp, so a single lit pixel would give the text away.
TEST_P(GraphicsConsoleTest, DirectVideoShowsNothing) {
  machine::SetDirectVideo(true);
  machine::GotoXY(1, 1);
  machine::WriteText("XXXX");
  std::uint16_t colour = 0;
  EXPECT_EQ(LitPixels(1, 1, colour), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, GraphicsConsoleTest,
                         ::testing::Values(machine::GraphicsHardware::kVga,
                                           machine::GraphicsHardware::kEga,
                                           machine::GraphicsHardware::kHercules),
                         [](const auto& info) { return test_names::HardwareName(info.param); });

}  // namespace
