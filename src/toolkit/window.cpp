/*
 * Draws a window's fill and frame and keeps the screen beneath: SaveUnder copies the covered
 * pixels to a heap block before drawing, and RestoreUnder puts them back and frees it.
 */
#include "toolkit/window.h"

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "numbers/numbers.h"
#include "screen/pointer.h"
#include "screen/tones.h"

namespace toolkit {

namespace {

using numbers::Wrap16;

}  // namespace

void SetWindowView(const WindowRec& w) {
  machine::SetViewPort(Wrap16(w.X1), Wrap16(w.Y1), Wrap16(w.X2), Wrap16(w.Y2), true);
}

void DrawWindowFrame(const WindowRec& w) {
  SetWindowView(w);
  machine::SetColor(w.FrameColor);
  // Corners are relative to the viewport: X1 = 10 and X2 = 110 put the right edge at 100.
  machine::Rectangle(0, 0, Wrap16(w.X2 - w.X1), Wrap16(w.Y2 - w.Y1));
}

void FillWindow(const WindowRec& w) {
  SetWindowView(w);
  machine::SetFillStyle(machine::kSolidFill, w.FillColor);
  machine::Bar(0, 0, Wrap16(w.Width), Wrap16(w.Y2 - w.Y1));
}

void PlayShortageSignal() { screen::PlayTones({{220, 200}, {440, 200}, {220, 200}}); }

void SaveUnder(WindowRec& w) {
  w.Failed = false;
  w.SavedImage = nullptr;
  // A size of 0 means the rectangle cannot be measured at all: never hand
  // GetImage a block it would overrun.
  if (w.ImageSize != 0 && w.ImageSize < machine::MaxAvail()) {
    w.SavedImage = machine::GetMem(w.ImageSize);
  }
  if (w.SavedImage != nullptr) {
    // Reads from the viewport's origin, so the caller must have called SetWindowView first, as
    // OpenMenu does.
    machine::GetImage(0, 0, Wrap16(w.Width), Wrap16(w.Y2 - w.Y1), w.SavedImage);
    return;
  }
  PlayShortageSignal();
  machine::OutTextXY(100, 100, kMemoryShortText);
  w.Failed = true;
}

void RestoreUnder(WindowRec& w) {
  // Makes a second call, or one after a failed save, do nothing.
  if (w.Failed || w.SavedImage == nullptr) return;
  SetWindowView(w);
  screen::MouseHide();
  machine::PutImage(0, 0, w.SavedImage, machine::kCopyPut);
  // ImageSize must be unchanged since SaveUnder, as it sized the block.
  machine::FreeMem(w.SavedImage, w.ImageSize);
  w.SavedImage = nullptr;
  screen::MouseShow();
}

}  // namespace toolkit
