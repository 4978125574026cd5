// The recording's files are written as the configurations are: a
// write-protected file stays, links lead to their file, a folder is not a
// file, and each failure names its path once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/program_fixture.h"
#include "recording/recording.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using program_test::Choose;
using program_test::kLeaveExperiment;
using program_test::Repeat;
using program_test::RunProgram;
using A = menus::MenuAction;

// Ends with a newline, so record commands can be appended directly. The key line is repeated three
// times after "record start", which is where the count of 3 images checked below comes from.
const std::string kImages = kLeaveExperiment + Choose(A::kPulseFromLeft) +
                            "move 300 300\nwait 50\nrecord start\n" + Repeat("key +\nwait 60\n", 3);

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// stat follows a link, so this gives the mode of the file it leads to. The mask drops the file
// type and keeps the permission bits, so the result compares directly with octal such as 0640.
unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Every kind of file, each with a name of its own.
const std::vector<std::pair<std::string, std::string>> kKinds = {{"csv", "a.csv"},
                                                                 {"xt", "a-xt.png"},
                                                                 {"gif", "a.gif"},
                                                                 {"probe", "a-probe.png 3"},
                                                                 {"energy", "a-energie.png"}};

// Cuts the command's arguments off the name: "a-probe.png 3" gives "a-probe.png". Without a space
// find returns npos and substr keeps the whole text.
std::string NameOf(const std::string& words) { return words.substr(0, words.find(' ')); }

class WriteRules : public scratch::DirTest {
 protected:
  // Runs the recording and writes the files; the failures come back.
  std::vector<std::string> Write(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string script = kImages;
    // The commands run in the order given, and the tests match failures to files by that order.
    // The words follow the folder unquoted, so they may carry arguments after the name.
    for (const auto& [kind, words] : files) {
      script += "record " + kind + " " + dir_.string() + "/" + words + "\n";
    }
    const auto result = RunProgram(script);
    EXPECT_TRUE(result.usage_errors.empty());
    return result.failures;
  }
};

TEST_F(WriteRules, AWriteProtectedFileOfEveryKindStays) {
  for (const auto& [kind, words] : kKinds) {
    // The text has to go in before the mode changes, since 0444 would keep an ordinary user from
    // writing it.
    WriteText(dir_ / NameOf(words), "old");
    fs::permissions(dir_ / NameOf(words), fs::perms(0444));
  }
  const std::vector<std::string> failures = Write(kKinds);
  // Stops the test here on a mismatch, because the loop below indexes failures by the position in
  // kKinds.
  ASSERT_EQ(failures.size(), kKinds.size());
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    const fs::path file = dir_ / NameOf(kKinds[i].second);
    EXPECT_NE(failures[i].find("write-protected"), std::string::npos) << failures[i];
    EXPECT_EQ(Occurrences(failures[i], file.string()), 1u) << failures[i];
    EXPECT_EQ(ReadText(file), "old");
    EXPECT_EQ(ModeOf(file), 0444u);
  }
  // The recording is still there to be written elsewhere.
  EXPECT_EQ(recording::RecordedImageCount(), 3u);
  // A refused write must not leave a temporary file beside the old one either.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(WriteRules, AReplacedFileKeepsItsModeAndALinkLeadsToItsFile) {
  fs::create_directory(dir_ / "real");
  WriteText(dir_ / "own.csv", "old");
  // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
  // lost the old mode would show.
  fs::permissions(dir_ / "own.csv", fs::perms(0640));
  WriteText(dir_ / "real/target.gif", "old");
  // A relative target is resolved from the link's own folder, not from the working directory.
  fs::create_symlink("real/target.gif", dir_ / "link.gif");
  WriteText(dir_ / "real/locked.csv", "old");
  fs::permissions(dir_ / "real/locked.csv", fs::perms(0444));
  fs::create_symlink(dir_ / "real/locked.csv", dir_ / "locked-link.csv");
  // The target does not exist yet: the write has to create it in "real" and leave the link a link.
  fs::create_symlink("real/new-xt.png", dir_ / "dangling-xt.png");

  const std::vector<std::string> failures = Write({{"csv", "own.csv"},
                                                   {"gif", "link.gif"},
                                                   {"csv", "locked-link.csv"},
                                                   {"xt", "dangling-xt.png"}});
  ASSERT_EQ(failures.size(), 1u);
  // The message names the link as the script gave it, not the file it leads to.
  EXPECT_NE(failures[0].find("locked-link.csv: write-protected"), std::string::npos) << failures[0];

  EXPECT_NE(ReadText(dir_ / "own.csv"), "old");
  EXPECT_EQ(ModeOf(dir_ / "own.csv"), 0640u);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.gif"));
  // The first six bytes are the GIF signature, enough to tell the new picture from "old".
  EXPECT_EQ(ReadText(dir_ / "real/target.gif").substr(0, 6), "GIF89a");
  EXPECT_EQ(ReadText(dir_ / "real/locked.csv"), "old");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling-xt.png"));
  EXPECT_TRUE(fs::exists(dir_ / "real/new-xt.png"));
}

TEST_F(WriteRules, NamesThatAreNoFileSaySo) {
  fs::create_directory(dir_ / "sub");
  fs::create_directory(dir_ / "locked");
  struct Case {
    std::string kind;
    std::string name;
    std::string says;
  };
  std::vector<Case> cases = {
      {"csv", ".", "a folder, not a file"},
      {"xt", "sub", "a folder, not a file"},
      {"gif", "sub/", "a folder, not a file"},
      {"csv", "missing/a.csv", "No such file or directory"},
  };
  // Root writes into a folder without write permission.
  if (::geteuid() != 0) {
    // 0555 lets the folder be listed and entered, but no file can be created in it.
    fs::permissions(dir_ / "locked", fs::perms(0555));
    cases.push_back({"energy", "locked/e.png", "Permission denied"});
  }
  std::vector<std::pair<std::string, std::string>> files;
  // Keeps the order of the cases, so failures[i] belongs to cases[i] below.
  for (const Case& c : cases) files.emplace_back(c.kind, c.name);
  const std::vector<std::string> failures = Write(files);
  ASSERT_EQ(failures.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Joined as text, as Write does it, so that "sub/" keeps its slash and "." stays as given in
    // the path looked for.
    const std::string path = dir_.string() + "/" + cases[i].name;
    EXPECT_NE(failures[i].find(path + ": " + cases[i].says), std::string::npos) << failures[i];
    EXPECT_EQ(Occurrences(failures[i], path), 1u) << failures[i];
  }
  // Neither a file nor a temporary one may be left in the folders that were refused.
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
  EXPECT_TRUE(fs::is_empty(dir_ / "locked"));
}

}  // namespace
