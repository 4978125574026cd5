// kavent.html: the program in a web page. The page has prepared the
// program's directory and its command line (page.js) before it calls main.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/run_program.h"
#include "backends/web/web_backend.h"
#include "machine/dos/dos.h"

int main(int argc, char** argv) {
  // Emscripten's C library starts with a umask of 0777: saved files would
  // have no permissions and could not be read back after a reload.
  ::umask(022);
  machine::SetCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  machine::InstallBackend(machine::web::PageBackend());
  const int exit_code = app::RunProgramOnVga();
  machine::web::ShowEnded(exit_code);
  return exit_code;
}
