/*
 * Divides the screen into fixed areas from the current graphics size and draws into them through
 * viewports. The rectangles in the shared area state must be set before an area is selected,
 * framed or cleared. SelectArea leaves its viewport in force, so later drawing counts from that
 * area's corner, while DrawAreaFrames goes back to the whole screen.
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

machine::String80 shown_status;

constexpr auto kContinueText =
    machine::Cp437("             W E I T E R  :    \" + \" - Taste    bzw.    M E N Ü  ");
constexpr auto kMouseHelpText = machine::Cp437(
    " LINKE MAUSTASTE: Beendet Experimente;   RECHTE MAUSTASTE: \"Klammer\" öffnet.  ");
constexpr auto kStopText =
    machine::Cp437("                      S T O P   mit  beliebiger  Taste .");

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
  const auto max_x = numbers::WrapU16(machine::GetMaxX());
  const auto max_y = numbers::WrapU16(machine::GetMaxY());
  // On a 640 by 480 screen the menu bar covers rows 1 to 16 and the status line rows 463 to 478.
  // Their frames take rows 17 and 462, so the plot area between them runs from 18 to 461.
  areas.ScreenAreas[MenuBarArea] = {1, 1, numbers::WrapU16(max_x - 1), 16};
  areas.ScreenAreas[PlotArea] = {0, 18, max_x, numbers::WrapU16(max_y - 18)};
  areas.ScreenAreas[FormArea] = {90, 50, 550, 180};
  areas.ScreenAreas[StatusArea] = {1, numbers::WrapU16(max_y - 16), numbers::WrapU16(max_x - 1),
                                   numbers::WrapU16(max_y - 1)};
}

void SelectArea(ScreenArea k) {
  const AreaRect& a = areas.ScreenAreas[k];
  machine::SetViewPort(numbers::Wrap16(a.x1), numbers::Wrap16(a.y1), numbers::Wrap16(a.x2),
                       numbers::Wrap16(a.y2), true);
}

void FrameArea(ScreenArea k) {
  const AreaRect& a = areas.ScreenAreas[k];
  machine::Rectangle(numbers::Wrap16(a.x1 - 1), numbers::Wrap16(a.y1 - 1),
                     numbers::Wrap16(a.x2 + 1), numbers::Wrap16(a.y2 + 1));
}

void DrawAreaFrames() {
  // The frames lie one pixel outside their areas, so an area's own clipping viewport would cut
  // them off.
  machine::SetViewPort(0, 0, machine::GetMaxX(), machine::GetMaxY(), true);
  machine::SetWriteMode(machine::kCopyPut);
  machine::SetColor(colours.AreaFrameColor);
  FrameArea(MenuBarArea);
  FrameArea(StatusArea);
}

void ClearArea(ScreenArea k) {
  SelectArea(k);
  machine::SetWriteMode(machine::kCopyPut);
  machine::SetFillStyle(machine::kSolidFill, colours.BackgroundColor);
  const AreaRect& a = areas.ScreenAreas[k];
  // Viewport coordinates start at 0, so the far corner is the difference of the area's corners.
  machine::Bar(0, 0, numbers::Wrap16(a.x2 - a.x1), numbers::Wrap16(a.y2 - a.y1));
  // This also leaves the full-screen viewport in force, so drawing into the cleared area needs
  // SelectArea again.
  DrawAreaFrames();
}

void ShowStatusLine(std::string_view cp437_text) {
  SelectArea(StatusArea);
  machine::ClearViewPort();
  machine::SetColor(colours.StatusTextColor);
  machine::OutTextXY(1, 4, cp437_text);
  shown_status = cp437_text;
}

void FlushTypeAhead() { machine::FlushKeyBuffer(); }

void DescendingBeep() { PlayTones({{880, 10}, {440, 10}, {220, 10}}); }

std::string_view CurrentStatusText() { return shown_status.view(); }

void ResetScreenAreaState() {
  areas = AreaState{};
  shown_status = machine::String80{};
}

}  // namespace screen
