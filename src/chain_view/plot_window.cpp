#include "chain_view/plot_window.h"

#include <algorithm>

#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"

namespace simulation {

namespace {

// Pulls a pixel coordinate into 16 bits before it is rounded, so points far
// outside the world ranges still give a drawable (clipped) coordinate.
std::int16_t ClampedPixel(platform::Extended pixel) {
  const platform::Extended kLimit = 32766;
  return platform::Round16(std::clamp(pixel, -kLimit, kLimit));
}

}  // namespace

void PlotInit(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              platform::Extended x_min, platform::Extended x_max, platform::Extended y_min,
              platform::Extended y_max, platform::Extended extra1, platform::Extended extra2,
              platform::Extended extra3, platform::Extended extra4, std::string_view text1,
              std::string_view text2, std::int16_t color1, std::int16_t color2, std::int16_t color3,
              std::int16_t color4, std::int16_t fill_color, std::int16_t extra5,
              std::string_view text3, PlotWindow& window) {
  window.X1 = x1;
  window.Y1 = y1;
  window.X2 = x2;
  window.Y2 = y2;
  window.MarginX = 0;
  window.MarginY = 0;
  window.XMin = x_min;
  window.XMax = x_max;
  window.YMin = y_min;
  window.YMax = y_max;
  window.Extra1 = extra1;
  window.Extra2 = extra2;
  window.Extra3 = extra3;
  window.Extra4 = extra4;
  window.Text1 = text1;
  window.Text2 = text2;
  window.Color1 = color1;
  window.Color2 = color2;
  window.Color3 = color3;
  window.Color4 = color4;
  window.FillColor = fill_color;
  window.Extra5 = extra5;
  window.Text3 = text3;

  // Pixel spans are whole numbers; only the divisions are real.
  const int width = x2 - x1 - 2 * window.MarginX;
  const int height = y2 - y1 - 2 * window.MarginY;
  window.ScaleX = platform::Extended(width) / (x_max - x_min);
  window.ScaleY = platform::Extended(height) / (y_max - y_min);
  window.OffsetX = -x_min * window.ScaleX + window.MarginX;
  window.OffsetY = y_max * window.ScaleY + window.MarginY;
}

void PlotSetViewPort(bool clip, const PlotWindow& window) {
  platform::SetViewPort(window.X1, window.Y1, window.X2, window.Y2, clip);
}

void PlotClear(const PlotWindow& window) {
  platform::SetViewPort(window.X1, window.Y1, window.X2, window.Y2, true);
  platform::SetWriteMode(platform::kCopyPut);
  platform::SetFillStyle(platform::kSolidFill, platform::WrapU16(window.FillColor));
  platform::Bar(0, 0, platform::Wrap16(window.X2 - window.X1),
                platform::Wrap16(window.Y2 - window.Y1));
}

std::int16_t PlotX(platform::Extended x, const PlotWindow& window) {
  return ClampedPixel(window.OffsetX + x * window.ScaleX);
}

std::int16_t PlotXL(std::int32_t x, const PlotWindow& window) {
  return PlotX(platform::Extended(x), window);
}

std::int16_t PlotY(platform::Extended y, const PlotWindow& window) {
  return ClampedPixel(window.OffsetY - y * window.ScaleY);
}

std::int16_t PlotYL(std::int32_t y, const PlotWindow& window) {
  return PlotY(platform::Extended(y), window);
}

platform::Extended PlotWorldX(std::int16_t screen_column, const PlotWindow& window) {
  const int column = screen_column - window.X1;
  return (platform::Extended(column) - window.OffsetX) / window.ScaleX;
}

void PlotRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   const PlotWindow& window) {
  platform::Rectangle(PlotXL(x1, window), PlotYL(y1, window), PlotXL(x2, window),
                      PlotYL(y2, window));
}

void PlotMoveTo(std::int32_t x, std::int32_t y, const PlotWindow& window) {
  platform::MoveTo(PlotXL(x, window), PlotYL(y, window));
}

}  // namespace simulation
