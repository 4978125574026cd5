// kavent-headless: the program on the scripted machine. Reads a script, runs
// the real start-up and main loop, writes the shots and dumps it asks for.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <sys/stat.h>
#endif

#include "backends/scripted/scripted.h"
#include "shell/program.h"

namespace {

constexpr const char* kUsage =
    "usage: kavent-headless [OPTIONS] SCRIPT [-- PROGRAM-ARGUMENTS...]\n"
    "\n"
    "Runs KAVENT 1 L on a scripted machine: keys, pointer moves and waits come\n"
    "from SCRIPT, screenshots (PNG), state dumps (JSON) and recordings of the\n"
    "images (CSV table, PNG space-time diagram, GIF animation) go where it says.\n"
    "Time is virtual: a run takes as long as the computing, not the waits.\n"
    "\n"
    "options (they override the script's own settings):\n"
    "  --mode vga|ega|herc   the graphics hardware (default vga)\n"
    "  --nomouse             start without a mouse driver\n"
    "  --memory BYTES        the largest free heap block\n"
    "  --seed N              the clock the random generator is seeded from\n"
    "  --dir PATH            the program's current directory\n"
    "  --help                this text\n"
    "\n"
    "Exit status: 0 when the script ran and every expectation held, 1 when an\n"
    "expectation failed or a file could not be written, 2 for a script,\n"
    "directory or command line that cannot be used, 3 when the program\n"
    "crashed. See docs/headless.md.\n";

constexpr int kExitUsage = 2;
constexpr int kExitCrash = 3;

int UsageError(const std::string& message) {
  std::cerr << "kavent-headless: " << message << "\n(try --help)\n";
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
  // Emscripten's C library starts with a umask of 0777, which would give
  // saved files no permissions at all; a shell's usual one instead.
  ::umask(022);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string script_path;
  // The settings the options make, as the script would write them, each
  // with the option that made it.
  struct Override {
    std::string option;
    std::string setting;
  };
  std::vector<Override> overrides;
  std::vector<std::string> program_args;
  bool have_program_args = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string* {
      return i + 1 < args.size() ? &args[++i] : nullptr;
    };
    if (a == "--") {
      program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      have_program_args = true;
      break;
    }
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--nomouse") {
      overrides.push_back({a, "nomouse"});
    } else if (a == "--mode" || a == "--memory" || a == "--seed" || a == "--dir") {
      const std::string* v = value();
      if (v == nullptr) return UsageError(a + " needs a value");
      overrides.push_back({a + " " + *v, a.substr(2) + " " + *v});
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option " + a);
    } else if (script_path.empty()) {
      script_path = a;
    } else {
      return UsageError("one script only (program arguments go after --)");
    }
  }
  if (script_path.empty()) return UsageError("no script given");
  std::error_code ec;
  // A directory opens as an empty stream: it would run as an empty script.
  if (std::filesystem::is_directory(script_path, ec)) {
    return UsageError(script_path + " is a directory, not a script");
  }

  std::ifstream in(script_path, std::ios::binary);
  if (!in) return UsageError("cannot read " + script_path + ": " + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();

  scripted::Options options;
  try {
    options = scripted::LoadScript(text.str(), options);
  } catch (const std::exception& e) {
    std::cerr << "kavent-headless: " << script_path << ": " << e.what() << "\n";
    return kExitUsage;
  }
  // An option's error names the option, not a line of the script.
  std::string dir_from = script_path + ": dir";
  for (const Override& o : overrides) {
    try {
      options = scripted::ApplySetting(o.setting, options);
    } catch (const std::exception& e) {
      return UsageError(o.option + ": " + e.what());
    }
    if (o.setting.starts_with("dir ")) dir_from = "--dir";
  }
  if (have_program_args) options.args = program_args;
  // Relative to where kavent-headless was started, which is the current
  // directory until the machine enters it.
  if (!options.dir.empty() && !std::filesystem::is_directory(options.dir, ec)) {
    const bool exists = std::filesystem::exists(options.dir, ec);
    return UsageError(dir_from + " " + options.dir + ": " +
                      (exists ? "not a directory" : "no such directory"));
  }
  options.grace_ms = 0;

  scripted::RunResult result;
  try {
    scripted::InstallMachine(options);
    result = scripted::Run(shell::ProgramMain);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << "kavent-headless: the program crashed: " << e.what() << "\n";
    return kExitCrash;
  } catch (...) {
    std::fflush(stdout);
    std::cerr << "kavent-headless: the program crashed with an unknown exception\n";
    return kExitCrash;
  }
  std::fflush(stdout);
  for (const std::string& failure : result.failures) {
    std::cerr << script_path << ": " << failure << "\n";
  }
  for (const std::string& error : result.usage_errors) {
    std::cerr << "kavent-headless: " << script_path << ": " << error << "\n";
  }
  if (!result.usage_errors.empty()) return kExitUsage;
  return result.failures.empty() ? 0 : 1;
}
