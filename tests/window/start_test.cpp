// kavent where it cannot open a window, and asked for its usage: it says so
// and ends; it never runs invisibly on a driver without a screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "x_session.h"

namespace window_test {
namespace {

using namespace std::chrono_literals;

// A console where this user may drive the graphics card is a screen SDL
// opens (KMSDRM): there the program rightly runs.
bool MayOpenAGraphicsCard() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (!entry.path().filename().string().starts_with("card")) continue;
    const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

std::string Text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  bool needs_no_screen;  // started without any screen to open
  int status;
  const char* says;   // on its stream
  bool on_stdout;     // else on stderr
  const char* never;  // on either stream
};

class KaventStart : public testing::TestWithParam<StartCase> {};

TEST_P(KaventStart, SaysWhatItNeedsAndEnds) {
  const StartCase& c = GetParam();
  if (c.needs_no_screen && MayOpenAGraphicsCard()) {
    GTEST_SKIP() << "this user may open a graphics card: SDL's KMSDRM is a screen";
  }
  const std::filesystem::path dir =
      std::filesystem::path(KAVENT_BINARY_DIR) / "start_test" / c.name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "runtime");
  // No X11, no Wayland (an empty runtime folder has no compositor's
  // socket), and no driver asked for.
  const std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                        "SDL_AUDIODRIVER=dummy",
                                        "XDG_RUNTIME_DIR=" + (dir / "runtime").string()};
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >out 2>err", KAVENT_PROGRAM};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  Child program(argv, env, dir, dir / "sh.log");
  ASSERT_TRUE(program.started());
  const std::optional<int> status = program.WaitExit(30s);
  ASSERT_TRUE(status.has_value()) << "kavent still runs: invisibly, without a screen";
  const std::string out = Text(dir / "out");
  const std::string err = Text(dir / "err");
  EXPECT_EQ(*status, c.status) << "stdout:\n" << out << "stderr:\n" << err;
  EXPECT_NE((c.on_stdout ? out : err).find(c.says), std::string::npos) << "stdout:\n"
                                                                       << out << "stderr:\n"
                                                                       << err;
  EXPECT_EQ((out + err).find(c.never), std::string::npos) << "stdout:\n"
                                                          << out << "stderr:\n"
                                                          << err;
}

const StartCase kStartCases[] = {
    {"NoScreen", {}, true, 1, "kavent: no graphical screen", false, "usage"},
    {"NoScreenNamesTheScriptedMachine", {"/0"}, true, 1, "kavent-headless", false, "usage"},
    // A word that only looks like a request for help is a word of the
    // opening text: the program starts (and here finds no screen).
    {"HelpWithoutDashes", {"help"}, true, 1, "kavent: no graphical screen", false, "usage"},
    {"Help", {"--help"}, false, 0, "usage: kavent", true, "no graphical screen"},
    {"ShortHelp", {"-h"}, false, 0, "SDL_VIDEODRIVER", true, "no graphical screen"},
    {"HelpAfterOtherWords",
     {"/i", "Physik", "--help"},
     false,
     0,
     ".cfg",
     true,
     "no graphical screen"},
};

INSTANTIATE_TEST_SUITE_P(Kavent, KaventStart, testing::ValuesIn(kStartCases),
                         [](const testing::TestParamInfo<StartCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace window_test
