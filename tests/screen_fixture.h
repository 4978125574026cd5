// A scripted machine with the screen layer started the way the program's
// start-up starts it (screen::StartGraphicsAndPointer), for the tests of every
// layer above the platform.
#pragma once

#include "backends/scripted/scripted.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/screen_areas.h"

namespace screen_test {

// The screen-level modules back at their start values, then drivers, fonts,
// graphics, mouse and pointer range as start-up leaves them.
inline void StartScreenMachine(const scripted::Options& options = {}) {
  scripted::InstallMachine(options);
  screen::ResetPointerState();
  screen::ResetColourState();
  screen::ResetGraphicsStartupState();
  screen::ResetScreenAreaState();
  screen::StartGraphicsAndPointer();
}

inline void StartScreenMachine(machine::GraphicsHardware hardware) {
  scripted::Options options;
  options.hardware = hardware;
  StartScreenMachine(options);
}

}  // namespace screen_test
