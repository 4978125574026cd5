// What the interactive mains share: the program started on the installed
// backend as a PC with VGA and a mouse, run until it halts.
#pragma once

#include <cstdio>
#include <exception>

#include "machine/dos/dos.h"
#include "machine/dos/mouse_driver.h"
#include "machine/graphics/graphics.h"
#include "shell/program.h"

namespace app {

// The program's exit code; 1 when it failed with an exception.
inline int RunProgramOnVga() {
  machine::SetDetectedHardware(machine::GraphicsHardware::kVga);
  machine::SetMouseInstalled(true);
  int exit_code = 0;
  try {
    shell::ProgramMain();
  } catch (const machine::HaltRequest& halt) {
    exit_code = halt.exit_code;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kavent: %s\n", failure.what());
    exit_code = 1;
  }
  std::fflush(stdout);
  return exit_code;
}

}  // namespace app
