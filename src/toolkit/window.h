// Windows with save-under: a rectangle drawn over the picture and removed by
// putting back exactly the pixels that lay under it. Nothing below a window is
// ever redrawn. Callers own the records and open and close windows in strict
// nesting order (the one opened last is closed first).
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/dos/text.h"

namespace toolkit {

// The head of every window and menu record. Colours are palette indices
// (0..GetMaxColor); the rectangle is in screen pixels, corners included.
struct WindowRec {
  std::uint16_t TextColor = 0;   // text the owner writes (help line, caption, message)
  std::uint16_t FrameColor = 0;  // the one-pixel frame
  std::uint16_t FillColor = 0;   // the solid background
  std::uint16_t Width = 0;       // always X2 - X1
  std::uint16_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  std::uint16_t ImageSize = 0;  // bytes GetImage needs for the rectangle
  // The last save under this window (or under its menu's title tab) found
  // too little memory.
  bool Failed = false;
  void* SavedImage = nullptr;        // held from a successful SaveUnder to RestoreUnder
  std::uint16_t HighlightColor = 0;  // menus: XOR colour of the highlighted title or item
  std::uint16_t ItemTextColor = 0;   // menus: titles, items and check marks
};

// Shown when a save-under cannot be taken.
inline constexpr auto kMemoryShortText =
    machine::Cp437("   S p e i c h e r p l a t z   nicht  ausreichend   !");

// Viewport on the window's rectangle, clipping on.
void SetWindowView(const WindowRec& w);
void DrawWindowFrame(const WindowRec& w);
void FillWindow(const WindowRec& w);
// Saves the rectangle into a heap block; expects the window's viewport to be
// set. With too little memory (ImageSize not strictly below MaxAvail, or the
// block not obtained) nothing is allocated: the three-tone signal sounds, the
// memory text appears at (100, 100) of the current viewport in the current
// colour, and Failed is set. Does not hide the pointer.
void SaveUnder(WindowRec& w);
// Puts the saved rectangle back and frees it, leaving the pointer visible; on
// a failed or closed window it does nothing.
void RestoreUnder(WindowRec& w);

// 220, 440, 220 Hz, 200 ms each: the memory-shortage signal.
void PlayShortageSignal();

}  // namespace toolkit
