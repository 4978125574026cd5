// The real window: the program's screen in a resizable SDL window, scaled by
// whole numbers; keyboard, mouse, speaker and clock from SDL. The rest of the
// program sees only the machine::Backend table it fills.
#pragma once

#include <string>

#include "machine/backend.h"

namespace machine::sdl {

// Starts SDL (video required, sound when a device opens) and opens the window
// titled "KAVENT 1 L" at 2x where the display allows, else 1x. False, with the
// reason in error, when there is no display to open it on: also when SDL
// found only a driver without a screen (offscreen, dummy) that
// SDL_VIDEODRIVER did not ask for.
bool OpenWindow(std::string& error);

// The window's backend table; valid between OpenWindow and CloseWindow.
Backend WindowBackend();

// Closes the window and stops SDL; safe to call when OpenWindow failed.
void CloseWindow();

}  // namespace machine::sdl
