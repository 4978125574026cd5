// The colour scheme: no drawing uses a colour number directly; each takes its
// colour from one of these slots, filled in the colour or the monochrome set
// and optionally inverted (dark on light, for a hard copy).
#pragma once

#include <array>
#include <cstdint>

namespace screen {

// The scheme's switches and its slots, as a start fills them.
struct ColourSlots {
  // The two switches of the scheme (the " Bild " menu and "/i").
  bool InvertColours = false;
  bool MonoDisplay = false;

  std::uint16_t StatusTextColor = 14;  // never inverted
  std::uint16_t AreaFrameColor = 7;
  std::uint16_t MenuHighlightColor = 4;
  std::uint16_t MenuItemColor = 1;
  std::uint16_t MenuFillColor = 7;
  std::uint16_t MenuFrameColor = 15;
  std::uint16_t ShadeColor = 8;
  std::uint16_t TitleAuthorColor = 14;
  std::array<std::uint16_t, 16> ColorMap = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::uint16_t BackgroundColor = 0;
  std::uint16_t Material1Color = 14;
  std::uint16_t Material2Color = 15;

  // The formula form: text and cursor, the edited part, the paper. Entries 1,
  // 4 and 7 of ColorMap in the colour set; in the monochrome set dark ink on
  // light paper, where ColorMap would give light on light.
  std::uint16_t FormInkColor = 1;
  std::uint16_t FormEditInkColor = 4;
  std::uint16_t FormPaperColor = 7;
};
inline ColourSlots colours;

// Entries of ColorMap by the names their users give them: SetupColours fills
// the map as a whole, so these are aliases bound once into it (constexpr), not
// slots of their own, and colours.ColorMap[13] would not say what it is for.
inline constexpr std::uint16_t& CaptionColor = colours.ColorMap[2];
inline constexpr std::uint16_t& MarkerColor = colours.ColorMap[13];
inline constexpr std::uint16_t& AccentColor = colours.ColorMap[14];
inline constexpr std::uint16_t& BrightColor = colours.ColorMap[15];

// Fills every slot for the current MonoDisplay and InvertColours; a display
// with fewer than 16 colours always gets the monochrome set. The highlight
// colour is an XOR mask and never 0, which would draw nothing.
void SetupColours();

void ResetColourState();

}  // namespace screen
