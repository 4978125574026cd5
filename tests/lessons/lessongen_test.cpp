// The lesson writer refuses what would not make a lesson, saying where, so a
// mistyped description stops the build instead of shipping a wrong file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lesson_fixture.h"

namespace lessons_test {
namespace {

namespace fs = std::filesystem;

// One bad description and the complaint it must cause. The name becomes part of the test's name,
// so it has to be unique and made of letters and digits.
struct Refusal {
  const char* name;
  const char* file;  // the description's name
  const char* text;  // its lines
  const char* says;  // part of the message
};
// Lets a failure show the row's name; googletest finds it because it is in Refusal's own
// namespace.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class LessonWriter : public LessonRun, public testing::WithParamInterface<Refusal> {};

TEST_P(LessonWriter, RefusesAndSaysWhere) {
  const Refusal& c = GetParam();
  {
    // The inner block closes the file, so its text is on disk before the writer reads it.
    std::ofstream out(dir_ / c.file);
    out << c.text;
  }
  const fs::path out_dir = dir_ / "out";
  // The macros are joined as string literals at compile time. The quotes keep paths with spaces
  // whole, and 2>&1 comes last so that both output streams reach the log.
  const std::string command = KAVENT_EMULATOR " '" KAVENT_BINARY_DIR "/lessongen' '" +
                              out_dir.string() + "' '" + (dir_ / c.file).string() + "' > '" +
                              (dir_ / "log").string() + "' 2>&1";
  // A command that could not start would also give non-zero, so the message is checked as well.
  EXPECT_NE(std::system(command.c_str()), 0);
  std::ifstream log(dir_ / "log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find(c.says), std::string::npos) << text.str();
  EXPECT_FALSE(fs::exists(out_dir / (fs::path(c.file).stem().string() + ".cfg")));
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, LessonWriter,
    testing::Values(
        Refusal{"UnknownCommand", "Neu.txt", "ChainLength 32\nCoupling 2\nPuls 1 14 20 right\n",
                "Neu.txt:3: unknown command \"Puls\""},
        Refusal{"ChainLengthTheMenuHasNot", "Neu.txt", "ChainLength 48\n",
                "Neu.txt:1: the chain has 16, 32 or 64 elements"},
        Refusal{"KindOutOfRange", "Neu.txt", "# a comment\n\nRightBoundaryKind 9\n",
                "Neu.txt:3: expected a whole number from 1 to 8"},
        Refusal{"TrailingWords", "Neu.txt", "StepsPerImage 5 10\n", "Neu.txt:1: too much"},
        Refusal{"FormulaTooLong", "Neu.txt", "Formula 2*y-ya+k*(dr-dl)-0.01*(y-ya)+0*y+0*y\n",
                "Neu.txt:1: a formula has 1 to 30 characters"},
        Refusal{"EigenmodeWithAFreeEnd", "Neu.txt",
                "ChainLength 16\nLeftBoundaryKind 3\nRightBoundaryKind 2\nEigenmode 3 40\n",
                "Neu.txt:4: an eigen-oscillation needs both ends fixed at 0"},
        Refusal{"TrainShorterThanTheChainCarries", "Neu.txt", "Coupling 1\nTrain 5 1 20 10 right\n",
                "Neu.txt:2: the chain cannot carry so short a period"},
        Refusal{"NameTooLongForTheFileList", "Reflexion.txt", "ChainLength 32\n",
                "a lesson's name has 1 to 8 characters"},
        Refusal{"NameWithAnUmlaut", "W\xC3\xA4rme.txt", "ChainLength 32\n",
                "a lesson's name has 1 to 8 characters"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lessons_test
