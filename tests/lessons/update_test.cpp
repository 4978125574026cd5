// A class folder made by an earlier version gets the lessons of this one:
// what is missing and what is an unchanged old copy is brought up to date,
// what the class changed is kept with the new version beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lesson_fixture.h"

namespace lessons_test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kOld = fs::path(KAVENT_SOURCE_DIR) / "tests/lessons/data/1.0";

struct Update {
  const char* name;
  const char* lesson;
  enum Found { kMissing, kOldCopy, kChangedOldCopy, kCurrentCopy } found;
  const char* renewed_as;  // where this version's lesson ends up
  bool kept;               // the folder's own file stays as it was
};
void PrintTo(const Update& c, std::ostream* os) { *os << c.name; }

class LessonUpdate : public LessonRun, public testing::WithParamInterface<Update> {
 protected:
  int RunUpdater() {
    const std::string command = "'" KAVENT_SOURCE_DIR "/packaging/update-lessons.sh' '" +
                                kLessonDir.string() + "' '" + dir_.string() +
                                "' '" KAVENT_SOURCE_DIR "/lessons/frueher.sha256'";
    return std::system(command.c_str());
  }
};

TEST_P(LessonUpdate, BringsTheFolderUpToDate) {
  const Update& c = GetParam();
  const fs::path mine = dir_ / (std::string(c.lesson) + ".cfg");
  const std::string current = Bytes(kLessonDir / (std::string(c.lesson) + ".cfg"));
  std::string before;
  switch (c.found) {
    case Update::kMissing: break;
    case Update::kOldCopy: fs::copy_file(kOld / mine.filename(), mine); break;
    case Update::kChangedOldCopy: {
      before = Bytes(kOld / mine.filename());
      before[5] = 2;  // saved with 2 steps per image
      std::ofstream(mine, std::ios::binary) << before;
      break;
    }
    case Update::kCurrentCopy: fs::copy_file(kLessonDir / mine.filename(), mine); break;
  }
  if (c.found != Update::kChangedOldCopy && fs::exists(mine)) before = Bytes(mine);
  ASSERT_NE(current, Bytes(kOld / "Stehend.cfg")) << "the fixture is an older version";

  ASSERT_EQ(RunUpdater(), 0);
  EXPECT_EQ(Bytes(dir_ / c.renewed_as), current);
  if (c.kept) {
    EXPECT_EQ(Bytes(mine), before);
  }
  // Every lesson is there, and a second start changes nothing.
  for (const auto& entry : fs::directory_iterator(kLessonDir)) {
    EXPECT_TRUE(fs::exists(dir_ / entry.path().filename())) << entry.path().filename();
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().string());
  ASSERT_EQ(RunUpdater(), 0);
  std::size_t again = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++again;
  }
  EXPECT_EQ(again, names.size());
  if (c.kept) {
    EXPECT_EQ(Bytes(mine), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LessonUpdate,
    testing::Values(Update{"Missing", "Stehend", Update::kMissing, "Stehend.cfg", false},
                    Update{"UnchangedOldCopy", "Stehend", Update::kOldCopy, "Stehend.cfg", false},
                    Update{"ChangedOldCopy", "Waerme", Update::kChangedOldCopy, "Waerme2.cfg",
                           true},
                    Update{"CurrentCopy", "FestEnde", Update::kCurrentCopy, "FestEnde.cfg", true}),
    [](const testing::TestParamInfo<Update>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lessons_test
