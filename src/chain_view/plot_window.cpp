/*
 * Maps world coordinates to pixels relative to a window's top left corner and draws through that
 * mapping. PlotInit must run first, since the conversions rely on the scales and offsets it
 * derives. PlotMoveTo and PlotRectangle expect the window's viewport to be active already.
 */
#include "chain_view/plot_window.h"

#include <algorithm>

#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"

namespace chain_view {

namespace {

// Pulls a pixel coordinate into 16 bits before it is rounded, so points far
// outside the world ranges still give a drawable (clipped) coordinate.
std::int16_t ClampedPixel(numbers::Extended pixel) {
  const numbers::Extended kLimit = 32766;
  return numbers::Round16(std::clamp(pixel, -kLimit, kLimit));
}

}  // namespace

void PlotInit(const PlotWindowDef& def, PlotWindow& window) {
  window.X1 = def.X1;
  window.Y1 = def.Y1;
  window.X2 = def.X2;
  window.Y2 = def.Y2;
  window.MarginX = 0;
  window.MarginY = 0;
  window.XMin = def.XMin;
  window.XMax = def.XMax;
  window.YMin = def.YMin;
  window.YMax = def.YMax;
  window.FillColor = def.FillColor;

  // Pixel spans are whole numbers; only the divisions are real.
  const int width = def.X2 - def.X1 - 2 * window.MarginX;
  const int height = def.Y2 - def.Y1 - 2 * window.MarginY;
  // Neither world range may be empty, as it is the divisor. 600 pixels over 0 to 100 give 6 pixels
  // per unit.
  window.ScaleX = numbers::Extended(width) / (def.XMax - def.XMin);
  window.ScaleY = numbers::Extended(height) / (def.YMax - def.YMin);
  window.OffsetX = -def.XMin * window.ScaleX + window.MarginX;
  // YMax lands on row 0: with YMax 50, YMin -50 and height 200, ScaleY is 2 and OffsetY 100, so y
  // = 50 gives 0 and y = -50 gives 200.
  window.OffsetY = def.YMax * window.ScaleY + window.MarginY;
}

void PlotSetViewPort(bool clip, const PlotWindow& window) {
  machine::SetViewPort(window.X1, window.Y1, window.X2, window.Y2, clip);
}

// Leaves the clipping viewport and copy mode set, so a caller drawing with XOR must select that
// mode again.
void PlotClear(const PlotWindow& window) {
  machine::SetViewPort(window.X1, window.Y1, window.X2, window.Y2, true);
  machine::SetWriteMode(machine::kCopyPut);
  machine::SetFillStyle(machine::kSolidFill, numbers::WrapU16(window.FillColor));
  machine::Bar(0, 0, numbers::Wrap16(window.X2 - window.X1),
               numbers::Wrap16(window.Y2 - window.Y1));
}

std::int16_t PlotX(numbers::Extended x, const PlotWindow& window) {
  return ClampedPixel(window.OffsetX + x * window.ScaleX);
}

std::int16_t PlotXL(std::int32_t x, const PlotWindow& window) {
  return PlotX(numbers::Extended(x), window);
}

std::int16_t PlotY(numbers::Extended y, const PlotWindow& window) {
  return ClampedPixel(window.OffsetY - y * window.ScaleY);
}

std::int16_t PlotYL(std::int32_t y, const PlotWindow& window) {
  return PlotY(numbers::Extended(y), window);
}

numbers::Extended PlotWorldX(std::int16_t screen_column, const PlotWindow& window) {
  // PlotX results are relative to the window, so X1 comes off first: with X1 20, OffsetX 0 and
  // ScaleX 6, column 50 gives 5. Nothing is clamped here.
  const int column = screen_column - window.X1;
  return (numbers::Extended(column) - window.OffsetX) / window.ScaleX;
}

void PlotRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   const PlotWindow& window) {
  machine::Rectangle(PlotXL(x1, window), PlotYL(y1, window), PlotXL(x2, window),
                     PlotYL(y2, window));
}

void PlotMoveTo(std::int32_t x, std::int32_t y, const PlotWindow& window) {
  machine::MoveTo(PlotXL(x, window), PlotYL(y, window));
}

}  // namespace chain_view
