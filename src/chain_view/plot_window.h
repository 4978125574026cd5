// A rectangle of the screen with a world coordinate system (y growing
// upwards); conversions clamp to +-32766 and round to nearest, ties to even.
#pragma once

#include <cstdint>

#include "machine/dos/text.h"
#include "numbers/extended.h"

namespace chain_view {

// What a window is made from: its screen rectangle (corners included), the
// world ranges it shows and the colour PlotClear fills it with.
struct PlotWindowDef {
  std::int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  numbers::Extended XMin = 0, XMax = 0, YMin = 0, YMax = 0;
  std::int16_t FillColor = 0;
};

struct PlotWindow {
  std::int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // screen pixels, corners included
  std::int16_t MarginX = 0, MarginY = 0;
  numbers::Extended XMin = 0, XMax = 0, YMin = 0, YMax = 0;
  numbers::Extended ScaleX = 0, ScaleY = 0;    // pixels per world unit
  numbers::Extended OffsetX = 0, OffsetY = 0;  // pixels
  std::int16_t FillColor = 0;
};

// Stores the definition, sets both margins to 0 and computes the scales and
// offsets.
void PlotInit(const PlotWindowDef& def, PlotWindow& window);
void PlotSetViewPort(bool clip, const PlotWindow& window);
void PlotClear(const PlotWindow& window);
std::int16_t PlotX(numbers::Extended x, const PlotWindow& window);  // relative to the window
std::int16_t PlotXL(std::int32_t x, const PlotWindow& window);
std::int16_t PlotY(numbers::Extended y, const PlotWindow& window);
std::int16_t PlotYL(std::int32_t y, const PlotWindow& window);
numbers::Extended PlotWorldX(std::int16_t screen_column,
                             const PlotWindow& window);  // absolute column
void PlotRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   const PlotWindow& window);
void PlotMoveTo(std::int32_t x, std::int32_t y, const PlotWindow& window);

}  // namespace chain_view
