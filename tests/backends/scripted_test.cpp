/*
 * Runs small programs on a machine whose clock is virtual and whose keys and mouse come from
 * script text, then checks what they saw and when. InstallMachine sets up a fresh machine,
 * QueueScript adds commands, and Run executes a callable until it returns, halts, or the script
 * and its grace time are over. That last way out is what ends the endless polling loops below.
 * Clock, sound log and pointer belong to the current machine and not to the result, so they can
 * still be read after Run.
 */
#include "backends/scripted/scripted.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "golden.h"
#include "machine/backend.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"

namespace {

struct SeenKey {
  char key;
  std::uint64_t at_us;
};

// A program that only polls the keyboard, noting each key and when it came.
std::vector<SeenKey> PollKeysUntilTheEnd(scripted::RunResult& result) {
  std::vector<SeenKey> seen;
  // The loop has no exit of its own; Run ends it when the script is over. The result goes out
  // through the parameter because the return value carries the keys.
  result = scripted::Run([&] {
    for (;;) {
      // Braces evaluate from left to right, so the key is taken first and the time read after it.
      if (machine::KeyPressed()) seen.push_back({machine::ReadKey(), scripted::VirtualTimeUs()});
    }
  });
  return seen;
}

TEST(ScriptedMachineTest, KeysOfOneInstantArriveTogetherAndWaitHoldsBack) {
  scripted::InstallMachine();
  scripted::QueueScript("key a Enter\nkey Up\nwait 100\ntype xä\n");
  std::vector<char> first_batch;
  std::uint64_t first_at = 0, x_at = 0;
  const scripted::RunResult result = scripted::Run([&] {
    // The body can be empty because polling itself moves the virtual clock on; otherwise the
    // script would never come to its next command.
    while (!machine::KeyPressed()) {
    }
    first_at = scripted::VirtualTimeUs();
    // Everything before the wait is in the buffer at this first look.
    while (machine::KeyPressed()) first_batch.push_back(machine::ReadKey());
    while (!machine::KeyPressed()) {
    }
    x_at = scripted::VirtualTimeUs();
    EXPECT_EQ(machine::ReadKey(), 'x');
    // The ä of the script reaches the program as one byte, its code 84 hex in code page 437.
    EXPECT_EQ(machine::ReadKey(), '\x84');
    for (;;) machine::KeyPressed();
  });
  // Enter arrives as a carriage return, and Up as two characters, a zero followed by the scan code
  // 'H', so three key names give four characters.
  EXPECT_EQ(first_batch, (std::vector<char>{'a', '\r', '\0', 'H'}));
  // The wait of 100 ms is 100000 us; the upper bound leaves 1 ms for the polling steps.
  EXPECT_GE(x_at - first_at, 100000u);
  EXPECT_LT(x_at - first_at, 101000u);
  EXPECT_TRUE(result.script_ended);
  EXPECT_FALSE(result.returned);
  // The default grace time of 200 ms runs from the last command.
  EXPECT_GE(scripted::VirtualTimeUs(), x_at + 199000);
  EXPECT_LE(scripted::VirtualTimeUs(), x_at + 201000);
}

// No script is queued, so the grace time counts from the start and alone decides when the run
// ends.
TEST(ScriptedMachineTest, AnIdleProgramStillReachesTheEnd) {
  scripted::Options options;
  options.grace_ms = 1000;
  scripted::InstallMachine(options);
  scripted::RunResult result;
  EXPECT_TRUE(PollKeysUntilTheEnd(result).empty());
  EXPECT_TRUE(result.script_ended);
  EXPECT_GE(scripted::VirtualTimeUs(), 1000000u);
}

TEST(ScriptedMachineTest, DelayTakesVirtualTimeAndInputArrivesDuringIt) {
  scripted::InstallMachine();
  scripted::QueueScript("wait 300\nkey k\n");
  const scripted::RunResult result = scripted::Run([] {
    // The key comes at 300 ms, in the middle of the delay, and has to be waiting in the buffer
    // when the delay is over at 1000 ms.
    machine::Delay(1000);
    EXPECT_GE(scripted::VirtualTimeUs(), 1000000u);
    EXPECT_TRUE(machine::KeyPressed());
    EXPECT_EQ(machine::ReadKey(), 'k');
  });
  EXPECT_TRUE(result.returned);
  // A program that returns ends the run at once, so no grace time is added to the second spent in
  // Delay.
  EXPECT_LT(scripted::VirtualTimeUs(), 1100000u);
}

TEST(ScriptedMachineTest, ClickHoldsTheLeftButtonFor50Ms) {
  scripted::InstallMachine();
  scripted::QueueScript("click 100 120\n");
  std::uint64_t down_at = 0, up_at = 0;
  machine::MouseRegisters seen;
  scripted::Run([&] {
    machine::MouseRegisters r;
    do {
      // ax takes the function number into the call; the buttons come back in bx and the position
      // in cx and dx.
      r.ax = machine::FunctionNumber(machine::MouseFunction::kRead);
      machine::MouseInterrupt(r);
    } while (r.bx == 0);
    down_at = scripted::VirtualTimeUs();
    // The second loop overwrites r, so the state at the moment of the press is kept apart for the
    // checks.
    seen = r;
    do {
      r.ax = machine::FunctionNumber(machine::MouseFunction::kRead);
      machine::MouseInterrupt(r);
    } while (r.bx != 0);
    up_at = scripted::VirtualTimeUs();
  });
  EXPECT_EQ(seen.bx, 1);
  EXPECT_EQ(seen.cx, 100);
  EXPECT_EQ(seen.dx, 120);
  EXPECT_GE(up_at - down_at, 49000u);
  EXPECT_LE(up_at - down_at, 51000u);
}

// A press and its release of one instant (a tap, a presenter's click): the
// next read sees the button held, the one after it released, wherever the
// reads fall.
TEST(ScriptedMachineTest, AClickOfOneInstantIsReadOnceAsHeld) {
  scripted::InstallMachine();
  scripted::QueueScript(
      "move 100 120\nwait 10\ndown left\nup left\nwait 10\ndown right\nup right\n");
  std::vector<std::uint16_t> reads;
  scripted::Run([&] {
    // The reads themselves let the time pass, and there must be enough of them to get beyond both
    // waits of 10 ms.
    for (int i = 0; i < 400; ++i) {
      machine::MouseRegisters r;
      r.ax = 3;
      machine::MouseInterrupt(r);
      // Only changes are noted, so the list gives the order of the button states and does not
      // depend on how many reads each one lasted. Left counts 1 and right 2.
      if (reads.empty() || reads.back() != r.bx) reads.push_back(r.bx);
    }
  });
  EXPECT_EQ(reads, (std::vector<std::uint16_t>{0, 1, 0, 2, 0}));
  EXPECT_EQ(machine::CurrentMousePointer().buttons, 0);
}

// A button press starts from where the program put the pointer.
TEST(ScriptedMachineTest, ButtonsKeepThePositionTheProgramSet) {
  scripted::InstallMachine();
  scripted::QueueScript("move 300 300\nwait 10\ndown right\n");
  machine::MouseRegisters r;
  scripted::Run([&] {
    // Waits until the script's move has arrived. Placing the pointer earlier would let that move
    // override it, and the press would be seen at 300.
    do {
      r.ax = machine::FunctionNumber(machine::MouseFunction::kRead);
      machine::MouseInterrupt(r);
    } while (r.cx != 300);
    machine::MouseRegisters set;
    set.ax = machine::FunctionNumber(machine::MouseFunction::kSetPosition);
    set.cx = 10;
    set.dx = 10;
    machine::MouseInterrupt(set);
    do {
      r.ax = machine::FunctionNumber(machine::MouseFunction::kRead);
      machine::MouseInterrupt(r);
    } while (r.bx == 0);
  });
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 10);
  EXPECT_EQ(r.dx, 10);
}

TEST(ScriptedMachineTest, HaltAndExpectedExitCodes) {
  struct Case {
    const char* script;
    int code;
    std::size_t failures;
  };
  // In the second case the program halts with 3 where 0 is expected, which is one failure. In the
  // third it halts long before the wait of 5000 ms is over, and the expectation behind the wait is
  // still checked.
  for (const Case c : {Case{"expect-exit 3\n", 3, 0}, Case{"expect-exit 0\n", 3, 1},
                       Case{"wait 5000\nexpect-exit 3\n", 3, 0}}) {
    scripted::InstallMachine();
    scripted::QueueScript(c.script);
    const scripted::RunResult result = scripted::Run([&] { machine::Halt(c.code); });
    EXPECT_TRUE(result.halted) << c.script;
    EXPECT_EQ(result.exit_code, c.code);
    EXPECT_EQ(result.failures.size(), c.failures) << c.script;
  }
  scripted::InstallMachine();
  // An expected exit that never happens is a failure too, reported with the line that asked for
  // it.
  scripted::QueueScript("expect-exit 0\n");
  const scripted::RunResult never_ends = scripted::Run([] {
    for (;;) machine::KeyPressed();
  });
  EXPECT_TRUE(never_ends.script_ended);
  ASSERT_EQ(never_ends.failures.size(), 1u);
  EXPECT_NE(never_ends.failures[0].find("line 1"), std::string::npos) << never_ends.failures[0];
}

TEST(ScriptedMachineTest, BeforeStartCommandsGoIntoTheOptions) {
  const scripted::Options options = scripted::LoadScript(
      "# a comment\nmode herc\nnomouse\nmemory 4096\nargs /0 a.cfg\nseed 77  # trailing\n",
      scripted::Options{});
  EXPECT_EQ(options.hardware, machine::GraphicsHardware::kHercules);
  EXPECT_FALSE(options.mouse);
  EXPECT_EQ(options.memory, 4096u);
  EXPECT_EQ(options.args, (std::vector<std::string>{"/0", "a.cfg"}));
  EXPECT_EQ(options.seed, 77u);
  scripted::InstallMachine(options);
  EXPECT_FALSE(machine::MouseDriverInstalled());
  EXPECT_EQ(machine::ParamCount(), 2);
  EXPECT_EQ(machine::MaxAvail(), 4096u);
  // The seed sets the start of the machine's clock: with no time passed yet, it reads 77 ms.
  EXPECT_EQ(machine::ClockMs(), 77u);
  // Queued ones apply to the next machine.
  scripted::QueueScript("args x\n");
  scripted::InstallMachine();
  EXPECT_EQ(machine::ParamStr(1), "x");
  // The options of the machine before are not carried over: "nomouse" applied to that one only,
  // while the queued arguments reached this one.
  EXPECT_TRUE(machine::MouseDriverInstalled());
}

TEST(ScriptedMachineTest, BadLinesAreNamed) {
  for (const char* bad : {"key\n", "wait soon\n", "frobnicate\n", "mode cga\n", "down thumb\n",
                          "key NoSuchKey\n", "move 1\n"}) {
    try {
      scripted::QueueScript(std::string("wait 1\n") + bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const std::runtime_error& e) {
      // Searching backwards from position 0 can match only at the very start, so this tests that
      // the message begins with the line number.
      EXPECT_EQ(std::string(e.what()).rfind("line 2: ", 0), 0u) << e.what();
    }
  }
}

TEST(ScriptedMachineTest, SoundIsLogged) {
  scripted::InstallMachine();
  machine::Sound(1000);
  EXPECT_EQ(scripted::CurrentSoundHz(), 1000);
  machine::NoSound();
  machine::Sound(440);
  machine::NoSound();
  EXPECT_EQ(scripted::CurrentSoundHz(), 0);
  // The log gets an entry for each tone started; NoSound adds none.
  EXPECT_EQ(scripted::SoundLog(), (std::vector<std::uint16_t>{1000, 440}));
}

// A timed tone takes no virtual time; it ends once its time has passed, and
// a tone started before then replaces it.
TEST(ScriptedMachineTest, ATimedToneEndsByItselfWithoutTakingTime) {
  scripted::InstallMachine();
  machine::KeyPressed();  // the first frame is shown: later waits show none
  const std::uint64_t start_us = scripted::VirtualTimeUs();
  machine::SoundFor(220, 4);
  EXPECT_EQ(scripted::VirtualTimeUs(), start_us);
  EXPECT_EQ(scripted::CurrentSoundHz(), 220);
  machine::Delay(3);
  EXPECT_EQ(scripted::CurrentSoundHz(), 220);
  machine::Delay(1);
  EXPECT_EQ(scripted::CurrentSoundHz(), 0);
  // The 440 Hz tone replaces the timed one before its 4 ms are over. The delay then runs past that
  // moment, which must not silence the new tone.
  machine::SoundFor(220, 4);
  machine::Sound(440);
  machine::Delay(10);
  EXPECT_EQ(scripted::CurrentSoundHz(), 440);
  machine::NoSound();
  EXPECT_EQ(scripted::SoundLog(), (std::vector<std::uint16_t>{220, 220, 440}));
}

TEST(ScriptedMachineTest, ShotAndDumpWriteFilesRelativeToTheStart) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(KAVENT_BINARY_DIR) / "scripted_test_out";
  fs::remove_all(out);
  fs::create_directories(out / "program");
  // The current directory belongs to the whole process and InstallMachine changes it, so it is
  // noted here and put back before the first ASSERT that could leave the test early.
  const fs::path old = fs::current_path();
  fs::current_path(out);
  scripted::Options options;
  options.dir = "program";
  scripted::InstallMachine(options);
  EXPECT_EQ(fs::current_path(), out / "program");
  machine::SetStateDumper([] { return std::string("{\"answer\": 42}"); });
  scripted::QueueScript("shot s.png\ndump d.json\nshot no/such/dir/x.png\n");
  const scripted::RunResult result = scripted::Run([] {
    for (;;) machine::KeyPressed();
  });
  // Takes the dumper out again, so that it does not outlast this test.
  machine::SetStateDumper(nullptr);
  scripted::InstallMachine();  // leaves the program's directory
  EXPECT_EQ(fs::current_path(), out);
  fs::current_path(old);
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_NE(result.failures[0].find("line 3"), std::string::npos);
  const auto shot = golden::ReadPng((out / "s.png").string());
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(shot->width, 640);
  EXPECT_EQ(shot->height, 480);
  std::ifstream dump(out / "d.json");
  std::string text((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
  // The dump is the dumper's string with a line end added.
  EXPECT_EQ(text, "{\"answer\": 42}\n");
}

}  // namespace
