// Graphics start-up: registration of the linked drivers and fonts, the best
// mode the hardware offers, the screen size, and an exit procedure that
// returns the screen to text mode however the program ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/dos/dos.h"

namespace screen {

// What the graphics start-up found and installed.
struct GraphicsStartup {
  std::int16_t GraphDriver = 0;
  std::int16_t GraphMode = 0;
  std::uint16_t DisplayMaxX = 0;  // GetMaxX after start-up (639 on VGA)
  std::uint16_t DisplayMaxY = 0;  // GetMaxY after start-up (479 on VGA)
  machine::ExitProcedure SavedExitProc = nullptr;
};
inline GraphicsStartup startup;

void RegisterDrivers();
void RegisterFonts();
void StartGraphics();
void InitGraphics(std::int16_t driver, std::int16_t mode);
void GraphicsExitProc();
// The screen's part of the program's start-up: drivers and fonts registered,
// the best graphics mode open (a failure ends the program), the mouse driver
// reset and the pointer confined to its range. MouseInstalled tells whether
// there is a mouse; the caller decides what its absence means.
void StartGraphicsAndPointer();
// Reports the failed registration on the terminal and ends with exit code 1.
[[noreturn]] void RegistrationError(std::string_view name);

void ResetGraphicsStartupState();

}  // namespace screen
