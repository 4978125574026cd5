#include "screen/colours.h"

#include "machine/graphics/graphics.h"

namespace screen {

namespace {

void FillColourSet(std::uint16_t m, bool mono) {
  StatusTextColor = mono ? m : 14;
  AreaFrameColor = mono ? m : 7;
  MenuHighlightColor = mono ? m : 4;
  MenuItemColor = mono ? 0 : 1;
  MenuFillColor = mono ? m : 7;
  MenuFrameColor = mono ? 0 : 15;
  ShadeColor = mono ? 0 : 8;
  TitleAuthorColor = mono ? 0 : 14;
  for (std::uint16_t k = 0; k < 16; ++k) {
    ColorMap[k] = !mono ? k : (k == 0 || k == 8) ? 0 : m;
  }
  FormInkColor = mono ? 0 : 1;
  FormEditInkColor = mono ? 0 : 4;
  FormPaperColor = mono ? m : 7;
  BackgroundColor = 0;
  Material1Color = mono ? m : 14;
  Material2Color = mono ? m : 15;
}

}  // namespace

void SetupColours() {
  const std::uint16_t m = platform::GetMaxColor();
  FillColourSet(m, MonoDisplay || m < 15);
  if (InvertColours) {
    for (std::uint16_t* slot :
         {&AreaFrameColor, &MenuHighlightColor, &MenuItemColor, &MenuFillColor, &MenuFrameColor,
          &ShadeColor, &TitleAuthorColor, &FormInkColor, &FormEditInkColor, &FormPaperColor,
          &BackgroundColor}) {
      *slot = static_cast<std::uint16_t>(m - *slot);
    }
    for (auto& entry : ColorMap) entry = static_cast<std::uint16_t>(m - entry);
    Material1Color = 0;
    Material2Color = ColorMap[13];
  }
  // Inverted monochrome would make the mask 0.
  if (MenuHighlightColor == 0) MenuHighlightColor = m;
}

void ResetColourState() {
  InvertColours = false;
  MonoDisplay = false;
  FillColourSet(15, false);
}

}  // namespace screen
