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

inline constexpr int MenuBarArea = 0;
inline constexpr int PlotArea = 1;
inline constexpr int FormArea = 3;
inline constexpr int StatusArea = 4;

// Area 2 is not used; the others are set from the screen size at start-up.
inline constexpr std::array<AreaRect, 5> kUnsetAreas = {{{}, {}, {1, 1, 2, 2}, {}, {}}};

// The areas and the status line's texts, as a start leaves them.
struct AreaState {
  std::array<AreaRect, 5> ScreenAreas = kUnsetAreas;
  platform::String80 ContinueText;
  platform::String80 MouseHelpText;
  platform::String80 StopText;
};
inline AreaState areas;

// Sets the three texts, the areas and their frames, and shows MouseHelpText.
void InitStatusTexts();
void InitScreenAreas();
void SelectArea(int k);  // the area's viewport, clipping on
void FrameArea(int k);   // a rectangle one pixel outside the area
void DrawAreaFrames();
void ClearArea(int k);
// Writes the text into the status line; the viewport stays there.
void ShowStatusLine(std::string_view cp437_text);
// Discards every key waiting, so a held key gives one action per pass.
void FlushTypeAhead();
void DescendingBeep();

// The text the status line shows now (for the state dump).
std::string_view CurrentStatusText();

void ResetScreenAreaState();

}  // namespace screen
