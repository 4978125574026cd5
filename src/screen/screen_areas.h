// The screen's fixed areas (menu bar, plot area, formula form, status line),
// the status line and its three texts, and two small services of the same
// unit: discarding type-ahead and a three-tone beep.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/dos/text.h"

namespace screen {

struct AreaRect {
  std::uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The four areas, by the place each has in ScreenAreas.
enum ScreenArea : std::uint8_t {
  MenuBarArea = 0,
  PlotArea = 1,
  // Place 2 holds no area: it keeps the corners a start gives it.
  FormArea = 3,
  StatusArea = 4,
};

// The areas are set from the screen size at start-up.
inline constexpr std::array<AreaRect, 5> kUnsetAreas = {{{}, {}, {1, 1, 2, 2}, {}, {}}};

// The areas and the status line's texts, as a start leaves them.
struct AreaState {
  std::array<AreaRect, 5> ScreenAreas = kUnsetAreas;
  machine::String80 ContinueText;
  machine::String80 MouseHelpText;
  machine::String80 StopText;
};
inline AreaState areas;

// Sets the three texts, the areas and their frames, and shows MouseHelpText.
void InitStatusTexts();
void InitScreenAreas();
void SelectArea(ScreenArea k);  // the area's viewport, clipping on
void FrameArea(ScreenArea k);   // a rectangle one pixel outside the area
void DrawAreaFrames();
void ClearArea(ScreenArea k);
// Writes the text into the status line; the viewport stays there.
void ShowStatusLine(std::string_view cp437_text);
// Discards every key waiting, so a held key gives one action per pass.
void FlushTypeAhead();
void DescendingBeep();

// The text the status line shows now (for the state dump).
std::string_view CurrentStatusText();

void ResetScreenAreaState();

}  // namespace screen
