// kavent: the program in a real window.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/mouse_driver.h"
#include "platform/sdl/sdl_backend.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  platform::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  std::string error;
  if (!platform::sdl::OpenWindow(error)) {
    std::fprintf(stderr, "kavent: %s\n", error.c_str());
    return 1;
  }
  platform::InstallBackend(platform::sdl::WindowBackend());
  platform::SetDetectedHardware(platform::GraphicsHardware::kVga);
  platform::SetMouseInstalled(true);

  int exit_code = 0;
  try {
    shell::ProgramMain();
  } catch (const platform::HaltRequest& halt) {
    exit_code = halt.exit_code;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kavent: %s\n", failure.what());
    exit_code = 1;
  }
  platform::sdl::CloseWindow();
  std::fflush(stdout);
  return exit_code;
}
