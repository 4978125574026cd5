/*
 * Fills the program's colour slots from the display's highest colour number m and the two flags
 * MonoDisplay and InvertColours. The flags must be set before SetupColours runs, since it reads
 * them once and rewrites the slots.
 */
#include "shell/colours.h"

#include "platform/graphics.h"

namespace shell {

void SetupColours() {
  const std::uint16_t m = platform::GetMaxColor();
  if (MonoDisplay || m < 15) {
    StatusTextColor = m;
    AreaFrameColor = m;
    MenuHighlightColor = m;
    MenuItemColor = 0;
    MenuFillColor = m;
    MenuFrameColor = 0;
    ShadeColor = 0;
    TitleAuthorColor = 0;
    for (std::uint16_t k = 0; k < 16; ++k) ColorMap[k] = (k == 0 || k == 8) ? 0 : m;
    BackgroundColor = 0;
    Material1Color = m;
    Material2Color = m;
  } else {
    StatusTextColor = 14;
    AreaFrameColor = 7;
    MenuHighlightColor = 4;
    MenuItemColor = 1;
    MenuFillColor = 7;
    MenuFrameColor = 15;
    ShadeColor = 8;
    TitleAuthorColor = 14;
    for (std::uint16_t k = 0; k < 16; ++k) ColorMap[k] = k;
    BackgroundColor = 0;
    Material1Color = 14;
    Material2Color = 15;
  }
  if (InvertColours) {
    // Each slot is mirrored within 0 to m: with m = 15 the frame colour 7 becomes 8.
    // StatusTextColor is not in the list and keeps its value.
    for (std::uint16_t* slot : {&AreaFrameColor, &MenuHighlightColor, &MenuItemColor,
                                &MenuFillColor, &MenuFrameColor, &ShadeColor, &TitleAuthorColor,
                                &BackgroundColor}) {
      *slot = static_cast<std::uint16_t>(m - *slot);
    }
    for (auto& entry : ColorMap) entry = static_cast<std::uint16_t>(m - entry);
    Material1Color = 0;
    // Taken after the map was mirrored: with m = 15 in colour, entry 13 is now 2.
    Material2Color = ColorMap[13];
  }
}

// Restores the uninverted colour set without asking the display for its highest colour.
void ResetColourState() {
  InvertColours = false;
  MonoDisplay = false;
  StatusTextColor = 14;
  AreaFrameColor = 7;
  MenuHighlightColor = 4;
  MenuItemColor = 1;
  MenuFillColor = 7;
  MenuFrameColor = 15;
  ShadeColor = 8;
  TitleAuthorColor = 14;
  for (std::uint16_t k = 0; k < 16; ++k) ColorMap[k] = k;
  BackgroundColor = 0;
  Material1Color = 14;
  Material2Color = 15;
}

}  // namespace shell
