/*
 * Wraps the mouse driver's interrupt and keeps the last known pointer state in mouse. MousePoll
 * refreshes the buttons and position there, while MouseGetPos reads the position alone and sets
 * aside any buttons it sees for the next poll. Showing and hiding go through a flag, and the
 * waiting routines clear leftover input before the program continues.
 */
#include "screen/pointer.h"

#include <algorithm>

#include "machine/dos/keyboard.h"
#include "numbers/numbers.h"
#include "screen/graphics_startup.h"

namespace screen {

using machine::FunctionNumber;
using machine::MouseFunction;

void MouseInit() {
  if (!machine::MouseDriverInstalled()) {
    mouse.MouseInstalled = false;
    return;
  }
  // A reset leaves the pointer hidden, so it is shown explicitly and the flag set to match.
  MouseCall(MouseFunction::kReset);
  MouseCall(MouseFunction::kShow);
  mouse.MouseInstalled = true;
  mouse.MouseVisible = true;
}

// Run after MouseInit, whose reset restores the driver's default range, and after the screen size
// is known. At 639 by 479 the pointer keeps to 1..634 and 1..449.
void SetPointerLimits() {
  MouseCall3(MouseFunction::kSetRangeX, 1, numbers::WrapU16(startup.DisplayMaxX - 5));
  MouseCall3(MouseFunction::kSetRangeY, 1, numbers::WrapU16(startup.DisplayMaxY - 30));
}

// The driver counts hide calls, so two hides would need two shows; testing MouseVisible keeps the
// calls paired.
void MouseShow() {
  if (!mouse.MouseVisible) {
    MouseCall(MouseFunction::kShow);
    mouse.MouseVisible = true;
  }
}

void MouseHide() {
  if (mouse.MouseVisible) {
    MouseCall(MouseFunction::kHide);
    mouse.MouseVisible = false;
  }
}

void MouseCall(MouseFunction function) {
  machine::MouseRegisters regs;
  regs.ax = FunctionNumber(function);
  machine::MouseInterrupt(regs);
}

void MouseRegsCall(machine::MouseRegisters& regs) { machine::MouseInterrupt(regs); }

void MousePoll() {
  mouse.MouseRegs.ax = FunctionNumber(MouseFunction::kRead);
  MouseRegsCall(mouse.MouseRegs);
  // A click that only MouseGetPos saw still counts once: with 1 set aside and 0 read now, this
  // poll gives 1 and the next gives 0.
  mouse.MouseButtons = mouse.MouseRegs.bx | mouse.ButtonsSeenInPassing;
  mouse.ButtonsSeenInPassing = 0;
  mouse.MouseX = mouse.MouseRegs.cx;
  mouse.MouseY = mouse.MouseRegs.dx;
}

bool MouseButtonDown() {
  MousePoll();
  return mouse.MouseButtons != 0;
}

std::int16_t MouseButtonState() {
  MousePoll();
  return numbers::Wrap16(mouse.MouseButtons);
}

// Uses its own registers, so the position and buttons of the last poll stay unchanged.
void MouseGetPos(std::int16_t& x, std::int16_t& y) {
  machine::MouseRegisters regs;
  regs.ax = FunctionNumber(MouseFunction::kRead);
  machine::MouseInterrupt(regs);
  mouse.ButtonsSeenInPassing |= regs.bx;
  x = numbers::Wrap16(regs.cx);
  y = numbers::Wrap16(regs.dx);
}

void MouseSetPos(std::uint16_t x, std::uint16_t y) {
  MouseCall3(MouseFunction::kSetPosition, x, y);
}

void MouseCall3(MouseFunction function, std::uint16_t c, std::uint16_t d) {
  machine::MouseRegisters regs;
  regs.ax = FunctionNumber(function);
  regs.cx = c;
  regs.dx = d;
  machine::MouseInterrupt(regs);
}

// Loops on the raw button bits, because a set-aside press would say nothing about the buttons now.
void WaitButtonsReleased() {
  machine::MouseRegisters regs;
  do {
    regs.ax = FunctionNumber(MouseFunction::kRead);
    machine::MouseInterrupt(regs);
  } while (regs.bx != 0);
  mouse.ButtonsSeenInPassing = 0;  // that press is over and waited out
}

void FlushKeyboard() {
  while (machine::KeyPressed()) machine::ReadKey();
}

// Flushing comes second, so keys typed while the button was still held are dropped too.
void WaitReleaseAndFlush() {
  WaitButtonsReleased();
  FlushKeyboard();
}

void MovePointerBy(std::int16_t dx, std::int16_t dy) {
  MousePoll();
  // Stops at 0 before the unsigned conversion: 2 - 5 gives 0, where -3 would wrap to 65533.
  const int x = std::max(0, mouse.MouseX + dx);
  const int y = std::max(0, mouse.MouseY + dy);
  MouseSetPos(numbers::WrapU16(x), numbers::WrapU16(y));
}

void ResetPointerState() { mouse = PointerState{}; }

}  // namespace screen
