// Every prepared lesson loads the two ways a teacher loads it, the command
// line and the file list, and its first images are the ones looked at when
// the goldens in tests/lessons/golden/ were made.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "golden.h"
#include "lesson_fixture.h"
#include "machine/graphics/graphics.h"

namespace lessons_test {
namespace {

const std::vector<std::string> kLessons = {
    "Anstoss",  "Ausloesg", "Daempfng", "DispKurz", "DispLang", "FestEnde", "FreiEnde",
    "Material", "Stehend",  "Ueberlag", "Unendl",   "Waerme",   "WaermeGl"};

// Three images by "+"; the experiment lesson is pushed instead, as a class
// does it.
std::string FirstImages(const std::string& lesson) {
  if (lesson == "Anstoss") return "move 40 280\nwait 300\n";
  return "key +\nwait 30\nkey +\nwait 30\nkey +\nwait 30\n";
}

void ExpectScreen(const std::string& golden_name) {
  golden::ExpectMatchesGoldenFile(
      scripted::Screenshot(), machine::FrameWidth(), machine::FrameHeight(),
      std::string(KAVENT_SOURCE_DIR) + "/tests/lessons/golden/" + golden_name + ".png",
      std::string(KAVENT_BINARY_DIR) + "/lessons-" + golden_name);
}

// The goldens name every lesson there is: a new description needs its own.
TEST(Lessons, EveryDescriptionIsALessonHere) {
  std::set<std::string> described;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(KAVENT_SOURCE_DIR) / "lessons")) {
    if (entry.path().extension() == ".txt") described.insert(entry.path().stem().string());
  }
  EXPECT_EQ(described, std::set<std::string>(kLessons.begin(), kLessons.end()));
  for (const std::string& lesson : kLessons) {
    EXPECT_EQ(std::filesystem::file_size(kLessonDir / (lesson + ".cfg")), 2810u) << lesson;
  }
}

class LessonLoad : public LessonRun, public testing::WithParamInterface<std::string> {
 protected:
  // All lessons in the program's directory, as the package installs them.
  void ProvideAll() {
    for (const std::string& lesson : kLessons) Provide(lesson);
  }
};

TEST_P(LessonLoad, FromTheCommandLine) {
  const std::string& lesson = GetParam();
  const scripted::RunResult result = Run(StartOf(Load::kCommandLine) + FirstImages(lesson),
                                         OptionsFor(lesson, Load::kCommandLine));
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  EXPECT_FALSE(result.halted);
  ExpectScreen(lesson);
}

// The file list shows the lessons sorted; the lesson's row is reached with
// the arrow keys (those past the eighth scroll the list).
TEST_P(LessonLoad, FromTheFileList) {
  const std::string& lesson = GetParam();
  ProvideAll();
  const auto row = std::find(kLessons.begin(), kLessons.end(), lesson) - kLessons.begin();
  std::string open =
      "wait 100\nkey Esc\nwait 100\nmove 300 300\nwait 100\n"
      "key Esc\nwait 50\nkey Enter\nwait 100\n"
      "key Down\nwait 30\nkey Down\nwait 30\nkey Down\nwait 30\nkey Enter\nwait 300\n";
  for (long k = 0; k < row; ++k) open += "key Down\nwait 30\n";
  const std::string dump = (dir_ / "loaded.json").string();
  scripted::Options options;
  options.dir = dir_.string();
  const scripted::RunResult result =
      Run(open + "key Enter\nwait 300\nmove 300 300\nwait 100\ndump " + dump + "\n" +
              FirstImages(lesson),
          options);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  ExpectScreen(lesson + "-Liste");

  // The list loaded this lesson: the same settings as from the command line.
  std::ifstream in(dump);
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<Dump> direct = Images(lesson, 0);
  for (const char* member : {"ChainLength", "CalcMode", "WaveCoupling1", "DiffusionCoupling1",
                             "MaterialBoundary", "LeftBoundaryKind", "RightBoundaryKind"}) {
    EXPECT_EQ(NumberOf(text.str(), member), NumberOf(direct[0].json, member)) << member;
  }
}

INSTANTIATE_TEST_SUITE_P(Lessons, LessonLoad, testing::ValuesIn(kLessons),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// The file list of a folder with the lessons, as a class sees it first.
TEST_F(LessonRun, TheFileListShowsTheLessons) {
  for (const std::string& lesson : kLessons) Provide(lesson);
  scripted::Options options;
  options.dir = dir_.string();
  const scripted::RunResult result =
      Run("wait 100\nkey Esc\nwait 100\nmove 300 300\nwait 100\n"
          "key Esc\nwait 50\nkey Enter\nwait 100\n"
          "key Down\nwait 30\nkey Down\nwait 30\nkey Down\nwait 30\nkey Enter\nwait 300\n",
          options);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  ExpectScreen("Dateiliste");
}

}  // namespace
}  // namespace lessons_test
