/*
 * Drives the save dialog and LoadConfig on a scripted machine and compares the program's globals,
 * the files on disk and the message box with what is expected. The fixture gives each test its own
 * empty directory as the machine's current one. RunScript feeds keys to a dialog, while
 * CaptureConfig and EncodeConfig turn the globals into bytes that compare in one step. Those
 * globals outlive a test, so TearDown resets them. The right edge of MessageWin tells which
 * message came up, so tests that load several files in a row clear that record before each load.
 */
#include "menus/config_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/start_values.h"
#include "config/known_state.h"
#include "golden.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "simulation/boundaries.h"
#include "simulation/chain_fixture.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"
#include "toolkit/menu.h"

namespace {

using config_test::Bytes;
using config_test::ExpectSameRecord;
using config_test::KnownFile;
using config_test::KnownState;
using config_test::ReadWholeFile;

// --- Saving and loading on the machine ---------------------------------------

// A scripted machine whose current directory is a fresh temporary directory,
// with the chain as the program's start-up leaves it.
class ConfigFileTest : public ::testing::Test {
 protected:
  // Process id and test name together keep test processes that run side by side out of each
  // other's directory. An earlier process may have had the same id, so leftovers are removed
  // before the directory is made.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kavent-config-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    StartMachine(platform::GraphicsHardware::kVga);
  }
  // The machine goes back to the start directory before dir_ is deleted, so the process is not
  // left standing in a directory that no longer exists.
  void TearDown() override {
    simulation_test::ResetSimulationModules();
    menus::ResetConfigState();
    screen::ResetRunSettings();
    screen::ResetColourState();
    scripted::InstallMachine();  // back to the start directory
    std::filesystem::remove_all(dir_);
  }

  // SetUp calls this for VGA, and a test may call it again for other hardware. It does not reset
  // the simulation modules, so such a test calls ResetSimulationModules first. The chain is
  // started last, on a machine whose screen is already up.
  void StartMachine(platform::GraphicsHardware hardware) {
    scripted::Options options;
    options.hardware = hardware;
    options.dir = dir_.string();
    // Every key typed into the input box shows the field twice (a frame
    // each): leave the dialog time to take a whole name.
    options.grace_ms = 5000;
    screen::ResetRunSettings();
    menus::ResetConfigState();
    toolkit::ResetMenuState();
    screen_test::StartScreenMachine(options);
    simulation_test::StartChain();
  }

  // Runs fn with the script queued; the script's own failures fail the test.
  static scripted::RunResult RunScript(std::string_view script, const std::function<void()>& fn) {
    // The script has to be queued before Run, since fn blocks in its dialog until the queued keys
    // end it.
    scripted::QueueScript(script);
    scripted::RunResult result = scripted::Run(fn);
    for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
    EXPECT_TRUE(result.returned) << "the dialog did not come back";
    return result;
  }

  // The save dialog with the stored globals as they stand (StoredFormulaText
  // as the formula, the start flags as set).
  static void SaveAsItStands() { menus::SaveRecord(config::CaptureConfig()); }

  // Loads under a script that closes a message box, if one comes.
  static bool Load(const std::string& name) {
    // Enter is sent whether or not a box appears. The flush drops an Enter that no box has taken,
    // which the next dialog could otherwise read as its own.
    bool loaded = false;
    RunScript("wait 50\nkey Enter", [&] { loaded = menus::LoadConfig(name); });
    platform::FlushKeyBuffer();
    return loaded;
  }

  // The dispatch's order after a load from the file list: the rule set-up
  // resets phases that the second load restores.
  static void InstallLoadedState() {
    // Both calls work from the chain as the load left it, so this belongs after a Load that
    // returned true.
    simulation::SelectStepRule(simulation::chain.CalcMode);
    simulation::ApplyBoundaryKinds();
  }

  // Copies the frame, one byte a pixel, so that later drawing does not change what a test compares
  // against.
  static std::vector<std::uint8_t> Framebuffer() {
    const std::uint8_t* pixels = platform::FramePixels();
    return {pixels, pixels + static_cast<std::size_t>(platform::FrameWidth()) *
                                 static_cast<std::size_t>(platform::FrameHeight())};
  }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }
  // An existing file is cut to the new bytes. The name may lead into a subdirectory, which must
  // exist already, as the stream does not create it.
  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Directory iteration has no fixed order, so the names are sorted to compare with a literal
  // list. Subdirectories appear by name and are not entered.
  std::vector<std::string> DirectoryNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // What a load must leave alone when it refuses a file.
  struct Snapshot {
    // The encoded form holds the whole stored state in one array. The drawing procedure is kept
    // beside it because a load sets that pointer too, and the two are compared together.
    std::array<std::uint8_t, config::kConfigFileSize> stored;
    void (*draw)();
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  static Snapshot TakeSnapshot() {
    return {config::EncodeConfig(config::CaptureConfig()), simulation::DrawChainProc};
  }

  // A state in which every stored field differs from its start value.
  static void MakeBusyState() {
    // The boundary kinds, the style and the material values are set before the calls that act on
    // them. The three images at the end move the chain on with 15 steps per image, so that the
    // state is one from the middle of a motion and not a freshly set-up chain.
    simulation::SetChainLength(64);
    simulation::SetCoupling(simulation::kCouplingLarge);
    simulation::SetMaterialDeviation(simulation::kDeviationI);
    simulation::UpdateMaterial2Couplings();
    simulation::chain.LeftBoundaryKind = simulation::BoundaryKind::kPeriodic;
    simulation::chain.RightBoundaryKind = simulation::BoundaryKind::kFree;
    simulation::chain.DisplayStyle = 2;
    simulation::SelectDrawChainProc();
    simulation::SetupDisplay();
    simulation::SelectStepRule(simulation::chain.CalcMode);
    simulation::ApplyBoundaryKinds();
    simulation::AddBell(20);
    simulation::chain.RightPulseCounter = simulation::PulseLength;
    screen::settings.StepsPerImage = 15;
    screen::settings.AltImageMode = true;
    screen::colours.MonoDisplay = true;
    screen::settings.StartInExperimentMode = false;
    screen::settings.StartInNonstopMode = true;
    config::StoredFormulaText = "y + k*(dr-dl)";
    for (int i = 0; i < 3; ++i) simulation::NextImage(screen::settings.StepsPerImage, 0);
  }

  // Set by SetUp before StartMachine, which hands it to the scripted machine as its directory.
  std::filesystem::path dir_;
};

// The two edges come to 404 and 356. They differ, so MessageWin.X2 alone tells which message was
// shown, without reading text off the screen.
constexpr std::uint16_t kStorageErrorBoxRight = 100 + 8 * 33 + 40;
constexpr std::uint16_t kNotAConfigBoxRight = 100 + 8 * 27 + 40;

TEST_F(ConfigFileTest, SavingUnderTheDefaultNameWritesTestCfg) {
  // A small clipped view port is selected first, so the checks at the end can only pass if the
  // save changed it to the whole screen without clipping.
  platform::SetViewPort(10, 10, 50, 50, true);
  RunScript("key Enter", SaveAsItStands);

  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Test.cfg"});
  const Bytes bytes = ReadWholeFile(Path("Test.cfg").string());
  ASSERT_EQ(bytes.size(), 2810u);
  EXPECT_EQ(bytes[0], 11);
  EXPECT_EQ(bytes[1], 11);
  EXPECT_EQ(bytes[2], 11);
  const auto expected = config::EncodeConfig(config::CaptureConfig());
  // This form of std::equal reads as many elements from expected as bytes holds, so the size
  // asserted above is what bounds the read.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin()));
  // The dialog was asked for on the whole screen, which stays selected.
  platform::ViewPortType view;
  platform::GetViewSettings(view);
  EXPECT_EQ(view.x1, 0);
  EXPECT_EQ(view.y1, 0);
  EXPECT_EQ(view.x2, platform::GetMaxX());
  EXPECT_EQ(view.y2, platform::GetMaxY());
  EXPECT_FALSE(view.clip);
}

TEST_F(ConfigFileTest, TheNameBoxIsPaperWhiteOnColourAndBlackOnTwoColours) {
  const struct {
    platform::GraphicsHardware hardware;
    std::uint32_t paper_rgb;
  } cases[] = {{platform::GraphicsHardware::kVga, 0xFFFFFF},
               {platform::GraphicsHardware::kHercules, 0x000000}};
  // SetUp has already started a chain on VGA, so each round resets the simulation modules before
  // it starts the machine anew.
  for (const auto& c : cases) {
    simulation_test::ResetSimulationModules();
    StartMachine(c.hardware);
    // The background gets a colour other than the paper expected in the box: colour 1 where the
    // paper must be black, colour 4 where it must be white. The sampled pixel therefore shows the
    // box and not the screen behind it.
    platform::SetFillStyle(platform::kSolidFill, platform::GetMaxColor() == 1 ? 1 : 4);
    platform::Bar(0, 0, platform::GetMaxX(), platform::GetMaxY());
    const std::string shot = Path("box.png").string();
    RunScript("wait 10\nshot " + shot + "\nkey Esc", SaveAsItStands);
    const auto image = golden::ReadPng(shot);
    ASSERT_TRUE(image.has_value());
    // Inside the double frame, above the prompt of the box at (100, 120).
    EXPECT_EQ(image->rgb[static_cast<std::size_t>(126 * image->width + 106)], c.paper_rgb);
    // Both rounds use the same file name. Without the removal a second shot that failed could be
    // mistaken for the first.
    std::filesystem::remove(shot);
  }
}

TEST_F(ConfigFileTest, TheTypedNameGetsCfgAndACancelWritesNothing) {
  // The field opens with "Test", which four backspaces empty. Typing 12345678 behind it first
  // fills the field to Test1234; then 5, 6, 7 and 8 each replace the last cell, which leaves
  // Test1238.
  const struct {
    const char* script;
    const char* file;  // nullptr: nothing written
  } cases[] = {
      {"key backspace backspace backspace backspace\ntype Wave_1\nkey Enter", "Wave_1.cfg"},
      {"type 12345678\nkey Enter", "Test1238.cfg"},  // a full field replaces its last cell
      {"key Esc", nullptr},
      {"key backspace backspace backspace backspace\nkey Enter", nullptr},  // empty field
  };
  for (const auto& c : cases) {
    // Each case starts from an empty directory, or the file of the case before would count as
    // written. DirectoryNames returns a finished list, so deleting during the loop does not
    // disturb it.
    for (const std::string& name : DirectoryNames()) std::filesystem::remove_all(Path(name));
    RunScript(c.script, SaveAsItStands);
    platform::FlushKeyBuffer();
    const std::vector<std::string> expected =
        c.file ? std::vector<std::string>{c.file} : std::vector<std::string>{};
    EXPECT_EQ(DirectoryNames(), expected) << c.script;
  }
}

TEST_F(ConfigFileTest, SaveThenLoadRestoresEveryFieldAndTheMotionContinues) {
  MakeBusyState();
  RunScript("key Enter", SaveAsItStands);
  // Taken after the save and before the next image, so it is the state the file holds.
  const auto saved = config::CaptureConfig();
  // The image that follows the saved one, as the running program shows it.
  simulation::NextImage(screen::settings.StepsPerImage, 0);
  // The reference for the end of the test: the state one image further on, reached without any
  // file in between.
  const auto next = config::EncodeConfig(config::CaptureConfig());

  // A fresh program loads the file as the file list's item does.
  simulation_test::ResetSimulationModules();
  screen::ResetRunSettings();
  screen::ResetColourState();
  menus::ResetConfigState();
  simulation_test::StartChain();
  ASSERT_TRUE(Load("Test.cfg"));
  InstallLoadedState();
  ASSERT_TRUE(Load("Test.cfg"));
  ExpectSameRecord(config::CaptureConfig(), saved);
  EXPECT_EQ(simulation::DrawChainProc, &simulation::DrawChainCurve);

  // The reset above took the plot with it, so it is set up again before the chain moves on.
  simulation::SetupChainPlot();
  simulation::NextImage(screen::settings.StepsPerImage, 0);
  // The comparison is byte for byte. Reading back the right values is not enough: everything the
  // next image depends on must have come through the file unrounded.
  const auto continued = config::EncodeConfig(config::CaptureConfig());
  EXPECT_EQ(continued, next);
}

TEST_F(ConfigFileTest, LoadingTheGoldenFileSetsTheGlobals) {
  WriteFile("KNOWN.CFG", KnownFile());
  // Cleared so that the pointer found at the end can only come from the load.
  simulation::DrawChainProc = nullptr;
  ASSERT_TRUE(Load("KNOWN.CFG"));
  ExpectSameRecord(config::CaptureConfig(), KnownState());
  EXPECT_EQ(config::StoredFormulaText.view(), "2*y - ya + k* (dr-dl)");
  EXPECT_EQ(simulation::DrawChainProc, &simulation::DrawChainCurve);
}

TEST_F(ConfigFileTest, DisplayStyleChoosesTheDrawingOnlyForOneAndTwo) {
  const struct {
    std::uint8_t style;
    void (*expected)();
  } cases[] = {{1, &simulation::DrawChainBars},
               {2, &simulation::DrawChainCurve},
               {0, nullptr},
               {3, nullptr}};
  // Styles 0 and 3 still load and are stored as they are; they only leave DrawChainProc untouched,
  // which shows as the nullptr set before each load.
  for (const auto& c : cases) {
    Bytes b = KnownFile();
    b[39] = c.style;
    WriteFile("style.cfg", b);
    simulation::DrawChainProc = nullptr;
    ASSERT_TRUE(Load("style.cfg"));
    EXPECT_EQ(simulation::chain.DisplayStyle, c.style);
    EXPECT_EQ(simulation::DrawChainProc, c.expected) << int{c.style};
  }
}

TEST_F(ConfigFileTest, ARefusedFileChangesNothingAndSaysSo) {
  const struct {
    const char* name;
    void (*change)(Bytes&);
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"short by one", [](Bytes& b) { b.pop_back(); }},
      {"first magic byte", [](Bytes& b) { b[0] = 0; }},
      {"third magic byte", [](Bytes& b) { b[2] = 10; }},
      {"chain of 48", [](Bytes& b) { b[7] = 48; }},
      {"material boundary 0", [](Bytes& b) { b[26] = 0; }},
      {"32767 steps per image",
       [](Bytes& b) {
         // The steps per image stand low byte first at offsets 5 and 6, so FF 7F reads as 0x7FFF =
         // 32767.
         b[5] = 0xFF;
         b[6] = 0x7F;
       }},
      {"negative coupling", [](Bytes& b) { b[12] |= 0x80; }},  // sign of DiffusionCoupling1
      {"infinite coupling",
       [](Bytes& b) {
         // The bit pattern is copied in the machine's own byte order to offsets 21 to 24, in place
         // of a finite coupling.
         const auto inf =
             std::bit_cast<std::array<std::uint8_t, 4>>(std::numeric_limits<float>::infinity());
         std::copy(inf.begin(), inf.end(), b.begin() + 21);
       }},
  };
  // The chain is moved away from its start values first, so that a refused load that falls back to
  // defaults is noticed as well as one that stores part of the file.
  MakeBusyState();
  for (const auto& c : cases) {
    Bytes b = KnownFile();
    c.change(b);
    WriteFile("bad.cfg", b);
    // A box left over from the case before would otherwise satisfy the checks on MessageWin.
    menus::MessageWin = toolkit::WindowRec();
    const Snapshot before = TakeSnapshot();
    // Taken before the message box opens; the same pixels must be back once it has closed.
    const std::vector<std::uint8_t> screen = Framebuffer();
    EXPECT_FALSE(Load("bad.cfg")) << c.name;
    EXPECT_TRUE(TakeSnapshot() == before) << c.name;
    EXPECT_EQ(menus::MessageWin.X2, kNotAConfigBoxRight) << c.name;
    EXPECT_EQ(menus::MessageWin.FrameColor, 0) << c.name;
    EXPECT_TRUE(Framebuffer() == screen) << c.name << ": the box was not taken away";
  }
}

TEST_F(ConfigFileTest, AFileThatCannotBeOpenedOrReadGivesTheStorageMessage) {
  std::filesystem::create_directory(Path("dir.cfg"));
  // Opening a FIFO for reading normally waits for a writer, and there is none here. A load that
  // waited would never come back.
  ASSERT_EQ(::mkfifo(Path("fifo.cfg").c_str(), 0644), 0);
  // Reading it fails with EIO, like a bad sector.
  std::filesystem::create_symlink("/proc/self/mem", Path("mem.cfg"));
  MakeBusyState();
  for (const char* name : {"missing.cfg", "dir.cfg", "fifo.cfg", "mem.cfg"}) {
    menus::MessageWin = toolkit::WindowRec();
    const Snapshot before = TakeSnapshot();
    EXPECT_FALSE(Load(name)) << name;
    EXPECT_TRUE(TakeSnapshot() == before) << name;
    EXPECT_EQ(menus::MessageWin.X2, kStorageErrorBoxRight) << name;
  }
}

TEST_F(ConfigFileTest, AHugeFileLoadsAsItsFirstBytesWithoutBeingReadWhole) {
  // 4 GiB, sparse: read whole it would take seconds and more memory than
  // the program may have.
  WriteFile("huge.cfg", KnownFile());
  // The known bytes stay at the front and the added length reads as zeros. The load must therefore
  // accept a file that is too long, while one that is a byte short is refused. The shift is done
  // in uintmax_t because 4 << 30 does not fit a 32-bit int.
  std::filesystem::resize_file(Path("huge.cfg"), std::uintmax_t{4} << 30);
  ASSERT_TRUE(Load("huge.cfg"));
  ExpectSameRecord(config::CaptureConfig(), KnownState());
}

TEST_F(ConfigFileTest, AWriteProtectedFileIsNotReplacedAndTheSaveSaysSo) {
  namespace fs = std::filesystem;
  WriteFile("Test.cfg", KnownFile());
  const fs::perms read_only =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // A rename needs write permission on the directory and not on the file it replaces, so this mode
  // alone does not stop a save that ends in a rename.
  fs::permissions(Path("Test.cfg"), read_only);
  // The first Enter accepts the name Test.cfg, the second closes the message box after the failed
  // save.
  RunScript("key Enter\nwait 50\nkey Enter", SaveAsItStands);
  EXPECT_EQ(menus::MessageWin.X2, kStorageErrorBoxRight);
  EXPECT_EQ(ReadWholeFile(Path("Test.cfg").string()), KnownFile());
  // The mode must survive along with the contents, which shows that the old file was not swapped
  // for a new one.
  EXPECT_EQ(fs::status(Path("Test.cfg")).permissions() & fs::perms::all, read_only);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Test.cfg"});
}

TEST_F(ConfigFileTest, SavingOntoALinkReplacesTheLinkedFile) {
  namespace fs = std::filesystem;
  fs::create_directory(Path("lessons"));
  WriteFile("lessons/wave.cfg", Bytes(100, 0xAA));
  // The target is relative and is resolved from the link's own directory, dir_, so it names the
  // file written just above.
  fs::create_symlink("lessons/wave.cfg", Path("Test.cfg"));
  RunScript("key Enter", SaveAsItStands);
  EXPECT_EQ(menus::MessageWin.X2, 0);  // no message
  // Renaming a new file onto the link's own name would put a plain file in the link's place and
  // leave the target with its old 100 bytes.
  EXPECT_TRUE(fs::is_symlink(Path("Test.cfg")));
  const auto expected = config::EncodeConfig(config::CaptureConfig());
  EXPECT_EQ(ReadWholeFile(Path("lessons/wave.cfg").string()),
            Bytes(expected.begin(), expected.end()));
}

TEST_F(ConfigFileTest, AFailedRenameKeepsWhatWasThere) {
  // Test.cfg is a directory with a file in it: no file can replace it.
  std::filesystem::create_directory(Path("Test.cfg"));
  WriteFile("Test.cfg/keep", Bytes{1, 2, 3});
  RunScript("key Enter\nwait 50\nkey Enter", SaveAsItStands);
  EXPECT_EQ(menus::MessageWin.X2, kStorageErrorBoxRight);
  EXPECT_TRUE(std::filesystem::is_directory(Path("Test.cfg")));
  EXPECT_EQ(ReadWholeFile(Path("Test.cfg/keep").string()), (Bytes{1, 2, 3}));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Test.cfg"});  // no temporary file left
}

TEST_F(ConfigFileTest, AWriteThatFailsHalfwayKeepsTheOldFile) {
  // A file size limit makes the write fail as a full disk would, even for root.
  WriteFile("Test.cfg", KnownFile());
  // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
  // ignored, the write returns the error EFBIG instead, which the save can report.
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old_action), 0);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Only the soft limit is lowered, so the process may raise it again afterwards. 1000 bytes is
  // less than the 2810 of a whole file, so the write stops partway.
  rlimit small = old_limit;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  RunScript("key Enter\nwait 50\nkey Enter", SaveAsItStands);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);

  // The checks wait until the limit and the signal action are restored, because both apply to the
  // whole process, including any file the test run itself writes.
  EXPECT_EQ(menus::MessageWin.X2, kStorageErrorBoxRight);
  EXPECT_EQ(ReadWholeFile(Path("Test.cfg").string()), KnownFile());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"Test.cfg"});
}

TEST_F(ConfigFileTest, AnExistingFileIsReplaced) {
  // The old file is longer than the new one, so a save that wrote over it without cutting it would
  // leave 5000 bytes instead of 2810.
  WriteFile("Test.cfg", Bytes(5000, 0xAA));
  RunScript("key Enter", SaveAsItStands);
  EXPECT_EQ(ReadWholeFile(Path("Test.cfg").string()).size(), 2810u);
  EXPECT_EQ(menus::MessageWin.X2, 0);  // no message
}

}  // namespace
