/*
 * Checks the DOS-like services of the machine against the real file system and against exact
 * numbers: finding, reading and replacing files, the exit chain, the heap limit, the command line
 * and the random generator. The file tests work with relative names inside a temporary current
 * directory, which the fixture enters and leaves again. The others need just a freshly installed
 * machine. Several of them go through global state (the file keeper, ExitProc, RandSeed), so they
 * set it themselves before they rely on it.
 */
#include "machine/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backends/scripted/scripted.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/text.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs each test inside a fresh temporary directory.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::InstallMachine();
    // Taken before anything can fail: TearDown runs even when the assertion below ends SetUp
    // early, and it needs the way back.
    old_ = fs::current_path();
    folder_.emplace("kavent-dos");
    dir_ = folder_->path();
    ASSERT_FALSE(dir_.empty());
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leave the folder first, so that the process does not stand in a directory that is being
    // removed.
    fs::current_path(old_);
    folder_.reset();
  }
  static void Touch(const std::string& name, const std::string& bytes = "x") {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Contents(const std::string& name) {
    const auto bytes = machine::ReadFileBytes(name, 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }
  static std::vector<std::string> Find(const std::string& mask) {
    std::vector<std::string> names;
    machine::SearchRec rec;
    // DosError is the loop's condition, set anew by FindFirst and FindNext. Any error ends the
    // loop, so the check after it makes sure that the listing ran out and did not break off.
    for (machine::FindFirst(mask, 0x3F, rec); machine::DosError() == 0; machine::FindNext(rec)) {
      names.push_back(rec.name);
    }
    EXPECT_EQ(machine::DosError(), machine::kDosNoMoreFiles);
    return names;
  }

  fs::path old_;
  std::optional<test_support::TempFolder> folder_;
  fs::path dir_;
};

using FindTest = InTempDir;

// Order ignores case first and puts the capital first on a tie: B.cfg, b.cfg, then Ba.cfg. The
// mask must cover the whole name, so *.cfg leaves out a.cfg.bak and *.cf finds nothing.
TEST_F(FindTest, MaskIgnoresCaseAndNamesComeSorted) {
  for (const char* name :
       {"b.cfg", "A.CFG", "c.Cfg", "notes.txt", "a.cfg.bak", "Ba.cfg", "B.cfg"}) {
    Touch(name);
  }
  // Both names match *.cfg, yet no expected list has them: directories are left out, and so are
  // links to directories.
  fs::create_directory("dir.cfg");
  fs::create_symlink("dir.cfg", "link.cfg");
  struct Case {
    const char* mask;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"*.cfg", {"A.CFG", "B.cfg", "b.cfg", "Ba.cfg", "c.Cfg"}},
      {"?.CFG", {"A.CFG", "B.cfg", "b.cfg", "c.Cfg"}},
      {"*", {"A.CFG", "a.cfg.bak", "B.cfg", "b.cfg", "Ba.cfg", "c.Cfg", "notes.txt"}},
      {"a*", {"A.CFG", "a.cfg.bak"}},
      {"*.bak", {"a.cfg.bak"}},
      {"*.cf", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(c.mask), c.want) << c.mask;
}

TEST_F(FindTest, SizeAndUmlautNames) {
  Touch("M\xC3\xBCll.cfg", std::string(2810, '\v'));  // "Müll.cfg" on disk
  machine::SearchRec rec;
  machine::FindFirst("*.cfg", 0, rec);
  ASSERT_EQ(machine::DosError(), 0);
  // On disk the umlaut is two bytes of UTF-8; the record gives the name in code page 437. Reading
  // by that name below shows that it is turned back on the way to the disk.
  EXPECT_EQ(rec.name, std::string(machine::Cp437("Müll.cfg")));
  EXPECT_EQ(rec.size, 2810u);
  EXPECT_EQ(Contents(rec.name).size(), 2810u);
}

using FileTest = InTempDir;

TEST_F(FileTest, WriteReplacingCreatesAndReplaces) {
  const std::vector<std::uint8_t> first = {11, 11, 11, 0, 255};
  ASSERT_TRUE(machine::WriteFileReplacing("test.cfg", first));
  // The length is given because the text has a zero byte in it, at which a plain literal would
  // end.
  EXPECT_EQ(Contents("test.cfg"), std::string("\v\v\v\0\xFF", 5));
  // Shorter than the first content, so bytes left over from the old file would show.
  const std::vector<std::uint8_t> second = {1, 2};
  ASSERT_TRUE(machine::WriteFileReplacing("test.cfg", second));
  EXPECT_EQ(Contents("test.cfg"), "\x01\x02");
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST_F(FileTest, FailedWriteKeepsTheOldFile) {
  Touch("keep.cfg", "old");
  Touch("plain");
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  // The parent is a file, or does not exist, or the target is a directory.
  EXPECT_FALSE(machine::WriteFileReplacing("plain/x.cfg", bytes));
  EXPECT_FALSE(machine::WriteFileReplacing("missing/x.cfg", bytes));
  fs::create_directory("adir");
  EXPECT_FALSE(machine::WriteFileReplacing("adir", bytes));
  EXPECT_TRUE(fs::is_directory("adir"));
  if (::geteuid() != 0) {  // root writes everywhere
    // Without write permission on the folder no file can be created in it, so the save must fail
    // although keep.cfg itself is writable. The permission is given back at once, since the folder
    // has to be emptied later.
    fs::permissions(".", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(machine::WriteFileReplacing("keep.cfg", bytes));
    fs::permissions(".", fs::perms::owner_write, fs::perm_options::add);
  }
  EXPECT_EQ(Contents("keep.cfg"), "old");
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(FileTest, ReadingWhatIsNotThere) {
  fs::create_directory("sub");
  // Opening a pipe that has no writer normally blocks, so a reader that does not look at the kind
  // of file first would hang here.
  ASSERT_EQ(::mkfifo("fifo.cfg", 0644), 0);
  // Reading it fails with EIO, like a bad sector.
  fs::create_symlink("/proc/self/mem", "mem.cfg");
  for (const char* name : {"nothing.cfg", "sub", "fifo.cfg", "mem.cfg"}) {
    EXPECT_FALSE(machine::ReadFileBytes(name, 100).has_value()) << name;
  }
  Touch("empty.cfg", "");
  // An empty file is a success with no bytes, unlike the missing value for the names above.
  ASSERT_TRUE(machine::ReadFileBytes("empty.cfg", 100).has_value());
  EXPECT_TRUE(machine::ReadFileBytes("empty.cfg", 100)->empty());
}

TEST_F(FileTest, ReadsNoMoreThanAskedFor) {
  Touch("short.cfg", "abc");
  // The size is an upper limit; a shorter file is no error.
  EXPECT_EQ(machine::ReadFileBytes("short.cfg", 10)->size(), 3u);
  // A sparse file of 4 GiB: reading it whole would take seconds and more
  // memory than a test may have.
  { std::ofstream("huge.cfg", std::ios::binary) << "start"; }
  // Growing the file stores nothing: what follows "start" is a hole that reads as zeros, hence the
  // zero byte expected at the sixth place.
  fs::resize_file("huge.cfg", std::uintmax_t{4} << 30);
  const auto bytes = machine::ReadFileBytes("huge.cfg", 2810);
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 2810u);
  EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 6), std::string("start\0", 6));
}

TEST_F(FileTest, AWriteProtectedFileIsNotReplacedEvenByRoot) {
  Touch("keep.cfg", "old");
  // The folder stays writable, so the file's own mode is the one thing that forbids the save. Root
  // is not held back by modes, so for root the refusal must come from a check of the mode.
  fs::permissions("keep.cfg",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(machine::WriteFileReplacing("keep.cfg", std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(Contents("keep.cfg"), "old");
  EXPECT_EQ(fs::status("keep.cfg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
  // A file the user may write is replaced and keeps its mode.
  Touch("open.cfg", "old");
  // Narrower than the mode a new file usually gets, so a replacement that did not copy the mode
  // would be noticed.
  fs::permissions("open.cfg", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(machine::WriteFileReplacing("open.cfg", std::vector<std::uint8_t>{'n'}));
  EXPECT_EQ(Contents("open.cfg"), "n");
  EXPECT_EQ(fs::status("open.cfg").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FileTest, SavingOntoALinkReplacesItsFileAndKeepsTheLink) {
  fs::create_directory("lessons");
  Touch("lessons/wave.cfg", "old");
  struct Case {
    const char* link;
    const char* points_to;
    const char* file;  // the file the write must land in
  };
  const Case cases[] = {
      {"wave.cfg", "lessons/wave.cfg", "lessons/wave.cfg"},
      {"lessons/again.cfg", "wave.cfg", "lessons/wave.cfg"},  // relative to the link's folder
      {"twice.cfg", "wave.cfg", "lessons/wave.cfg"},          // a link to a link
      {"new.cfg", "lessons/new.cfg", "lessons/new.cfg"},      // to a file not there yet
  };
  std::uint8_t value = 1;
  // The cases build on each other: twice.cfg points to the wave.cfg link made by the first. The
  // value grows from 1 to 4, so content left by an earlier case can't pass for a new write.
  for (const Case& c : cases) {
    fs::create_symlink(c.points_to, c.link);
    ASSERT_TRUE(machine::WriteFileReplacing(c.link, std::vector<std::uint8_t>{value})) << c.link;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
    EXPECT_EQ(fs::read_symlink(c.link), c.points_to) << c.link;
    EXPECT_EQ(Contents(c.file), std::string(1, static_cast<char>(value))) << c.link;
    ++value;
  }
  // A link to itself never leads to a file. The save must give up, not follow it forever, and must
  // not put a file in its place.
  fs::create_symlink("loop.cfg", "loop.cfg");
  EXPECT_FALSE(machine::WriteFileReplacing("loop.cfg", std::vector<std::uint8_t>{1}));
  EXPECT_TRUE(fs::is_symlink("loop.cfg"));
}

// The browser's storage as a keeper: asked before each replacing write of
// a file in the directory, its refusal fails the save and leaves nothing.
struct FakeKeeper {
  // Static, because the keeper is given plain functions that have no object. The values outlive a
  // test, so the test resets them at its start.
  static inline std::vector<std::pair<std::string, std::string>> kept;
  static inline bool accept = true;
  static inline int refreshes = 0;
  // Leaves a file behind, so a listing shows whether the refresh came before the search.
  static void Refresh() {
    ++refreshes;
    std::ofstream("late.cfg") << "from another page";
  }
  static bool Keep(const std::string& name, std::span<const std::uint8_t> bytes) {
    // Refused calls are noted too, which lets the test see that the keeper was asked at all.
    kept.emplace_back(name, std::string(bytes.begin(), bytes.end()));
    return accept;
  }
};

TEST_F(FileTest, AKeeperIsAskedFirstAndItsRefusalFailsTheSave) {
  FakeKeeper::kept.clear();
  FakeKeeper::refreshes = 0;
  machine::FileKeeper keeper;
  keeper.refresh = FakeKeeper::Refresh;
  keeper.keep = FakeKeeper::Keep;
  machine::SetFileKeeper(keeper);
  // Written directly, not through the machine, so the keeper is not asked and the list stays
  // empty.
  Touch("keep.cfg", "old");
  const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};

  FakeKeeper::accept = false;
  EXPECT_FALSE(machine::WriteFileReplacing("keep.cfg", bytes));
  EXPECT_FALSE(machine::WriteFileReplacing("fresh.cfg", bytes));
  EXPECT_EQ(Contents("keep.cfg"), "old");
  EXPECT_FALSE(fs::exists("fresh.cfg"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);

  FakeKeeper::accept = true;
  EXPECT_TRUE(machine::WriteFileReplacing("keep.cfg", bytes));
  EXPECT_EQ(Contents("keep.cfg"), "new");
  // A file outside the directory (a recording's scratch file) is not kept.
  fs::create_directory("sub");
  EXPECT_TRUE(machine::WriteFileReplacing("sub/x.cfg", bytes));
  // Two refused saves and one accepted; sub/x.cfg is missing because it lies outside the
  // directory.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"keep.cfg", "new"}, {"fresh.cfg", "new"}, {"keep.cfg", "new"}};
  EXPECT_EQ(FakeKeeper::kept, want);

  // A listing brings in first what others stored.
  EXPECT_EQ(Find("*.cfg"), (std::vector<std::string>{"keep.cfg", "late.cfg"}));
  // Two files were listed with one refresh, so it belongs to the start of a search and not to each
  // step.
  EXPECT_EQ(FakeKeeper::refreshes, 1);
  // An empty keeper takes the fake one out again. The same two files are then found from disk, and
  // the count stays at 1.
  machine::SetFileKeeper({});
  EXPECT_EQ(Find("*.cfg").size(), 2u);
  EXPECT_EQ(FakeKeeper::refreshes, 1);
}

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override { scripted::InstallMachine(); }
};

std::string order;
// Exit procedures are plain functions without arguments, so the link to the next one and the
// record of the order have to be globals.
machine::ExitProcedure saved_first = nullptr;
void SecondProc() { order += "2"; }
void FirstProc() {
  order += "1";
  machine::ExitProc = saved_first;  // continue the chain
}
void LastWordProc() { order += "L"; }

TEST_F(DosTest, HaltRunsTheExitChainNewestFirst) {
  order.clear();
  machine::ExitProc = SecondProc;
  // Save the current procedure, then install the new one: this order builds the chain. FirstProc
  // puts SecondProc back while it runs, so Halt finds it next and the order is "12".
  saved_first = machine::ExitProc;
  machine::ExitProc = FirstProc;
  try {
    // Halt ends the program by throwing once the chain has run; the exit code travels in the
    // exception.
    machine::Halt(7);
    FAIL() << "Halt returned";
  } catch (const machine::HaltRequest& halt) {
    EXPECT_EQ(halt.exit_code, 7);
  }
  EXPECT_EQ(order, "12");
  EXPECT_EQ(machine::ExitProc, nullptr);
  // A procedure that does not put back the one it replaced ends the chain.
  order.clear();
  machine::ExitProc = SecondProc;
  machine::ExitProc = LastWordProc;
  EXPECT_THROW(machine::Halt(0), machine::HaltRequest);
  // SecondProc was overwritten without being saved, so nothing leads to it.
  EXPECT_EQ(order, "L");
}

TEST_F(DosTest, HeapLimitAndLargestBlock) {
  // What is free is the limit less the blocks still out: 1000 - 600 = 400, then 400 - 400 = 0. One
  // byte more than is left gives null and takes nothing.
  machine::SetHeapLimit(1000);
  EXPECT_EQ(machine::MaxAvail(), 1000u);
  EXPECT_EQ(machine::GetMem(1001), nullptr);
  void* a = machine::GetMem(600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(machine::MaxAvail(), 400u);
  EXPECT_EQ(machine::GetMem(401), nullptr);
  void* b = machine::GetMem(400);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(machine::MaxAvail(), 0u);
  // FreeMem is told the size again, the same one that GetMem was asked for.
  machine::FreeMem(a, 600);
  EXPECT_EQ(machine::MaxAvail(), 600u);
  machine::FreeMem(b, 400);
  EXPECT_EQ(machine::MaxAvail(), 1000u);
  // A block still out when the next machine starts stays valid, does not
  // count against the new machine, and can be given back later.
  void* kept = machine::GetMem(700);
  ASSERT_NE(kept, nullptr);
  // Touches the last of the 700 bytes, so the block must really be that large.
  static_cast<char*>(kept)[699] = 1;
  scripted::Options small;
  small.memory = 5000;
  scripted::InstallMachine(small);
  EXPECT_EQ(machine::MaxAvail(), 5000u);
  void* fresh = machine::GetMem(1000);
  ASSERT_NE(fresh, nullptr);
  // Giving back the old block must not add to the new machine's memory: 5000 - 1000 stays 4000,
  // not 4700.
  machine::FreeMem(kept, 700);
  EXPECT_EQ(machine::MaxAvail(), 4000u);
  machine::FreeMem(fresh, 1000);
  EXPECT_EQ(machine::MaxAvail(), 5000u);
  // One left out on purpose: the sanitizer build must not call it a leak.
  ASSERT_NE(machine::GetMem(300), nullptr);
}

TEST_F(DosTest, CommandLine) {
  machine::SetCommandLine({"/0", "a.cfg"});
  // The program's name is number 0 and is not counted. A number past the last argument gives an
  // empty string, not an error.
  EXPECT_EQ(machine::ParamCount(), 2);
  EXPECT_EQ(machine::ParamStr(0), "kavent");
  EXPECT_EQ(machine::ParamStr(2), "a.cfg");
  EXPECT_EQ(machine::ParamStr(3), "");
}

TEST_F(DosTest, RandomStaysInRangeAndRepeatsFromTheSameSeed) {
  machine::RandSeed = 0;
  // Seeds 1, then 134775814: the high halves of seed * 1000.
  EXPECT_EQ(machine::Random(1000), 0);
  // 134775814 * 1000 / 2^32 is about 31.4, cut to 31; for seed 1 the same sum is far below 1 and
  // gives 0.
  EXPECT_EQ(machine::Random(1000), 31);
  EXPECT_EQ(machine::RandSeed, 134775814u);
  machine::RandSeed = 12345;
  std::vector<std::uint16_t> first;
  bool saw_top = false;
  for (int i = 0; i < 2000; ++i) {
    const std::uint16_t r = machine::Random(10);
    ASSERT_LT(r, 10);
    // Staying below 10 is not enough: a generator that never reached 9 would pass the range check.
    saw_top = saw_top || r == 9;
    first.push_back(r);
  }
  EXPECT_TRUE(saw_top);
  // The seed is the generator's whole state, so setting it back must bring all 2000 numbers again.
  machine::RandSeed = 12345;
  for (const std::uint16_t r : first) ASSERT_EQ(machine::Random(10), r);
  // A range of 0 has no valid result; the answer is 0.
  EXPECT_EQ(machine::Random(0), 0);
}

}  // namespace
