/*
 * Turns two switches and the highest colour number into a full scheme. SetupColours has
 * FillColourSet rewrite every slot, then mirrors most of them if inversion is on, so repeated
 * calls don't flip the colours back. A changed switch takes effect at the next SetupColours.
 */
#include "screen/colours.h"

#include "machine/graphics/graphics.h"

namespace screen {

namespace {

void FillColourSet(std::uint16_t m, bool mono) {
  colours.StatusTextColor = mono ? m : 14;
  colours.AreaFrameColor = mono ? m : 7;
  colours.MenuHighlightColor = mono ? m : 4;
  colours.MenuItemColor = mono ? 0 : 1;
  colours.MenuFillColor = mono ? m : 7;
  colours.MenuFrameColor = mono ? 0 : 15;
  colours.ShadeColor = mono ? 0 : 8;
  colours.TitleAuthorColor = mono ? 0 : 14;
  for (std::uint16_t k = 0; k < 16; ++k) {
    // Monochrome keeps entries 0 and 8 dark and lights the rest: with m = 1, entry 8 gives 0 and
    // entry 7 gives 1.
    colours.ColorMap[k] = !mono ? k : (k == 0 || k == 8) ? 0 : m;
  }
  colours.FormInkColor = mono ? 0 : 1;
  colours.FormEditInkColor = mono ? 0 : 4;
  colours.FormPaperColor = mono ? m : 7;
  colours.BackgroundColor = 0;
  colours.Material1Color = mono ? m : 14;
  colours.Material2Color = mono ? m : 15;
}

}  // namespace

void SetupColours() {
  const std::uint16_t m = machine::GetMaxColor();
  FillColourSet(m, colours.MonoDisplay || m < 15);
  if (colours.InvertColours) {
    // With m = 15, paper 7 becomes 8 and background 0 becomes 15. The material colours are set
    // separately below.
    for (std::uint16_t* slot :
         {&colours.AreaFrameColor, &colours.MenuHighlightColor, &colours.MenuItemColor,
          &colours.MenuFillColor, &colours.MenuFrameColor, &colours.ShadeColor,
          &colours.TitleAuthorColor, &colours.FormInkColor, &colours.FormEditInkColor,
          &colours.FormPaperColor, &colours.BackgroundColor}) {
      *slot = static_cast<std::uint16_t>(m - *slot);
    }
    for (auto& entry : colours.ColorMap) entry = static_cast<std::uint16_t>(m - entry);
    colours.Material1Color = 0;
    // Needs the map already inverted: in the colour set with m = 15 this is 15 - 13 = 2.
    colours.Material2Color = colours.ColorMap[13];
  }
  // Inverted monochrome would make the mask 0.
  if (colours.MenuHighlightColor == 0) colours.MenuHighlightColor = m;
}

// The fresh slots are the colour set of a 16-colour screen, not inverted.
void ResetColourState() { colours = ColourSlots{}; }

}  // namespace screen
