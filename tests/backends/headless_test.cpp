// kavent-headless as a user runs it: the built program on a script file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "golden.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error
};

class HeadlessTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here keeps the test body from running, so a missing program shows up as
  // one clear message and not as a row of odd exit codes.
  void SetUp() override {
    binary_ = fs::path(KAVENT_BINARY_DIR) / "kavent-headless";
    ASSERT_TRUE(fs::exists(binary_)) << binary_ << " is not built";
    // One directory per test: ctest runs tests in parallel.
    dir_ = fs::path(KAVENT_BINARY_DIR) / "headless_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files of an earlier run go first: a picture or table left over from it could satisfy a test
    // whose program wrote nothing.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path Script(const std::string& name, const std::string& text) const {
    const fs::path path = dir_ / name;
    // The stream is a temporary, destroyed at the end of the statement; that flushes and closes
    // the file before a later Run has the program read it.
    std::ofstream(path) << text;
    return path;
  }
  // Changes into the test's directory first, so script names and the paths inside the scripts are
  // relative to it. The arguments stay unquoted for the shell to split, as in "--nomouse
  // nomouse.txt". If no pipe can be opened, the status stays -1, which matches none of the
  // expected codes.
  Outcome Run(const std::string& arguments) const {
    // Through the build's emulator, if any (qemu-user for ARM64).
    const std::string command = "cd '" + dir_.string() + "' && " KAVENT_EMULATOR " '" +
                                binary_.string() + "' " + arguments + " 2>&1";
    Outcome outcome;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return outcome;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Reads until the program closes its end. Exactly n bytes are appended, since the buffer
    // carries no terminator and the last read is usually short.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      outcome.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // pclose returns a wait status with the exit code packed inside, so the code has to be
    // unpacked; the macro for that is valid only after a normal exit.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }
  // A file that cannot be opened gives an empty string, not an error, so two missing files would
  // compare equal.
  static std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path binary_;
  fs::path dir_;
};

TEST_F(HeadlessTest, SameScriptGivesTheSamePicture) {
  Script("run.txt", "seed 5\nwait 300\nmove 200 200\nwait 100\nshot out/first.png\n");
  // The directory must exist before the run: a shot into a missing one fails with "cannot write",
  // as the exit status test shows.
  fs::create_directories(dir_ / "out");
  const Outcome first = Run("run.txt");
  ASSERT_EQ(first.status, 0) << first.output;
  // Both runs write to the same path. Moving the first picture away means the second run has to
  // produce its own: if it wrote none, the comparison below would meet an empty string and fail.
  fs::rename(dir_ / "out/first.png", dir_ / "a.png");
  const Outcome second = Run("run.txt");
  ASSERT_EQ(second.status, 0) << second.output;
  const std::string a = Bytes(dir_ / "a.png");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, Bytes(dir_ / "out/first.png"));
  const auto image = golden::ReadPng((dir_ / "a.png").string());
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 640);
  EXPECT_EQ(image->height, 480);
}

TEST_F(HeadlessTest, WithoutAMouseTheProgramSaysSoAndEnds) {
  Script("nomouse.txt", "key x\nwait 100\nexpect-exit 0\n");
  const Outcome outcome = Run("--nomouse nomouse.txt");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_NE(outcome.output.find("Maus nicht (richtig) installiert !  -  Muß abbrechen !"),
            std::string::npos)
      << outcome.output;
}

// The codes fall into three groups: 1 when the script ran but an expectation or a file write
// failed, 2 when the options or the script could not be used, 0 otherwise.
TEST_F(HeadlessTest, ExitStatusTellsWhatWentWrong) {
  Script("wrong_code.txt", "wait 10\nexpect-exit 42\n");
  Script("bad.txt", "wait 10\njump 3\n");
  Script("unwritable.txt", "shot no/such/dir/x.png\n");
  Script("fine.txt", "wait 10\n");
  Script("nowhere.txt", "dir no/such/dir\nwait 10\n");
  Script("bad_scale.txt", "wait 10\nrecord xt F.png 1e12\n");
  const std::string recorded =
      "wait 300\nkey Esc\nwait 100\nmove 300 300\nwait 100\nrecord start\n"
      "key +\nwait 100\n";
  Script("probe40.txt", recorded + "record probe p.png 40\n");
  fs::create_directory(dir_ / "lessons");
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  for (const Case& c :
       {Case{"wrong_code.txt", 1, "expected exit code 42"},
        Case{"unwritable.txt", 1, "cannot write"}, Case{"bad.txt", 2, "line 2"},
        Case{"missing.txt", 2, "cannot read"}, Case{"--bogus bad.txt", 2, "unknown option"},
        Case{"lessons", 2, "lessons is a directory"},
        Case{"--dir /nonexistent fine.txt", 2, "--dir /nonexistent: no such directory"},
        Case{"nowhere.txt", 2, "nowhere.txt: dir no/such/dir: no such directory"},
        Case{"bad_scale.txt", 2, "line 2: record xt: the scale must be"},
        Case{"probe40.txt", 2, "line 9: record probe: element 40"}, Case{"fine.txt", 0, ""},
        Case{"--help", 0, "usage"}}) {
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments << ": " << outcome.output;
    EXPECT_NE(outcome.output.find(c.says), std::string::npos)
        << c.arguments << ": " << outcome.output;
  }
}

// A usage error names what is wrong: the option as given, or the script's
// line; never a line of the script for an option, never a missing directory
// for a file.
TEST_F(HeadlessTest, UsageErrorsNameWhatIsWrong) {
  // A valid script, so that in the option cases only the option can be at fault.
  Script("fine.txt", "wait 10\n");
  // Here fine.txt exists but is a file, so the message has to say "not a directory" and not that
  // it is missing.
  Script("file_as_dir.txt", "dir fine.txt\nwait 10\n");
  Script("bad_mode.txt", "wait 10\nmode cga\n");
  struct Case {
    std::string arguments;
    std::string says;
  };
  for (const Case& c : {
           Case{"--mode cga fine.txt", "--mode cga: unknown mode 'cga' (vga, ega or herc)"},
           Case{"--dir fine.txt fine.txt", "--dir fine.txt: not a directory"},
           Case{"file_as_dir.txt", "file_as_dir.txt: dir fine.txt: not a directory"},
           Case{"--memory lots fine.txt", "--memory lots: not a number"},
           Case{"--seed -1 fine.txt", "--seed -1: not a number"},
           Case{"bad_mode.txt", "bad_mode.txt: line 2: unknown mode 'cga'"},
           Case{"missing.txt", "cannot read missing.txt: No such file or directory"},
       }) {
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.arguments << ": " << outcome.output;
    EXPECT_NE(outcome.output.find("kavent-headless: " + c.says), std::string::npos)
        << c.arguments << ": " << outcome.output;
    EXPECT_EQ(outcome.output.find("line 1"), std::string::npos)
        << c.arguments << ": " << outcome.output;
    // No case names a directory that is missing. The message for missing.txt reads "No such file
    // or directory", which this search text does not match.
    EXPECT_EQ(outcome.output.find("no such directory"), std::string::npos)
        << c.arguments << ": " << outcome.output;
  }
}

}  // namespace

namespace {

// The worksheet example of docs/headless.md, as it stands there: a pulse
// from the left reflected at the fixed right end, recorded in a nonstop run.
TEST_F(HeadlessTest, TheWorksheetExampleWritesTableDiagramAndAnimation) {
  // The script is cut out of the document at run time, so an edit of the example there is tested
  // here as well.
  const std::string doc = Bytes(fs::path(KAVENT_SOURCE_DIR) / "docs/headless.md");
  const auto heading = doc.find("### A worksheet: a pulse reflected at a fixed end");
  ASSERT_NE(heading, std::string::npos);
  // The four characters skipped are the opening fence and its line end; the script runs from there
  // to the next fence.
  const auto start = doc.find("```\n", heading) + 4;
  const std::string script = doc.substr(start, doc.find("```\n", start) - start);
  Script("puls.txt", script);
  const Outcome outcome = Run("puls.txt");
  ASSERT_EQ(outcome.status, 0) << outcome.output;

  const auto diagram = golden::ReadPng((dir_ / "puls-xt.png").string());
  ASSERT_TRUE(diagram.has_value());
  EXPECT_GT(diagram->width, 640);
  EXPECT_EQ(Bytes(dir_ / "puls.gif").substr(0, 6), "GIF89a");

  // The numbers show the straight path and the reflection: the pulse reaches
  // the elements one after the other, and comes back from the fixed end
  // turned over, reaching them again in the opposite order.
  std::ifstream csv(dir_ / "puls.csv");
  std::string line;
  std::getline(csv, line);
  // Splits the header at its commas and returns the zero-based place of the element's "px" name,
  // or -1. In a header "a,px1,px2", column(2) would be 2. It reads the shared variable line, which
  // must hold the header at the time of the call.
  const auto column = [&](int element) {
    int index = 0;
    std::size_t pos = 0;
    const std::string name = "px" + std::to_string(element);
    while (pos < line.size()) {
      const auto end = std::min(line.find(',', pos), line.size());
      if (line.substr(pos, end - pos) == name) return index;
      ++index;
      pos = end + 1;
    }
    return -1;
  };
  const std::string header = line;
  std::vector<std::vector<long long>> rows;
  while (std::getline(csv, line)) {
    std::vector<long long> cells;
    std::size_t pos = 0;
    // The last cell moves pos to size + 1, which ends the loop: "10,-3" has size 5, and pos goes
    // 0, 3, 6. An empty cell would make stoll throw, so each one must hold a number.
    while (pos <= line.size()) {
      const auto end = std::min(line.find(',', pos), line.size());
      cells.push_back(std::stoll(line.substr(pos, end - pos)));
      pos = end + 1;
    }
    rows.push_back(cells);
  }
  // The loop above has overwritten line, and column looks names up in it; without this no column
  // would be found.
  line = header;
  ASSERT_GT(rows.size(), 200u);
  // The front has arrived in the first row where the element stands 5 or more pixels to the
  // positive side. A result of -1 means never, and fails the strict comparison in the loop below,
  // which starts from -1.
  const auto arrival = [&](int element) {
    const int c = column(element);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (rows[k][static_cast<std::size_t>(c)] >= 5) return static_cast<int>(k);
    }
    return -1;
  };
  int last = -1;
  for (const int element : {4, 8, 16, 24, 31}) {
    const int at = arrival(element);
    EXPECT_GT(at, last) << "element " << element;
    last = at;
  }
  // deepest_after converts this row to an unsigned index, so a negative one must not get that far.
  ASSERT_GT(last, 0);
  // Finds the lowest value in the window and the first row that has it: the strict comparison
  // keeps the earlier row when values are equal.
  const auto deepest_after = [&](int element, int from) {
    const int c = column(element);
    int at = from;
    // Within 60 images of the front's arrival at the end: later the pulse
    // comes back once more from the left end.
    const std::size_t until = std::min(rows.size(), static_cast<std::size_t>(from) + 60);
    for (std::size_t k = static_cast<std::size_t>(from); k < until; ++k) {
      if (rows[k][static_cast<std::size_t>(c)] <
          rows[static_cast<std::size_t>(at)][static_cast<std::size_t>(c)]) {
        at = static_cast<int>(k);
      }
    }
    return std::make_pair(at, rows[static_cast<std::size_t>(at)][static_cast<std::size_t>(c)]);
  };
  // All four searches start at the same row, the front's arrival at element 31, but each trough
  // must come strictly later than the one before. The elements are therefore listed from right to
  // left.
  int previous = last;
  for (const int element : {28, 24, 20, 16}) {
    const auto [at, px] = deepest_after(element, last);
    EXPECT_LE(px, -40) << "element " << element << ": the reflected pulse is turned over";
    EXPECT_GT(at, previous) << "element " << element << ": it runs back to the left";
    previous = at;
  }
}

}  // namespace
