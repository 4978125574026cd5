// The pointer layer over the mouse driver: detection, show and hide, reading
// position and buttons, placing the pointer, its range and two waits. Every
// other part of the program reaches the mouse only through these.
#pragma once

#include <cstdint>

#include "machine/dos/mouse_driver.h"

namespace screen {

// The pointer layer's view of the mouse and the last key, as a start leaves it.
struct PointerState {
  bool MouseInstalled = false;
  // The program's view of the pointer; one MouseShow undoes any number of
  // MouseHide calls (they do not count, unlike the driver's MouseCall).
  bool MouseVisible = false;
  machine::MouseRegisters MouseRegs;
  std::uint16_t MouseButtons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  // Buttons a position read saw, for the next button read: the driver's read
  // forgets a press released since, and a tap would be lost in between.
  std::uint16_t ButtonsSeenInPassing = 0;
  std::uint16_t MouseX = 0;  // screen pixels
  std::uint16_t MouseY = 0;

  // The last key read by the main loop, the experiment mode or the bell
  // placement (an extended key leaves its scan code here).
  char LastKey = 0;
};
inline PointerState mouse;

// Pixels an arrow key moves the pointer in the main loop.
inline constexpr std::int16_t PointerStepX = 10;
inline constexpr std::int16_t PointerStepY = 10;

void MouseInit();
// x 1..DisplayMaxX - 5, y 1..DisplayMaxY - 30: clear of the status line.
void SetPointerLimits();
void MouseShow();
void MouseHide();
// A bare driver function (kShow, kHide) bypassing MouseVisible; the driver
// counts these, so they must come in balanced pairs.
void MouseCall(machine::MouseFunction function);
void MouseRegsCall(machine::MouseRegisters& regs);
void MousePoll();  // MouseButtons, MouseX, MouseY = the driver's state
bool MouseButtonDown();
std::int16_t MouseButtonState();
void MouseGetPos(std::int16_t& x, std::int16_t& y);  // leaves MouseX/MouseY alone
// Confined by the driver to the range of SetPointerLimits.
void MouseSetPos(std::uint16_t x, std::uint16_t y);
void MouseCall3(machine::MouseFunction function, std::uint16_t c, std::uint16_t d);
void WaitButtonsReleased();
void FlushKeyboard();
// Entering or leaving a modal state: the click or key that ended the last
// one is not seen by the next.
void WaitReleaseAndFlush();

// A keyboard move of the pointer by (dx, dy) from the driver's position; a
// coordinate that would fall below 0 becomes 0.
void MovePointerBy(std::int16_t dx, std::int16_t dy);

void ResetPointerState();

}  // namespace screen
