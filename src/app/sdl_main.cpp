// kavent: the program in a real window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "backends/sdl/sdl_backend.h"
#include "machine/dos/dos.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  std::string error;
  if (!platform::sdl::OpenWindow(error)) {
    std::fprintf(stderr, "kavent: %s\n", error.c_str());
    return 1;
  }
  // The backend goes in only after the window is open, and CloseWindow waits until RunProgramOnVga
  // has turned the program's halt or exception into an exit code.
  platform::InstallBackend(platform::sdl::WindowBackend());
  const int exit_code = app::RunProgramOnVga();
  platform::sdl::CloseWindow();
  return exit_code;
}
