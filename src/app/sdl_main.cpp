// kavent: the program in a real window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "backends/sdl/sdl_backend.h"
#include "machine/dos/dos.h"

namespace {

// Only describes the options: main itself looks at nothing but -h and --help and hands the whole
// argument list on through SetCommandLine. A change to an option's behaviour has to be repeated in
// this text by hand.
constexpr const char* kUsage =
    "usage: kavent [/0] [/i|/I] [FILE.cfg...] [WORD...]\n"
    "\n"
    "KAVENT 1 L: longitudinal waves and heat conduction on a chain of coupled\n"
    "elements, in a window (the program's texts are German).\n"
    "\n"
    "  /0          no title screen\n"
    "  /i, /I      inverted colours; with nothing else, after the title screen\n"
    "  FILE.cfg    every argument containing \".cfg\" (in lower case) is a\n"
    "              configuration file, loaded at the start and run as it was\n"
    "              saved, its formula included; with several, the last one wins\n"
    "  WORD        other words, up to eight, appear on an opening text screen\n"
    "  -h, --help  this text\n"
    "\n"
    "Files: configurations (.cfg) are loaded from and saved to the current\n"
    "directory; screenshots (Print Screen) and recordings (F12) are written\n"
    "there too.\n"
    "\n"
    "Environment:\n"
    "  DISPLAY, WAYLAND_DISPLAY  the graphical screen the window opens on\n"
    "  SDL_VIDEODRIVER           SDL's video driver (x11, wayland, kmsdrm; dummy\n"
    "                            or offscreen only when named here)\n"
    "  SDL_AUDIODRIVER           SDL's sound driver (dummy: silent)\n"
    "  SDL_RENDER_DRIVER         SDL's renderer (software unless named here)\n"
    "\n"
    "Without a graphical screen, kavent-headless runs the same program on a\n"
    "scripted machine. See man kavent and man kavent-headless.\n";

// Follows the error from OpenWindow on stderr. Each line carries its own prefix because the format
// string in main puts one only before the error itself.
constexpr const char* kNeedsScreen =
    "kavent: the window needs a graphical screen (a desktop session); without\n"
    "kavent: one, kavent-headless runs the same program from a script of keys and\n"
    "kavent: waits and writes screenshots (see man kavent-headless)\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The whole list is searched before a window is opened, so help wins in any position ("kavent
  // a.cfg -h") and needs no graphical screen.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  machine::SetCommandLine(args);
  std::string error;
  // On failure no backend has been installed yet and the program has not started, so returning 1
  // leaves nothing to close.
  if (!machine::sdl::OpenWindow(error)) {
    std::fprintf(stderr, "kavent: %s\n%s", error.c_str(), kNeedsScreen);
    return 1;
  }
  // The backend goes in after the window exists and before the program runs, which does its
  // drawing and waiting through it.
  machine::InstallBackend(machine::sdl::WindowBackend());
  // The code is kept in a variable so that the window can be closed before main returns it.
  const int exit_code = app::RunProgramOnVga();
  machine::sdl::CloseWindow();
  return exit_code;
}
