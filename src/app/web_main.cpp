// kavent.html: the program in a web page. The page has prepared the
// program's directory and its command line (page.js) before it calls main.
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/mouse_driver.h"
#include "platform/web/web_backend.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  // Emscripten's C library starts with a umask of 0777: saved files would
  // have no permissions and could not be read back after a reload.
  ::umask(022);
  platform::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  platform::InstallBackend(platform::web::PageBackend());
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
  std::fflush(stdout);
  platform::web::ShowEnded(exit_code);
  return exit_code;
}
