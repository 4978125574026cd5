// The mouse driver: INT 33h functions 0, 1, 2, 3, 4, 7 and 8 over the
// position and buttons a backend feeds in.
#include "machine/dos/mouse_driver.h"

#include <algorithm>
#include <utility>

#include "machine/backend.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"

namespace machine {

namespace {

struct MouseDriverState {
  bool installed = false;
  // The driver's cursor counter: shown at 0, hidden below; starts hidden.
  int counter = -1;
  int x = 0;
  int y = 0;
  std::uint16_t buttons = 0;
  // Buttons pressed since function 3 last read them. A press and its
  // release can arrive between two reads (a tap, a quick click); the read
  // that follows reports the button held, the one after that released.
  std::uint16_t unread_presses = 0;
  // The range of functions 7 and 8; until set, the whole screen.
  bool x_range_set = false;
  bool y_range_set = false;
  int min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

MouseDriverState mouse;

int ScreenWidth() { return FrameWidth() > 0 ? FrameWidth() : 640; }
int ScreenHeight() { return FrameHeight() > 0 ? FrameHeight() : 480; }

int MinX() { return mouse.x_range_set ? mouse.min_x : 0; }
int MaxX() { return mouse.x_range_set ? mouse.max_x : ScreenWidth() - 1; }
int MinY() { return mouse.y_range_set ? mouse.min_y : 0; }
int MaxY() { return mouse.y_range_set ? mouse.max_y : ScreenHeight() - 1; }

void Confine() {
  mouse.x = std::clamp(mouse.x, MinX(), MaxX());
  mouse.y = std::clamp(mouse.y, MinY(), MaxY());
}

// The driver's registers hold signed coordinates.
int Signed(std::uint16_t word) { return numbers::Wrap16(word); }

void SetRange(bool& set, int& lo, int& hi, std::uint16_t cx, std::uint16_t dx) {
  lo = Signed(cx);
  hi = Signed(dx);
  if (lo > hi) std::swap(lo, hi);
  set = true;
  Confine();
}

}  // namespace

bool MouseDriverInstalled() { return mouse.installed; }

void MouseInterrupt(MouseRegisters& r) {
  if (!mouse.installed) return;
  switch (static_cast<MouseFunction>(r.ax)) {
    case MouseFunction::kReset:
      mouse.counter = -1;
      mouse.unread_presses = 0;
      mouse.x_range_set = false;
      mouse.y_range_set = false;
      mouse.x = ScreenWidth() / 2;
      mouse.y = ScreenHeight() / 2;
      r.ax = 0xFFFF;
      r.bx = 3;
      break;
    case MouseFunction::kShow:
      if (mouse.counter < 0) ++mouse.counter;
      break;
    case MouseFunction::kHide: --mouse.counter; break;
    case MouseFunction::kRead:
      SyncPoint();
      r.bx = numbers::WrapU16(mouse.buttons | mouse.unread_presses);
      mouse.unread_presses = 0;
      r.cx = numbers::WrapU16(mouse.x);
      r.dx = numbers::WrapU16(mouse.y);
      break;
    case MouseFunction::kSetPosition:
      mouse.x = Signed(r.cx);
      mouse.y = Signed(r.dx);
      Confine();
      CurrentBackend().warp_pointer(mouse.x, mouse.y);
      break;
    case MouseFunction::kSetRangeX:
      SetRange(mouse.x_range_set, mouse.min_x, mouse.max_x, r.cx, r.dx);
      break;
    case MouseFunction::kSetRangeY:
      SetRange(mouse.y_range_set, mouse.min_y, mouse.max_y, r.cx, r.dx);
      break;
    default: break;
  }
}

void SetMouseInstalled(bool installed) { mouse.installed = installed; }

void FeedMouse(int x, int y, std::uint16_t buttons) {
  if (x != mouse.x || y != mouse.y || buttons != mouse.buttons) NoteInput();
  mouse.unread_presses =
      static_cast<std::uint16_t>(mouse.unread_presses | (buttons & ~mouse.buttons));
  mouse.x = x;
  mouse.y = y;
  mouse.buttons = buttons;
  Confine();
}

MousePointerState CurrentMousePointer() {
  MousePointerState state;
  state.x = numbers::Wrap16(mouse.x);
  state.y = numbers::Wrap16(mouse.y);
  state.buttons = mouse.buttons;
  state.visible = mouse.installed && mouse.counter == 0;
  return state;
}

void ResetMouseDriverState() { mouse = MouseDriverState{}; }

}  // namespace machine
