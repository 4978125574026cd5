// The mouse driver (INT 33h functions 0, 1, 2, 3, 4, 7 and 8), reached by the
// program only through the pointer layer of the shell.
#pragma once

#include <cstdint>

namespace machine {

// The driver's functions, by the number that goes into ax.
enum class MouseFunction : std::uint16_t {
  kReset = 0,        // pointer hidden (counter -1), centred, range the whole
                     // screen; ax = 0xFFFF, bx = 3 buttons
  kShow = 1,         // counter + 1, at most 0: shown at 0
  kHide = 2,         // counter - 1
  kRead = 3,         // bx buttons (1 left, 2 right, 4 middle), cx x, dx y; a
                     // button pressed since the last read counts as held once,
                     // even if released again, so that a quick click is never
                     // missed
  kSetPosition = 4,  // to cx, dx, confined to the range
  kSetRangeX = 7,    // x from cx to dx
  kSetRangeY = 8,    // y from cx to dx
};
constexpr std::uint16_t FunctionNumber(MouseFunction f) { return static_cast<std::uint16_t>(f); }

struct MouseRegisters {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
};

// Whether a driver is present (the interrupt vector test of the original).
bool MouseDriverInstalled();
// Calls the driver function in r.ax; results come back in r; an unknown
// number does nothing. kRead is a point at which the screen is shown and input
// collected.
void MouseInterrupt(MouseRegisters& r);

// For backends and tests.
void SetMouseInstalled(bool installed);
// The device moved or its buttons changed; x, y in screen pixels. The driver
// confines the position to its range.
void FeedMouse(int x, int y, std::uint16_t buttons);
struct MousePointerState {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t buttons = 0;
  bool visible = false;  // the driver's counter is 0
};
MousePointerState CurrentMousePointer();
void ResetMouseDriverState();

}  // namespace machine
