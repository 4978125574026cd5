// The teacher's guide shows the program's own pictures: every script in
// lessons/bilder/ runs again on kavent-headless, and each picture it makes
// must be the one committed in docs/anleitung/ (KAVENT_UPDATE_GOLDEN=1
// writes them anew), so a change that changes a picture shows in review.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "golden.h"
#include "lesson_fixture.h"

namespace lessons_test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KAVENT_SOURCE_DIR;
const fs::path kScripts = kSource / "lessons" / "bilder";
const fs::path kCommitted = kSource / "docs" / "anleitung";

std::set<std::string> PngsIn(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
  }
  return names;
}

// The pictures the guide's text shows.
std::set<std::string> ShownInTheGuide() {
  std::ifstream in(kSource / "docs" / "anleitung.md");
  std::stringstream text;
  text << in.rdbuf();
  const std::string guide = text.str();
  std::set<std::string> names;
  const std::regex picture(R"(\]\(anleitung/([A-Za-z0-9_-]+\.png)\))");
  for (std::sregex_iterator it(guide.begin(), guide.end(), picture), end; it != end; ++it) {
    names.insert((*it)[1].str());
  }
  return names;
}

class Anleitung : public LessonRun {};

TEST_F(Anleitung, ThePicturesAreTheProgramsOwn) {
  for (const auto& entry : fs::directory_iterator(kScripts)) {
    if (entry.path().extension() != ".txt") continue;
    const std::string command =
        "cd '" + dir_.string() +
        "' && " KAVENT_EMULATOR " '" KAVENT_BINARY_DIR "/kavent-headless' --dir '" +
        kLessonDir.string() + "' '" + entry.path().string() + "' > headless.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << entry.path() << ": see " << dir_ / "headless.log";
  }
  const std::set<std::string> made = PngsIn(dir_);
  ASSERT_FALSE(made.empty());
  for (const std::string& name : made) {
    SCOPED_TRACE(name);
    const std::optional<golden::Image> picture = golden::ReadPng((dir_ / name).string());
    ASSERT_TRUE(picture.has_value());
    golden::ExpectMatchesGoldenFile(
        picture->rgb, picture->width, picture->height, (kCommitted / name).string(),
        std::string(KAVENT_BINARY_DIR) + "/anleitung-" + fs::path(name).stem().string());
  }
  // Nothing stale: the guide shows what the scripts make, and only that is
  // committed.
  EXPECT_EQ(ShownInTheGuide(), made);
  EXPECT_EQ(PngsIn(kCommitted), made);
}

}  // namespace
}  // namespace lessons_test
