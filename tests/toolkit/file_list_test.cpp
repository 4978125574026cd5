#include "toolkit/file_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "toolkit_fixture.h"

namespace {

using toolkit_test::ChangedOutside;
using toolkit_test::Frame;
using toolkit_test::RunScript;

// Rows of the list at (100, 70): row r answers to y = 70 + 16r - 13 .. 70 + 16r + 1.
std::string Row(int r) { return "150 " + std::to_string(70 + 16 * r - 6); }

std::string Repeat(const std::string& lines, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += lines + "\n";
  return out;
}

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("kavent_file_list");
    dir_ = folder_->path();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    scripted::InstallMachine();  // leaves the directory again
    folder_.reset();
  }

  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  void TouchNumbered(int count) {
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%02d.cfg", i);
      Touch(name);
    }
  }

  void Start() {
    scripted::Options options;
    options.dir = dir_.string();
    toolkit_test::StartScreen(options);
    toolkit_test::DrawBackdrop();
    toolkit_test::BuildFileList(list_);
  }

  std::string Pick(const std::string& script, const std::string& mask = "*.cfg") {
    std::string name = mask;
    const scripted::RunResult r =
        RunScript("wait 20\n" + script, [&] { toolkit::PickFile(name, list_); });
    EXPECT_TRUE(r.returned);
    return name;
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 2; r <= 9; ++r)
      rows.emplace_back(list_.ItemText[static_cast<std::size_t>(r)].view());
    return rows;
  }

  std::optional<test_support::TempFolder> folder_;
  std::filesystem::path dir_;
  toolkit::MenuRec list_;
};

TEST_F(FileListTest, ListsMatchingRegularFilesSortedWithoutRegardToCase) {
  Touch("b.cfg");
  Touch("A.CFG");
  Touch("c.Cfg");
  Touch("notes.txt");
  std::filesystem::create_directory(dir_ / "d.cfg");
  Start();
  const std::vector<std::uint8_t> before = Frame();
  const std::uint32_t heap = machine::MaxAvail();
  EXPECT_EQ(Pick("key enter"), "A.CFG");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A.CFG", "b.cfg", "c.Cfg", "", "", "", "", ""}));
  EXPECT_FALSE(ChangedOutside(before, Frame(), 1, 463, 638, 478));
  EXPECT_EQ(machine::MaxAvail(), heap);
  EXPECT_EQ(Pick("key down enter"), "b.cfg");
  EXPECT_EQ(Pick("click " + Row(4)), "c.Cfg");
}

TEST_F(FileListTest, NothingChosenGivesTheEmptyName) {
  Touch("a.cfg");
  Start();
  EXPECT_EQ(Pick("key esc"), "");
  EXPECT_EQ(Pick("move 300 150"), "");         // the pointer left the window
  EXPECT_EQ(Pick("click " + Row(5)), "");      // a row without a name
  EXPECT_EQ(Pick("key enter", "*.none"), "");  // nothing matches
}

TEST_F(FileListTest, FewerThanEightNamesDoNotScroll) {
  TouchNumbered(3);
  Start();
  // Row 10 again and again: the list stays, the highlight stops in row 9.
  EXPECT_EQ(Pick(Repeat("move " + Row(10) + "\nwait 20", 4) + "key enter"), "");
  EXPECT_EQ(Rows()[0], "f01.cfg");
  // Row 1 at the first name only redraws, and row 2 is current again.
  EXPECT_EQ(Pick(Repeat("move " + Row(1) + "\nwait 20", 3) + "key enter"), "f01.cfg");
  EXPECT_EQ(Rows()[0], "f01.cfg");
}

TEST_F(FileListTest, MoreThanEightNamesScrollToTheLastAndBack) {
  TouchNumbered(12);
  Start();
  EXPECT_EQ(Pick(Repeat("move " + Row(10) + "\nwait 20", 7) + "key enter"), "f12.cfg");
  EXPECT_EQ(Rows().front(), "f05.cfg");
  EXPECT_EQ(Rows().back(), "f12.cfg");
  // Each call starts at the first name; scrolling up at the top stays there.
  EXPECT_EQ(Pick(Repeat("move " + Row(10) + "\nwait 20", 2) +
                 Repeat("move " + Row(1) + "\nwait 20", 4) + "key enter"),
            "f01.cfg");
}

TEST_F(FileListTest, ArrowKeysScrollOneNameAtATime) {
  TouchNumbered(12);
  Start();
  EXPECT_EQ(Pick(Repeat("key down\nwait 20", 9) + "key enter"), "f10.cfg");
  EXPECT_EQ(Pick(Repeat("key down\nwait 20", 9) + Repeat("key up\nwait 20", 8) + "key enter"),
            "f02.cfg");
}

// A press on "vvv" or "^^^" scrolls and chooses nothing: a tap on the page
// (the finger's arrival, then the press where it lifts) and a click as the
// pointer arrives used to load the name the scroll put under the pointer.
TEST_F(FileListTest, APressOnAScrollRowScrollsAndLoadsNothing) {
  TouchNumbered(12);
  Start();
  const std::string tap_down =
      "move " + Row(10) + "\nwait 100\nmove " + Row(10) + "\ndown left\nwait 80\nup left\nwait 50";
  const std::string click_down = "click " + Row(10) + "\nwait 50";
  for (const std::string& press : {tap_down, click_down}) {
    EXPECT_EQ(Pick(press + "\nkey esc"), "") << press;
    EXPECT_NE(Rows().front(), "f01.cfg") << press;
    // The rows moved, then the highlighted row still loads by Enter.
    EXPECT_EQ(Pick(press + "\nkey enter"), Rows().back()) << press;
  }
  const std::string up = "click " + Row(1) + "\nwait 50";
  EXPECT_EQ(Pick(Repeat(click_down, 3) + up + "\nkey esc"), "");
  EXPECT_EQ(Pick(Repeat(click_down, 3) + up + "\nkey enter"), Rows().front());
  EXPECT_NE(Rows().front(), "f01.cfg");
}

// Far more names than the window's eight rows, and more than a fixed table
// of fifty: every one can be reached.
TEST_F(FileListTest, EveryMatchingNameIsListed) {
  TouchNumbered(60);
  Start();
  EXPECT_EQ(Pick(Repeat("key down\nwait 20", 70) + "key enter"), "f60.cfg");
}

TEST_F(FileListTest, LongNamesAreShownCutAndReturnedWhole) {
  Touch("a_rather_long_configuration.cfg");
  Start();
  EXPECT_EQ(Pick("key enter"), "a_rather_long_configuration.cfg");
  EXPECT_EQ(Rows()[0], "a_rather_long_");
}

TEST_F(FileListTest, WithoutMemoryTheListReturnsTheEmptyNameAfterItsPause) {
  Touch("a.cfg");
  Start();
  machine::SetHeapLimit(list_.ImageSize);
  const std::uint64_t start = scripted::VirtualTimeUs();
  EXPECT_EQ(Pick("wait 10000"), "");
  EXPECT_GE(scripted::VirtualTimeUs() - start, 2600000u);
  EXPECT_EQ(machine::MaxAvail(), list_.ImageSize);
}

// A pointer that jumps from a middle row straight into the scroll row leaves
// the list exactly as one that went there row by row: one highlight, in row 9.
TEST_F(FileListTest, JumpingIntoAScrollRowLeavesOneHighlight) {
  TouchNumbered(12);
  Start();
  const std::string dir = KAVENT_BINARY_DIR;
  Pick("move " + Row(5) + "\nwait 20\nmove " + Row(10) + "\nwait 40\nshot " + dir +
       "/file_list_jump.png\nkey esc");
  Pick("move " + Row(9) + "\nwait 20\nmove " + Row(10) + "\nwait 40\nshot " + dir +
       "/file_list_step.png\nkey esc");
  Pick("move " + Row(3) + "\nwait 20\nmove " + Row(1) + "\nwait 40\nshot " + dir +
       "/file_list_jump_up.png\nkey esc");
  Pick("move " + Row(2) + "\nwait 20\nmove " + Row(1) + "\nwait 40\nshot " + dir +
       "/file_list_step_up.png\nkey esc");
  const auto jump = golden::ReadPng(dir + "/file_list_jump.png");
  const auto step = golden::ReadPng(dir + "/file_list_step.png");
  const auto jump_up = golden::ReadPng(dir + "/file_list_jump_up.png");
  const auto step_up = golden::ReadPng(dir + "/file_list_step_up.png");
  ASSERT_TRUE(jump && step && jump_up && step_up);
  EXPECT_TRUE(jump->rgb == step->rgb);
  EXPECT_TRUE(jump_up->rgb == step_up->rgb);
}

}  // namespace
