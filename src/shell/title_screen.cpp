/*
 * Draws the title as four three-dimensional boxes with their texts, plays sparkles above them and
 * leaves a cleared screen. ComputeTitleLayout turns the screen's largest coordinates into boxes;
 * ShowTitleScreen draws them, later ones covering earlier ones where they overlap, and moves the
 * viewport so that some coordinates count from a box's own corner. SparkleAnimation returns with
 * its own viewport and XOR mode still set, so ShowTitleScreen puts both back before clearing, or
 * only the sparkle area would be cleared.
 */
#include "shell/title_screen.h"

#include <array>

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "shell/program.h"

namespace shell {

namespace {

using machine::Bar3D;
using machine::FloodFill;
using machine::OutTextXY;
using machine::SetColor;
using machine::SetFillStyle;
using machine::SetTextStyle;
using machine::SetViewPort;

constexpr auto kNameLine = machine::Cp437("KAVENT 1 L");
constexpr auto kSubtitleLine = machine::Cp437("Longitudinalwellen");
constexpr auto kVersionLine = machine::Cp437("Version 1.0");

constexpr std::int16_t kSparkleSquares = 4;
constexpr std::int16_t kLastCycle = 15;  // the animation ends when TitleCycles exceeds it
constexpr std::uint16_t kGrowDelayMs = 10;
constexpr std::uint16_t kShrinkDelayMs = 50;

using numbers::Wrap16;
using numbers::WrapU16;

// The drawing calls on int coordinates, so that the sums below read as sums.
void View(int x1, int y1, int x2, int y2, bool clip) {
  SetViewPort(Wrap16(x1), Wrap16(y1), Wrap16(x2), Wrap16(y2), clip);
}
void FillAt(int x, int y, std::uint16_t border) { FloodFill(Wrap16(x), Wrap16(y), border); }
void TextAt(int x, int y, std::string_view text) { OutTextXY(Wrap16(x), Wrap16(y), text); }

// Edges take the current colour and the front takes the current fill style, so both must be set
// before the call.
void DrawBox(const TitleBox& b) { Bar3D(b.left, b.top, b.right, b.bottom, WrapU16(b.depth), true); }

// Square i (1..4) of the sparkle at (x, y), in XOR: drawing it again removes it.
void SparkleSquare(const machine::PointType& at, std::int16_t i) {
  // With sixteen or more colours the squares run from 10 (innermost) to 13 (outermost); with
  // fewer, all four use 1.
  SetColor(machine::GetMaxColor() >= 15 ? WrapU16(i + 9) : 1);
  machine::Rectangle(Wrap16(at.x - i), Wrap16(at.y - i), Wrap16(at.x + i), Wrap16(at.y + i));
}

machine::PointType RandomPoint(std::int16_t width, std::int16_t height) {
  machine::PointType p;
  p.x = Wrap16(machine::Random(WrapU16(width)));
  p.y = Wrap16(machine::Random(WrapU16(height)));
  return p;
}

}  // namespace

// Several edges derive from boxes computed before them, so the order of the assignments matters.
// For 639 by 479 the column's front is (1, 120)-(31, 449), the author's (86, 368)-(278, 459), the
// name's (28, 208)-(368, 373) and the right box's (408, 119)-(619, 459).
TitleLayout ComputeTitleLayout(std::int16_t maxx, std::int16_t maxy) {
  using numbers::Decimal;
  using numbers::Extended;
  using numbers::Round16;
  const Extended mx = maxx;
  const Extended my = maxy;
  TitleLayout t{};
  TitleBox& column = t.column;
  column.left = 1;
  column.top = Round16(my / Extended(4.0f));
  column.right = Wrap16(column.left + 30);
  column.bottom = Wrap16(maxy - 30);
  column.depth = 20;
  TitleBox& author = t.author;
  author.left = Wrap16(column.right + column.depth + 35);
  author.top = Round16(my / Decimal("1.3"));
  author.right = Round16(mx / Decimal("2.3"));
  author.bottom = Wrap16(maxy - 20);
  author.depth = 40;
  TitleBox& name = t.name;
  name.left = Wrap16(column.right - 3);
  name.top = Round16(my / Decimal("2.3"));
  name.right = Wrap16(author.right + author.depth + 50);
  name.bottom = Wrap16(author.top + 5);
  name.depth = 30;
  TitleBox& right = t.right;
  right.left = Wrap16(name.right + 40);
  right.top = Wrap16(maxy / 4);
  right.right = Wrap16(maxx - 20);
  right.bottom = Wrap16(maxy - 20);
  right.depth = 20;
  return t;
}

void ShowTitleScreen() {
  screen::SetupColours();
  const auto mx = Wrap16(screen::startup.DisplayMaxX);
  const auto my = Wrap16(screen::startup.DisplayMaxY);
  const TitleLayout t = ComputeTitleLayout(mx, my);
  const TitleBox& column = t.column;
  const TitleBox& author = t.author;
  const TitleBox& name = t.name;
  // The boxes are drawn on the whole screen in copy mode, whatever came before.
  SetViewPort(0, 0, mx, my, true);
  machine::SetWriteMode(machine::kCopyPut);

  SetFillStyle(machine::kCloseDotFill, screen::colours.ColorMap[12]);
  SetColor(screen::colours.ColorMap[11]);
  DrawBox(name);

  // The author box, its top face and its side face.
  SetFillStyle(machine::kSolidFill, screen::colours.ColorMap[1]);
  SetColor(screen::BrightColor);
  DrawBox(author);
  SetFillStyle(machine::kWideDotFill, screen::colours.ColorMap[11]);
  // The flood stops only at the border colour, so the box must already be outlined in BrightColor.
  // Both seeds lie in the top face: with author.top at 368 they are at y 340 and 365.
  FillAt(author.left + 80, author.top - author.depth + 12, screen::BrightColor);
  FillAt(author.left + 50, author.top - 3, screen::BrightColor);
  SetFillStyle(machine::kWideDotFill, screen::colours.ShadeColor);
  // The three rows where the name box's bottom meets the side face are
  // cleared before the side face is filled.
  View(author.right + 1, name.bottom - 1, author.right + 28, name.bottom + 1, true);
  machine::ClearViewPort();
  SetViewPort(0, 0, mx, my, false);
  FillAt(author.right + 8, author.top + 2, screen::BrightColor);

  SetColor(screen::colours.TitleAuthorColor);
  SetTextStyle(machine::kDefaultFont, machine::kHorizDir, 1);
  TextAt(author.left + 34, author.top + 18, TitleAuthorLine);
  machine::Circle(Wrap16(author.left + 37), Wrap16(author.top + 23), 8);

  // The institution column, drawn in a viewport whose corner is the top
  // face's far end.
  View(column.left, column.top - column.depth, column.right + column.depth, column.bottom, false);
  // The name box begins 3 columns inside the column's front, so its overlapping part is wiped here
  // and the column stands before it.
  machine::ClearViewPort();
  SetFillStyle(machine::kCloseDotFill, screen::AccentColor);
  SetColor(screen::AccentColor);
  // The same box counted from the viewport's corner: at 639 by 479 that corner is (1, 100), so the
  // front becomes (0, 20)-(30, 349), and 100 + 349 gives the bottom 449 again.
  const TitleBox in_view{0, column.depth, Wrap16(column.right - column.left),
                         Wrap16(column.bottom - column.top + column.depth), column.depth};
  DrawBox(in_view);
  SetFillStyle(machine::kSolidFill, screen::colours.ShadeColor);
  FillAt(in_view.right + 5, in_view.top + 5, screen::AccentColor);
  SetColor(screen::BrightColor);
  SetTextStyle(machine::kDefaultFont, machine::kVertDir, 2);
  const std::int16_t column_x = machine::GetMaxX() >= 700 ? 30 : 23;
  TextAt(column_x, in_view.top + 10, TitleInstitutionLine);

  SetViewPort(0, 0, mx, my, false);
  SetFillStyle(machine::kWideDotFill, screen::MarkerColor);
  SetColor(screen::AccentColor);
  DrawBox(t.right);

  // The name inside the name box.
  SetViewPort(name.left, name.top, name.right, name.bottom, true);
  SetColor(screen::colours.ColorMap[10]);
  SetTextStyle(machine::kDefaultFont, machine::kHorizDir, 3);
  OutTextXY(45, 15, kNameLine);
  SetTextStyle(machine::kDefaultFont, machine::kHorizDir, 2);
  OutTextXY(45, 55, kSubtitleLine);
  SetTextStyle(machine::kDefaultFont, machine::kHorizDir, 1);
  OutTextXY(45, 85, kVersionLine);

  SetViewPort(0, 0, mx, my, false);
  SetColor(screen::BrightColor);
  SetTextStyle(machine::kDefaultFont, machine::kHorizDir, 1);
  TextAt(t.right.left + 20, t.right.bottom - 55, TitleTelephoneLine);

  SparkleAnimation(50, 1, Wrap16(mx - 150), Wrap16(column.top - 30));

  SetViewPort(0, 0, mx, my, true);
  SetTextStyle(machine::kDefaultFont, machine::kHorizDir, 1);
  machine::SetWriteMode(machine::kCopyPut);
  machine::ClearViewPort();
}

// Each cycle grows a new sparkle and shrinks away the one drawn four cycles
// before; the four drawn at the start serve as the first ones to go.
void SparkleAnimation(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  SetViewPort(x1, y1, x2, y2, false);
  machine::Randomize();
  machine::SetWriteMode(machine::kXorPut);
  const auto width = Wrap16(x2 - x1);
  const auto height = Wrap16(y2 - y1);

  std::array<machine::PointType, 4> shown{};
  for (auto& sparkle : shown) {
    sparkle = RandomPoint(width, height);
    for (std::int16_t i = 1; i <= kSparkleSquares; ++i) SparkleSquare(sparkle, i);
  }

  // The array serves as a ring: the first cycle removes slot 0 and stores its new sparkle there,
  // and the fifth comes back to slot 0 and removes that one.
  std::size_t oldest = 0;
  for (;;) {
    SetViewPort(x1, y1, x2, y2, false);
    const machine::PointType fresh = RandomPoint(width, height);
    for (std::int16_t i = 1; i <= kSparkleSquares; ++i) {
      SparkleSquare(fresh, i);
      machine::Delay(kGrowDelayMs);
    }
    // Outermost square first, so the sparkle shrinks; each must be redrawn at the same place and
    // in the same colour for XOR to cancel it.
    for (std::int16_t i = kSparkleSquares; i >= 1; --i) {
      machine::Delay(kShrinkDelayMs);
      SparkleSquare(shown[oldest], i);
    }
    shown[oldest] = fresh;
    oldest = (oldest + 1) % shown.size();

    // Input is looked at once per cycle, after delays of 4 * 10 + 4 * 50 = 240 ms, so a key or
    // click may wait that long; the poll precedes the test of the buttons.
    screen::MousePoll();
    // Counting goes on from the value already in run; from 0 the sixteenth cycle makes it 16,
    // which exceeds kLastCycle and ends the loop.
    ++run.TitleCycles;
    if (machine::KeyPressed() || screen::mouse.MouseButtons == 1 ||
        screen::mouse.MouseButtons == 2 || run.TitleCycles > kLastCycle) {
      return;
    }
  }
}

}  // namespace shell
