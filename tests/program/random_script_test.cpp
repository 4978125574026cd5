// Random scripts as a class at the keyboard would give them: keys, pointer
// moves, clicks, waits, and the record commands with every kind of file and
// argument (windows and profile images among them), short recordings
// included. The program must never crash; the only failures a run may
// report are a record file with nothing to show, and the only usage errors
// elements or images the recording never had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "recording/recording.h"

namespace {

constexpr int kLines = 400;

std::string RandomLine(std::mt19937& rng, const std::string& dir) {
  static const char* const kKeys[] = {
      "+",  "+",   "+",   "-", "Esc", "Enter", "Up", "Down",      "Left", "Right", "Space",
      "F1", "F10", "Tab", "1", "2",   "y",     "a",  "Backspace", "Del",  "Home"};
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const std::string file = dir + "/f" + std::to_string(pick(4));
  switch (pick(12)) {
    case 0:
    case 1:
    case 2:
    case 3: return std::string("key ") + kKeys[pick(static_cast<int>(std::size(kKeys)))];
    case 4: return "move " + std::to_string(pick(640)) + " " + std::to_string(pick(480));
    case 5: return "click " + std::to_string(pick(640)) + " " + std::to_string(pick(480));
    case 6:
    case 7: return "wait " + std::to_string(pick(4) == 0 ? pick(1500) : pick(120));
    case 8: return pick(3) == 0 ? "record stop" : "record start";
    default: break;
  }
  // A blank and a number, appended apart: GCC 12 sees a false overlap in
  // " " + std::to_string(n) at -O3.
  const auto number = [](std::string& line, int n) {
    line += ' ';
    line += std::to_string(n);
  };
  switch (pick(6)) {
    case 0: return "record csv " + file + ".csv" + (pick(2) == 0 ? " de" : "");
    case 1: {
      const char* const kScales[] = {"", " 1", " 0,5", " 0.01", " 1000", " 3"};
      std::string line = "record xt " + file + "-xt.png" + kScales[pick(6)];
      // Now and then a window, which may reach beyond what was recorded.
      if (pick(3) == 0) {
        const int from = 1 + pick(40);
        number(line, from);
        number(line, from + pick(40));
      }
      return line;
    }
    case 2: return "record gif " + file + ".gif";
    case 3: {
      std::string line = "record probe " + file + "-probe.png";
      for (int e = pick(3); e >= 0; --e) number(line, 1 + pick(64));
      return line;
    }
    case 4: {
      std::string line = "record profile " + file + "-profil.png";
      for (int j = pick(4); j > 0; --j) number(line, 1 + pick(60));
      return line;
    }
    default: return "record energy " + file + "-energie.png";
  }
}

TEST(RandomScript, NeverCrashesAndRecordsAnyRun) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kavent-random-script-" + std::to_string(::getpid()));
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::mt19937 rng(seed);
    std::string script = "wait 100\n";
    for (int i = 0; i < kLines; ++i) script += RandomLine(rng, dir.string()) + "\n";
    scripted::Options options;
    options.dir = dir.string();  // the menus' files go there too
    const scripted::RunResult result = program_test::RunProgram(script, options);
    EXPECT_TRUE(result.halted || result.script_ended || result.returned);
    for (const std::string& failure : result.failures) {
      EXPECT_TRUE(failure.find("nothing recorded") != std::string::npos ||
                  failure.find("energy is shown for the wave and the formula mode only") !=
                      std::string::npos)
          << failure;
    }
    // And the script's asking for what the recording never had.
    for (const std::string& error : result.usage_errors) {
      EXPECT_TRUE(error.find("record probe: element") != std::string::npos ||
                  error.find("record xt: images") != std::string::npos ||
                  error.find("record profile: image") != std::string::npos)
          << error;
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    recording::ResetRecordingState();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
