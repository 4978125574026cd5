/*
 * Lays out the screen's areas as rectangles computed from its size, then frames, clears and writes
 * into them. Work inside an area goes through SelectArea, which moves the viewport so that
 * coordinates count from the area's own corner, while frames are drawn in whole-screen
 * coordinates. InitScreenAreas must therefore run before an area is selected, and again after
 * ResetScreenAreaState.
 */
#include "screen/screen_areas.h"

#include <string>

#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/tones.h"

namespace screen {

namespace {

platform::String80 shown_status;

constexpr auto kContinueText =
    platform::Cp437("             W E I T E R  :    \" + \" - Taste    bzw.    M E N Ü  ");
constexpr auto kMouseHelpText = platform::Cp437(
    " LINKE MAUSTASTE: Beendet Experimente;   RECHTE MAUSTASTE: \"Klammer\" öffnet.  ");
constexpr auto kStopText =
    platform::Cp437("                      S T O P   mit  beliebiger  Taste .");

}  // namespace

void InitStatusTexts() {
  areas.ContinueText = kContinueText.view();
  areas.MouseHelpText = kMouseHelpText.view();
  areas.StopText = kStopText.view();
  InitScreenAreas();
  DrawAreaFrames();
  ShowStatusLine(areas.MouseHelpText);
}

void InitScreenAreas() {
  const auto max_x = platform::WrapU16(platform::GetMaxX());
  const auto max_y = platform::WrapU16(platform::GetMaxY());
  areas.ScreenAreas[MenuBarArea] = {1, 1, platform::WrapU16(max_x - 1), 16};
  areas.ScreenAreas[PlotArea] = {0, 18, max_x, platform::WrapU16(max_y - 18)};
  areas.ScreenAreas[FormArea] = {90, 50, 550, 180};
  areas.ScreenAreas[StatusArea] = {1, platform::WrapU16(max_y - 16), platform::WrapU16(max_x - 1),
                                   platform::WrapU16(max_y - 1)};
}

void SelectArea(ScreenArea k) {
  const AreaRect& a = areas.ScreenAreas[k];
  platform::SetViewPort(platform::Wrap16(a.x1), platform::Wrap16(a.y1), platform::Wrap16(a.x2),
                        platform::Wrap16(a.y2), true);
}

void FrameArea(ScreenArea k) {
  const AreaRect& a = areas.ScreenAreas[k];
  platform::Rectangle(platform::Wrap16(a.x1 - 1), platform::Wrap16(a.y1 - 1),
                      platform::Wrap16(a.x2 + 1), platform::Wrap16(a.y2 + 1));
}

void DrawAreaFrames() {
  // FrameArea uses screen coordinates, so the whole screen becomes the viewport, and it stays so
  // on return.
  platform::SetViewPort(0, 0, platform::GetMaxX(), platform::GetMaxY(), true);
  platform::SetWriteMode(platform::kCopyPut);
  platform::SetColor(colours.AreaFrameColor);
  FrameArea(MenuBarArea);
  FrameArea(StatusArea);
}

void ClearArea(ScreenArea k) {
  SelectArea(k);
  platform::SetWriteMode(platform::kCopyPut);
  platform::SetFillStyle(platform::kSolidFill, colours.BackgroundColor);
  const AreaRect& a = areas.ScreenAreas[k];
  // Bar counts from the area's corner, hence the differences instead of x2 and y2.
  platform::Bar(0, 0, platform::Wrap16(a.x2 - a.x1), platform::Wrap16(a.y2 - a.y1));
  DrawAreaFrames();
}

void ShowStatusLine(std::string_view cp437_text) {
  SelectArea(StatusArea);
  platform::ClearViewPort();
  platform::SetColor(colours.StatusTextColor);
  platform::OutTextXY(1, 4, cp437_text);
  shown_status = cp437_text;
}

void FlushTypeAhead() { platform::FlushKeyBuffer(); }

void DescendingBeep() { PlayTones({{880, 10}, {440, 10}, {220, 10}}); }

std::string_view CurrentStatusText() { return shown_status.view(); }

void ResetScreenAreaState() {
  areas = AreaState{};
  shown_status = platform::String80{};
}

}  // namespace screen
