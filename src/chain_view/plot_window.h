// A rectangle of the screen with a world coordinate system (y growing
// upwards); conversions clamp to +-32766 and round to nearest, ties to even.
#pragma once

#include <cstdint>

#include "machine/dos/text.h"
#include "numbers/extended.h"

namespace simulation {

struct PlotWindow {
  std::int16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // screen pixels, corners included
  std::int16_t MarginX = 0, MarginY = 0;
  platform::Extended XMin = 0, XMax = 0, YMin = 0, YMax = 0;
  platform::Extended ScaleX = 0, ScaleY = 0;    // pixels per world unit
  platform::Extended OffsetX = 0, OffsetY = 0;  // pixels
  platform::Extended Extra1 = 0, Extra2 = 0, Extra3 = 0, Extra4 = 0;
  platform::String255 Text1, Text2;
  std::int16_t Color1 = 0, Color2 = 0, Color3 = 0, Color4 = 0;
  std::int16_t FillColor = 0;
  std::int16_t Extra5 = 0;
  platform::String255 Text3;
};

void PlotInit(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              platform::Extended x_min, platform::Extended x_max, platform::Extended y_min,
              platform::Extended y_max, platform::Extended extra1, platform::Extended extra2,
              platform::Extended extra3, platform::Extended extra4, std::string_view text1,
              std::string_view text2, std::int16_t color1, std::int16_t color2, std::int16_t color3,
              std::int16_t color4, std::int16_t fill_color, std::int16_t extra5,
              std::string_view text3, PlotWindow& window);
void PlotSetViewPort(bool clip, const PlotWindow& window);
void PlotClear(const PlotWindow& window);
std::int16_t PlotX(platform::Extended x, const PlotWindow& window);  // relative to the window
std::int16_t PlotXL(std::int32_t x, const PlotWindow& window);
std::int16_t PlotY(platform::Extended y, const PlotWindow& window);
std::int16_t PlotYL(std::int32_t y, const PlotWindow& window);
platform::Extended PlotWorldX(std::int16_t screen_column,
                              const PlotWindow& window);  // absolute column
void PlotRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   const PlotWindow& window);
void PlotMoveTo(std::int32_t x, std::int32_t y, const PlotWindow& window);

}  // namespace simulation
