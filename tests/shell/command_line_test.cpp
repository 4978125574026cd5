// The command line: switches, configuration files, free words and the
// opening text, on the scripted machine with start-up's screen and chain.
#include "shell/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/start_values.h"
#include "golden.h"
#include "machine/backend.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "machine/graphics/graphics.h"
#include "menus/config_files.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "shell/experiment.h"
#include "shell/program.h"
#include "shell/title_screen.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"

namespace {

// The screen as the first wait of the command line found it.
std::vector<std::uint8_t> first_wait_pixels;
std::vector<std::uint32_t> first_wait_screen;

std::string CaptureScreen() {
  const int size = machine::FrameWidth() * machine::FrameHeight();
  first_wait_pixels.assign(machine::FramePixels(), machine::FramePixels() + size);
  first_wait_screen = scripted::Screenshot();
  return "{}";
}

const std::filesystem::path& WorkDir() {
  // One directory per process: CTest runs the cases in parallel, and a case
  // rewriting DEMO1.cfg must not cut the file another one is reading.
  static const std::filesystem::path dir = std::filesystem::path(KAVENT_BINARY_DIR) /
                                           ("command_line_test-" + std::to_string(::getpid()));
  return dir;
}

// DEMO1.cfg: the start-up settings with 7 steps per image.
void WriteDemoConfig() {
  std::filesystem::create_directories(WorkDir());
  config::ConfigRecord record =
      config::CaptureConfig(shell::ProgramConfigSources(config::StoredFormulaText));
  record.StepsPerImage = 7;
  const auto bytes = config::EncodeConfig(record);
  for (const char* name : {"DEMO1.cfg",
                           "Gr\xC3\xBC\xC3\x9F"
                           "e.cfg"}) {  // Grüße.cfg on disk
    std::ofstream out(WorkDir() / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

// The machine with the arguments, graphics, pointer and chain as start-up
// leaves them before the command line.
void StartProgram(const std::vector<std::string>& args) {
  shell::ResetProgramState();
  WriteDemoConfig();
  scripted::Options options;
  options.args = args;
  options.dir = WorkDir().string();
  options.grace_ms = 0;
  scripted::InstallMachine(options);
  shell::StartMachineAndChain();
}

std::uint8_t PixelAt(const std::vector<std::uint8_t>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y * machine::FrameWidth() + x)];
}

// Whether rows y1..y2 across the width hold any pixel of colour.
bool RowsHold(const std::vector<std::uint8_t>& pixels, int y1, int y2, std::uint8_t colour) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = 0; x < machine::FrameWidth(); ++x) {
      if (PixelAt(pixels, x, y) == colour) return true;
    }
  }
  return false;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first_wait_pixels.clear();
    first_wait_screen.clear();
    machine::SetStateDumper(CaptureScreen);
  }
  void TearDown() override {
    machine::SetStateDumper(nullptr);
    scripted::InstallMachine();  // leaves the work directory
    shell::ResetProgramState();
  }

  // Runs the command line; by default the first wait takes a picture and a
  // key ends it.
  static scripted::RunResult Run(const std::vector<std::string>& args,
                                 const std::string& script = "dump /dev/null\nkey x\n") {
    StartProgram(args);
    scripted::QueueScript(script + "wait 20000\n");
    return scripted::Run(shell::ProcessCommandLine);
  }

  static void ExpectEndState() {
    EXPECT_FALSE(machine::KeyPressed()) << "the key that ended the screen was passed on";
    const machine::MousePointerState pointer = machine::CurrentMousePointer();
    EXPECT_EQ(pointer.x, 500);
    EXPECT_EQ(pointer.y, 100);
  }
};

// Every argument "/i" or "/I": the title, in normal colours, then the
// program inverted.
TEST_F(CommandLineTest, InvertSwitchAloneShowsTheTitleInNormalColours) {
  for (const char* invert : {"/i", "/I"}) {
    SCOPED_TRACE(invert);
    ASSERT_TRUE(Run({invert}).returned);
    EXPECT_GT(shell::run.TitleCycles, 0);
    ASSERT_FALSE(first_wait_pixels.empty());
    // Inside the author box, filled in colour 1 of the normal set.
    const shell::TitleLayout t = shell::ComputeTitleLayout(639, 479);
    EXPECT_EQ(PixelAt(first_wait_pixels, t.author.left + 10, t.author.bottom - 10), 1);
    EXPECT_TRUE(screen::colours.InvertColours);
    EXPECT_EQ(screen::colours.BackgroundColor, 15) << "the display was not set up inverted";
    EXPECT_FALSE(shell::experiment.GrabPending);
    ExpectEndState();
  }
}

TEST_F(CommandLineTest, NoTitleSwitchWithInvert) {
  ASSERT_TRUE(Run({"/0", "/i"}).returned);
  EXPECT_EQ(shell::run.TitleCycles, 0);
  EXPECT_FALSE(shell::run.TitleScreenEnabled);
  EXPECT_TRUE(screen::colours.InvertColours);
  EXPECT_EQ(screen::colours.BackgroundColor, 15);
  ExpectEndState();
}

struct WordsCase {
  const char* name;
  std::vector<std::string> args;
  std::int16_t steps;  // StepsPerImage afterwards: 7 when DEMO1.cfg was loaded
  int lines;           // lines of the opening text that hold ink
};
void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class CommandLineWordsTest : public CommandLineTest,
                             public ::testing::WithParamInterface<WordsCase> {};

// Free words appear on the opening text, two to a line; ".cfg" loads a file
// (the search is case-sensitive); either way there is no title.
TEST_P(CommandLineWordsTest, ShowTheOpeningText) {
  const WordsCase& c = GetParam();
  ASSERT_TRUE(Run(c.args).returned);
  EXPECT_EQ(shell::run.TitleCycles, 0);
  EXPECT_EQ(screen::settings.StepsPerImage, c.steps);
  EXPECT_EQ(shell::experiment.GrabPending, c.steps == 7);
  ASSERT_FALSE(first_wait_pixels.empty());
  EXPECT_EQ(PixelAt(first_wait_pixels, 320, 50), screen::BrightColor) << "no opening page";
  const int line_tops[] = {100, 180, 260, 320};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(
        RowsHold(first_wait_pixels, line_tops[k], line_tops[k] + 40, screen::colours.MenuItemColor),
        k < c.lines)
        << "line " << k + 1;
  }
  ExpectEndState();
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineWordsTest,
    ::testing::Values(WordsCase{"ConfigAndWord", {"DEMO1.cfg", "X"}, 7, 1},
                      WordsCase{"CapitalCfgIsAWord", {"DEMO1.CFG"}, 5, 1},
                      WordsCase{"ThreeWords", {"a", "b", "c"}, 5, 2},
                      // Wider than the screen: starts at the left edge.
                      WordsCase{"LongLine", {std::string(30, 'W'), std::string(30, 'W')}, 5, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, ConfigAloneLoadsWithoutTitleOrText) {
  ASSERT_TRUE(Run({"DEMO1.cfg"}).returned);
  EXPECT_EQ(shell::run.TitleCycles, 0);
  EXPECT_EQ(screen::settings.StepsPerImage, 7);
  EXPECT_TRUE(shell::experiment.GrabPending);
  EXPECT_TRUE(first_wait_pixels.empty() ||
              PixelAt(first_wait_pixels, 320, 50) != screen::BrightColor)
      << "an opening text without words";
}

// The terminal's UTF-8 name reaches the load as the same file the file
// list finds.
TEST_F(CommandLineTest, ConfigWithUmlautsInItsName) {
  ASSERT_TRUE(Run({"Gr\xC3\xBC\xC3\x9F"
                   "e.cfg"})
                  .returned);
  EXPECT_EQ(screen::settings.StepsPerImage, 7);
  EXPECT_TRUE(shell::experiment.GrabPending);
  EXPECT_EQ(menus::MessageWin.X2, 0) << "a message box came";
  EXPECT_EQ(machine::ParamStr(1), std::string(machine::Cp437("Grüße.cfg")));
}

TEST_F(CommandLineTest, ConfigThatCannotBeReadLeavesTheSettings) {
  // One key closes the message, the next one goes on.
  ASSERT_TRUE(Run({"MISSING.cfg"}, "wait 50\nkey x\nwait 50\nkey y\n").returned);
  EXPECT_EQ(shell::run.TitleCycles, 0);
  EXPECT_EQ(screen::settings.StepsPerImage, 5);
  EXPECT_FALSE(shell::experiment.GrabPending);
}

// Nine words: the first eight, paired on four lines; the ninth is left out.
TEST_F(CommandLineTest, NineWordsGoldenScreen) {
  ASSERT_TRUE(
      Run({"Physik", "11b:", "Wellen", "und", "Wärme", "im", "Modell", "-", "Teil"}).returned);
  ASSERT_FALSE(first_wait_screen.empty());
  ExpectMatchesGolden(first_wait_screen, machine::FrameWidth(), machine::FrameHeight(),
                      "opening_text_nine_words");
  ExpectEndState();
}

// --- The whole start-up ----------------------------------------------------

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::int16_t title_cycles;
  std::uint8_t plot_background;
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class ProgramStartTest : public ::testing::TestWithParam<StartCase> {
 protected:
  void TearDown() override {
    machine::SetStateDumper(nullptr);
    scripted::InstallMachine();
    shell::ResetProgramState();
  }
};

// Without arguments neither title nor opening text: the first image and the
// experiment at once, the marker on element 1 at row 280. "/i" alone shows
// the title first and runs the program inverted.
TEST_P(ProgramStartTest, TitleOnlyForTheInvertSwitch) {
  const StartCase& c = GetParam();
  scripted::Options options;
  options.args = c.args;
  scripted::InstallMachine(options);
  scripted::QueueScript("wait 10000\n");
  const auto result = scripted::Run(shell::ProgramMain);
  ASSERT_TRUE(result.script_ended);
  EXPECT_EQ(shell::run.TitleCycles, c.title_cycles);
  EXPECT_EQ(shell::experiment.MarkerX, 10);
  EXPECT_EQ(shell::experiment.HeldElement, 1);
  const int width = machine::FrameWidth();
  const std::uint8_t* pixels = machine::FramePixels();
  for (const int x : {6, 7, 8, 12, 13, 14}) {
    EXPECT_EQ(pixels[300 * width + x], screen::MarkerColor) << "marker column " << x;
  }
  EXPECT_EQ(pixels[100 * width + 320], c.plot_background);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ProgramStartTest,
                         ::testing::Values(StartCase{"None", {}, 0, 0},
                                           StartCase{"InvertAlone", {"/i"}, 16, 15}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
