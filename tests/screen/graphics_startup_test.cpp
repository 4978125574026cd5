// Graphics start-up: the screen size it records and its failure paths, each
// with its text on the terminal and its exit code.
#include "screen/graphics_startup.h"

#include <gtest/gtest.h>

#include <string>

#include "backends/scripted/scripted.h"
#include "machine/dos/dos.h"
#include "machine/graphics/graphics.h"

namespace {

// The exit code starts at -1 so that a run which never halted cannot be mistaken for one that
// halted with code 0.
struct Stopped {
  bool halted = false;
  int exit_code = -1;
  std::string out;
};

// Turns a halt into data: machine::Halt arrives as a HaltRequest exception, which is caught here
// so the test process goes on and can look at the exit code.
template <typename Fn>
Stopped RunCapturing(Fn fn) {
  Stopped stopped;
  testing::internal::CaptureStdout();
  try {
    fn();
  } catch (const machine::HaltRequest& halt) {
    stopped.halted = true;
    stopped.exit_code = halt.exit_code;
  }
  // Stands after the catch so that the capture ends and the text is collected on both paths,
  // normal return and halt.
  stopped.out = testing::internal::GetCapturedStdout();
  return stopped;
}

class GraphicsStartup : public testing::Test {
 protected:
  // ExitProc is global and would otherwise carry one test's handler into the next. No driver or
  // font is registered here, which the missing-driver test relies on.
  void SetUp() override {
    scripted::InstallMachine();
    screen::ResetGraphicsStartupState();
    machine::ExitProc = nullptr;
  }
};

TEST_F(GraphicsStartup, RecordsTheScreenOfEachMode) {
  struct Case {
    machine::GraphicsHardware hardware;
    std::uint16_t max_x, max_y;
    std::int16_t driver;
  };
  // The recorded values are the largest coordinates, one less than the size: a 640 by 480 screen
  // gives 639 and 479.
  for (const Case c :
       {Case{machine::GraphicsHardware::kVga, 639, 479, machine::kVgaDriver},
        Case{machine::GraphicsHardware::kEga, 639, 349, machine::kEgaDriver},
        Case{machine::GraphicsHardware::kHercules, 719, 347, machine::kHercMonoDriver}}) {
    scripted::Options options;
    options.hardware = c.hardware;
    // Replaces the machine from SetUp with one for this adapter; drivers and fonts are then
    // registered again before graphics starts on it.
    scripted::InstallMachine(options);
    screen::RegisterDrivers();
    screen::RegisterFonts();
    screen::StartGraphics();
    EXPECT_EQ(screen::startup.DisplayMaxX, c.max_x);
    EXPECT_EQ(screen::startup.DisplayMaxY, c.max_y);
    EXPECT_EQ(screen::startup.GraphDriver, c.driver);
    EXPECT_TRUE(machine::InGraphicsMode());
  }
}

TEST_F(GraphicsStartup, TheExitProcedureReturnsToTextModeAndCallsTheEarlierOne) {
  bool earlier_ran = false;
  // The handler lambda captures nothing, so it reaches the local flag through this static pointer.
  static bool* flag = nullptr;
  flag = &earlier_ran;
  // Must be set before StartGraphics, so that start-up finds an earlier handler to keep and call.
  machine::ExitProc = [] { *flag = true; };
  screen::RegisterDrivers();
  screen::RegisterFonts();
  screen::StartGraphics();
  const Stopped stopped = RunCapturing([] { machine::Halt(3); });
  EXPECT_TRUE(stopped.halted);
  // The code given to Halt has to survive both exit procedures unchanged.
  EXPECT_EQ(stopped.exit_code, 3);
  EXPECT_FALSE(machine::InGraphicsMode());
  EXPECT_TRUE(earlier_ran);
}

TEST_F(GraphicsStartup, AMissingDriverStopsWithItsMessagesAndCodeOne) {
  // Nothing registered: InitGraph finds no driver for the hardware.
  const Stopped stopped = RunCapturing([] { screen::StartGraphics(); });
  EXPECT_TRUE(stopped.halted);
  EXPECT_EQ(stopped.exit_code, 1);
  EXPECT_EQ(stopped.out,
            "Graphics error: Device driver file not found (EGAVGA.BGI)\n"
            "Falscher BGI-Pfad.\n"
            "BGI-Dateien ins aktuelle Verzeichnis legen!\n");
  EXPECT_FALSE(machine::InGraphicsMode());
}

// No graphics call has failed at this point, so the text after the colon is the one for success;
// the halt still uses code 1.
TEST_F(GraphicsStartup, ARegistrationErrorNamesTheItemAndTheErrorText) {
  const Stopped stopped = RunCapturing([] { screen::RegistrationError("Triplex"); });
  EXPECT_TRUE(stopped.halted);
  EXPECT_EQ(stopped.exit_code, 1);
  EXPECT_EQ(stopped.out, "Triplex: No error\n");
}

}  // namespace
