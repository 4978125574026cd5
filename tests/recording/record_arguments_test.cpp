// The words of the script's record commands: a name up to its extension,
// then only the command's own words, each checked; and a probe only of
// elements the recorded chain had.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "program/program_fixture.h"
#include "recording/recording.h"
#include "scratch_dir.h"

namespace {

using program_test::Choose;
using program_test::kLeaveExperiment;
using program_test::Repeat;
using program_test::RunProgram;
using A = menus::MenuAction;

struct Refused {
  const char* line;
  const char* says;  // the message names the word
};

TEST(RecordArguments, WordsAfterTheNameAreTheCommandsOrAnError) {
  const Refused kRefused[] = {
      {"record xt F.png 1e12", "'1e12'"},
      {"record xt F.png abc", "'abc'"},
      {"record xt F.png nan", "'nan'"},
      {"record xt F.png inf", "'inf'"},
      {"record xt F.png -2", "'-2'"},
      {"record xt F.png 0", "'0'"},
      {"record xt F.png 1000,5", "'1000,5'"},
      {"record xt F.png 2 3", "'3'"},
      {"record xt F 1e12", "'1e12'"},  // a name without its extension
      {"record csv a.csv en", "'en'"},
      {"record csv a.csv de de", "'de'"},
      {"record gif a.gif x", "'x'"},
      {"record energy e.png 3", "'3'"},
      {"record probe p.png 3 x", "x"},
      {"record probe p.png 131", "131"},
      {"record probe p.png", "one element number or more"},
      {"record csv", "needs a file name"},
  };
  for (const Refused& r : kRefused) {
    try {
      scripted::QueueScript(std::string(r.line) + "\n");
      ADD_FAILURE() << r.line << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(r.says), std::string::npos)
          << r.line << ": " << e.what();
    }
  }
  scripted::InstallMachine();  // drops what was queued
}

class RecordNames : public scratch::DirTest {};

TEST_F(RecordNames, TheNameEndsAtItsExtension) {
  struct Taken {
    std::string words;  // after "record "
    std::string file;   // written
  };
  const std::string at = dir_.string() + "/";
  const std::vector<Taken> taken = {
      {"xt " + at + "F.png 2", "F.png"},        {"xt " + at + "my xt.png 0,5", "my xt.png"},
      {"xt " + at + "plain 0.5", "plain"},      {"csv " + at + "a b.csv de", "a b.csv"},
      {"csv " + at + "two words", "two words"}, {"probe " + at + "p 1 2.png 3 4", "p 1 2.png"},
      {"gif " + at + "a.GIF", "a.GIF"},
  };
  std::string script = kLeaveExperiment + Choose(A::kPulseFromLeft) +
                       "move 300 300\nwait 50\nrecord start\n" + Repeat("key +\nwait 60\n", 3);
  for (const Taken& t : taken) script += "record " + t.words + "\n";
  const auto result = RunProgram(script);
  ASSERT_TRUE(result.failures.empty()) << result.failures.front();
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    written.push_back(entry.path().filename().string());
  }
  for (const Taken& t : taken) {
    EXPECT_TRUE(std::filesystem::exists(Path(t.file))) << t.words;
  }
  EXPECT_EQ(written.size(), taken.size());
}

// An element the plotted chain never had is the script's fault: the run
// reports it apart from the failures (exit 2), and writes nothing.
TEST_F(RecordNames, ProbeRefusesElementsTheChainNeverHad) {
  struct Probe {
    std::string before;  // what is recorded
    std::string elements;
    std::string says;  // empty: drawn
  };
  const std::string images = Repeat("key +\nwait 60\n", 3);
  const std::string to16 = Choose(A::kChainLength, 16) + "move 300 300\nwait 50\n";
  const std::vector<Probe> probes = {
      {images, "40", "element 40: the recorded chain has 32 elements"},
      {images, "1 32", ""},
      {images, "3 33", "element 33"},
      // After a change to 16 the plot shows the 32 before it; the 16-element
      // chain first.
      {images + to16 + images, "20", ""},
      {to16 + images + Choose(A::kChainLength, 64) + "move 300 300\nwait 50\n" + images, "20",
       "element 20: the recorded chain has 16 elements up to image 3"},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.before.size());
    SCOPED_TRACE(p.elements);
    const auto result = RunProgram(kLeaveExperiment + "record start\n" + p.before +
                                   "record probe " + Path("p.png") + " " + p.elements + "\n");
    EXPECT_TRUE(result.failures.empty());
    if (p.says.empty()) {
      EXPECT_TRUE(result.usage_errors.empty()) << result.usage_errors.front();
      EXPECT_TRUE(std::filesystem::exists(Path("p.png")));
    } else {
      ASSERT_EQ(result.usage_errors.size(), 1u);
      EXPECT_NE(result.usage_errors[0].find(p.says), std::string::npos) << result.usage_errors[0];
      EXPECT_FALSE(std::filesystem::exists(Path("p.png")));
    }
    std::filesystem::remove(Path("p.png"));
  }
}

}  // namespace
