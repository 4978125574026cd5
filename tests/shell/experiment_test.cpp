// The experiment mode and the nonstop run on the scripted machine, with the
// screen and the chain set up as the program's start-up leaves them.
#include "shell/experiment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/plot_window.h"
#include "chain_view/start_values.h"
#include "extended_print.h"
#include "golden.h"
#include "machine/backend.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "machine/graphics/graphics.h"
#include "menus/menu_tree.h"
#include "numbers/numbers.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "shell/program.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"
#include "toolkit/menu.h"

namespace {

using simulation::ChainArray;

// What the machine looked like at a "dump" of the script.
struct Probe {
  std::array<ChainArray, 4> levels{};  // new, cur, prev, prev2
  std::vector<std::uint8_t> pixels;
  machine::MousePointerState pointer;
  std::string status;
  std::int32_t clamp_index = 0;
  std::int32_t clamp_value = 0;
};

std::vector<Probe> probes;
std::vector<std::int16_t> image_holds;          // hold flag of every image
std::vector<std::uint32_t> first_image_screen;  // the screen as the first image began

std::vector<std::uint8_t> Pixels() {
  const int size = machine::FrameWidth() * machine::FrameHeight();
  return {machine::FramePixels(), machine::FramePixels() + size};
}

std::string TakeProbe() {
  Probe p;
  p.levels = {*simulation::chain.ChainNew, *simulation::chain.ChainCur,
              *simulation::chain.ChainPrev, *simulation::chain.ChainPrev2};
  p.pixels = Pixels();
  p.pointer = machine::CurrentMousePointer();
  p.status = std::string(screen::CurrentStatusText());
  p.clamp_index = simulation::chain.ClampIndex;
  p.clamp_value = simulation::chain.ClampValue;
  probes.push_back(p);
  return "{}";
}

// The images are logged through the hook after each image; the screen as the
// first image began is the one its first step sees.
simulation::ChainRule logged_rule = nullptr;

void LoggedStep(simulation::ChainState& chain) {
  if (image_holds.empty() && first_image_screen.empty()) {
    first_image_screen = scripted::Screenshot();
  }
  logged_rule(chain);
}

void LoggedImage(const chain_view::ImageRequest& request) {
  image_holds.push_back(request.hold ? 1 : 0);
}

void LogImages() {
  logged_rule = simulation::chain.StepProc;
  simulation::chain.StepProc = LoggedStep;
  chain_view::view.ImageDrawnProc = LoggedImage;
}

bool AtRest(const std::array<ChainArray, 4>& levels) {
  return std::all_of(levels.begin(), levels.end(), [](const ChainArray& level) {
    return std::all_of(level.values.begin(), level.values.end(),
                       [](std::int32_t v) { return v == 0; });
  });
}

std::size_t CountColour(const std::vector<std::uint8_t>& pixels, std::uint16_t colour) {
  return static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), colour));
}

std::uint8_t PixelAt(const std::vector<std::uint8_t>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y * machine::FrameWidth() + x)];
}

// The marker's six columns around x, on screen rows y1..y2, all in colour.
bool MarkerColumnsAre(const std::vector<std::uint8_t>& pixels, int x, int y1, int y2,
                      std::uint16_t colour) {
  for (const int dx : {-4, -3, -2, 2, 3, 4}) {
    for (int y = y1; y <= y2; ++y) {
      if (PixelAt(pixels, x + dx, y) != colour) return false;
    }
  }
  return true;
}

// Screen and chain as start-up leaves them before the experiment begins.
void StartProgramScreen() {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
}

class ExperimentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    probes.clear();
    image_holds.clear();
    first_image_screen.clear();
    StartProgramScreen();
    LogImages();
    machine::SetStateDumper(TakeProbe);
  }
  void TearDown() override { machine::SetStateDumper(nullptr); }

  static scripted::RunResult Run(const std::string& script, void (*mode)()) {
    scripted::QueueScript(script);
    return scripted::Run(mode);
  }

  static const ChainArray& N() { return *simulation::chain.ChainNew; }
};

// A left click that ends the mode after the passes before it.
constexpr const char* kEndWithLeftClick = "wait 100\ndown left\nwait 20\nup left\n";

// ---------------------------------------------------------------------------

TEST_F(ExperimentTest, MarkerSpansHundredRowsAroundTheColumnAndErasesItself) {
  shell::DrawClampMarker(100, 280, screen::MarkerColor);
  const std::vector<std::uint8_t> drawn = Pixels();
  EXPECT_TRUE(MarkerColumnsAre(drawn, 100, 230, 330, screen::MarkerColor));
  for (const int x : {99, 100, 101}) EXPECT_NE(PixelAt(drawn, x, 300), screen::MarkerColor) << x;
  EXPECT_NE(PixelAt(drawn, 98, 229), screen::MarkerColor);
  EXPECT_NE(PixelAt(drawn, 98, 331), screen::MarkerColor);

  shell::DrawClampMarker(100, 280, screen::colours.BackgroundColor);
  EXPECT_EQ(CountColour(Pixels(), screen::MarkerColor), 0u);

  // Clipped at the top of the chain area.
  shell::DrawClampMarker(100, 60, screen::MarkerColor);
  const std::vector<std::uint8_t> clipped = Pixels();
  EXPECT_TRUE(MarkerColumnsAre(clipped, 100, 40, 110, screen::MarkerColor));
  EXPECT_NE(PixelAt(clipped, 98, 39), screen::MarkerColor);
}

TEST_F(ExperimentTest, FirstImageShowsTheMarkerAtColumnTenRow280) {
  const auto result = Run(kEndWithLeftClick, [] { shell::RunExperiment(); });
  ASSERT_TRUE(result.returned);
  ASSERT_FALSE(first_image_screen.empty());
  EXPECT_EQ(shell::experiment.HeldElement, 1);
  EXPECT_EQ(shell::experiment.MarkerX, 10);
  ExpectMatchesGolden(first_image_screen, machine::FrameWidth(), machine::FrameHeight(),
                      "experiment_first_image");
}

// A click whose press and release arrive together ends the mode like a held
// one.
TEST_F(ExperimentTest, AClickOfOneInstantEndsTheMode) {
  const auto result = Run("wait 100\ndown left\nup left\n", [] { shell::RunExperiment(); });
  EXPECT_TRUE(result.returned);
}

struct DragCase {
  const char* name;
  std::int16_t start_x;  // rest column of the element
  std::int16_t dx;       // pointer move in pixels
  std::int32_t element;
};
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class ExperimentDragTest : public ExperimentTest, public ::testing::WithParamInterface<DragCase> {};

// The element follows the pointer at DisplayScale units per pixel; its two
// neighbours on each side lie on the line to the element three places away,
// and within three places of an end everything up to the end takes the value.
TEST_P(ExperimentDragTest, HoldsTheElementAtThePointerOffset) {
  const DragCase& c = GetParam();
  chain_view::view.ClampX = c.start_x;
  const std::int16_t x = static_cast<std::int16_t>(c.start_x + c.dx);
  const auto result = Run("wait 50\nmove " + std::to_string(x) + " 280\n" + kEndWithLeftClick,
                          [] { shell::RunExperiment(); });
  ASSERT_TRUE(result.returned);

  const std::int32_t value = c.dx * simulation::DisplayScale;
  const int i = c.element;
  const int n = simulation::chain.ChainLength;
  EXPECT_EQ(simulation::chain.ClampIndex, i);
  EXPECT_EQ(simulation::chain.ClampValue, value);
  EXPECT_EQ(shell::experiment.MarkerX, x);
  for (const ChainArray* level :
       {simulation::chain.ChainNew, simulation::chain.ChainCur, simulation::chain.ChainPrev}) {
    EXPECT_EQ((*level)[i], value);
  }
  const auto ramp = [&](int far, int k) {
    const numbers::Extended slope = numbers::Extended(value - N()[far]) / 3;
    return value - numbers::Round32(k * slope);
  };
  if (i > 3) {
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(N()[i - k], ramp(i - 3, k)) << "left " << k;
  } else {
    for (int k = 0; k <= i; ++k) EXPECT_EQ(N()[k], value) << "element " << k;
  }
  if (i < n - 3) {
    for (int k = 1; k <= 2; ++k) EXPECT_EQ(N()[i + k], ramp(i + 3, k)) << "right " << k;
  } else {
    for (int k = i; k <= n + 1; ++k) EXPECT_EQ(N()[k], value) << "element " << k;
  }
  // The left button ends the mode with the chain as it was.
  EXPECT_FALSE(AtRest({N(), *simulation::chain.ChainCur, *simulation::chain.ChainPrev,
                       *simulation::chain.ChainPrev2}));
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.ContinueText.view());
}

INSTANTIATE_TEST_SUITE_P(Elements, ExperimentDragTest,
                         ::testing::Values(DragCase{"Middle", 310, 10, 16},
                                           DragCase{"NearLeftEnd", 30, 10, 2},
                                           DragCase{"NearRightEnd", 629, -10, 32}),
                         [](const auto& info) { return std::string(info.param.name); });

struct KeyCase {
  const char* key;
  std::int16_t x, y;  // pointer afterwards
  std::int32_t value;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key; }

class ExperimentKeyTest : public ExperimentTest, public ::testing::WithParamInterface<KeyCase> {};

// Arrows move the pointer 5 pixels sideways and 15 up or down; a vertical
// move slides the marker along the element without displacing it.
TEST_P(ExperimentKeyTest, ArrowsMoveThePointer) {
  const KeyCase& c = GetParam();
  chain_view::view.ClampX = 310;
  const auto result =
      Run(std::string("wait 50\nkey ") + c.key + "\nwait 50\ndump /dev/null\n" + kEndWithLeftClick,
          [] { shell::RunExperiment(); });
  ASSERT_TRUE(result.returned);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].pointer.x, c.x);
  EXPECT_EQ(probes[0].pointer.y, c.y);
  EXPECT_EQ(simulation::chain.ClampIndex, 16);
  EXPECT_EQ(simulation::chain.ClampValue, c.value);
  EXPECT_EQ(chain_view::view.ClampY, c.y);
}

INSTANTIATE_TEST_SUITE_P(Arrows, ExperimentKeyTest,
                         ::testing::Values(KeyCase{"right", 315, 280, 500000},
                                           KeyCase{"left", 305, 280, -500000},
                                           KeyCase{"down", 310, 295, 0},
                                           KeyCase{"up", 310, 265, 0}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(ExperimentTest, GrabPendingGripsAtOnceWithoutMovement) {
  for (const bool grab : {false, true}) {
    SCOPED_TRACE(grab ? "grab pending" : "no grab");
    StartProgramScreen();
    LogImages();
    chain_view::view.ClampX = 315;  // 5 pixels right of element 16
    shell::experiment.GrabPending = grab;
    ASSERT_TRUE(Run(kEndWithLeftClick, [] { shell::RunExperiment(); }).returned);
    EXPECT_EQ(simulation::chain.ClampIndex, grab ? 16 : 0);
    EXPECT_EQ(simulation::chain.ClampValue, grab ? 500000 : 0);
    EXPECT_FALSE(shell::experiment.GrabPending);
  }
}

// The menu's entry grips at once whatever GrabPending held.
TEST_F(ExperimentTest, TheMenusEntryGripsAtOnce) {
  StartProgramScreen();
  LogImages();
  chain_view::view.ClampX = 315;
  shell::experiment.GrabPending = false;
  ASSERT_TRUE(
      Run(kEndWithLeftClick, [] { shell::RunExperiment(shell::FirstGrip::kAtOnce); }).returned);
  EXPECT_EQ(simulation::chain.ClampIndex, 16);
  EXPECT_EQ(simulation::chain.ClampValue, 500000);
  EXPECT_FALSE(shell::experiment.GrabPending);
}

// Leaving the band rests the chain and chooses the element under the
// pointer; coming back snaps onto it and grips it at value 0.
TEST_F(ExperimentTest, LeavingTheBandRestsTheChainAndReentryGripsAtZero) {
  chain_view::view.ClampX = 310;
  const auto result =
      Run("wait 50\nmove 320 280\nwait 200\ndump /dev/null\n"
          "move 415 400\nwait 50\ndump /dev/null\n"
          "move 415 280\nwait 50\ndump /dev/null\n" +
              std::string(kEndWithLeftClick),
          [] { shell::RunExperiment(); });
  ASSERT_TRUE(result.returned);
  ASSERT_EQ(probes.size(), 3u);
  EXPECT_EQ(probes[0].clamp_value, 1000000);
  EXPECT_FALSE(AtRest(probes[0].levels));

  EXPECT_TRUE(AtRest(probes[1].levels));
  EXPECT_EQ(probes[1].clamp_index, 21);
  EXPECT_EQ(probes[1].clamp_value, 0);
  // Below the band the marker stands on element 21 (column 409).
  EXPECT_TRUE(MarkerColumnsAre(probes[1].pixels, 409, 350, 449, screen::MarkerColor));

  EXPECT_EQ(probes[2].pointer.x, 409);
  EXPECT_EQ(probes[2].pointer.y, 280);
  EXPECT_EQ(probes[2].clamp_index, 21);
  EXPECT_EQ(probes[2].clamp_value, 0);
  EXPECT_TRUE(AtRest(probes[2].levels));
  EXPECT_EQ(shell::experiment.HeldElement, 21);
}

// With the right button held the chain runs free and the marker is gone;
// releasing it grips the same element at the pointer's offset then.
TEST_F(ExperimentTest, RightButtonOpensTheClamp) {
  chain_view::view.ClampX = 310;
  const auto result =
      Run("wait 50\nmove 320 280\nwait 100\ndown right\nwait 150\ndump /dev/null\n"
          "move 330 280\nwait 50\nup right\nwait 50\ndump /dev/null\n" +
              std::string(kEndWithLeftClick),
          [] { shell::RunExperiment(); });
  ASSERT_TRUE(result.returned);
  ASSERT_EQ(probes.size(), 2u);

  EXPECT_EQ(CountColour(probes[0].pixels, screen::MarkerColor), 0u);
  EXPECT_NE(probes[0].levels[0][16], 1000000) << "the held element was not let go";
  EXPECT_TRUE(std::find(image_holds.begin(), image_holds.end(), 0) != image_holds.end());

  EXPECT_EQ(probes[1].clamp_index, 16);
  EXPECT_EQ(probes[1].clamp_value, 2000000);
  EXPECT_TRUE(MarkerColumnsAre(probes[1].pixels, 330, 290, 330, screen::MarkerColor));
  EXPECT_EQ(N()[16], 2000000);
}

// No pixel of a bar of the image of `shown` is background: no erase has cut
// it. The marker, where drawn, may cover a bar.
bool BarsWhole(const std::vector<std::uint8_t>& pixels, const ChainArray& shown) {
  for (int i = 1; i <= simulation::chain.ChainLength; ++i) {
    const int column =
        chain_view::PlotXL(i, chain_view::view.ChainPlotWin) + shown[i] / simulation::DisplayScale;
    for (const int x : {column, column + 1}) {
      for (int y = 160; y <= 280; ++y) {
        if (PixelAt(pixels, x, y) == screen::colours.BackgroundColor) return false;
      }
    }
  }
  return true;
}

// Element 2 stands 17 pixels left, its bar on the columns of the marker
// around element 1; with the right button held the marker is erased in every
// pass, and at the end once more: neither erase may leave the bar cut.
TEST_F(ExperimentTest, ErasingTheMarkerLeavesTheBarsWhole) {
  simulation::chain.WaveCoupling1 = 0;  // the bar stays where it is
  simulation::chain.ClampIndex = 20;    // held until the first grip, far from element 2
  for (ChainArray* level : {simulation::chain.ChainNew, simulation::chain.ChainCur,
                            simulation::chain.ChainPrev, simulation::chain.ChainPrev2}) {
    (*level)[2] = -17 * simulation::DisplayScale;
  }
  chain_view::DrawImage(simulation::chain, chain_view::view);
  const auto result = Run(
      "wait 50\ndown right\nwait 150\ndump /dev/null\nup right\n" + std::string(kEndWithLeftClick),
      [] { shell::RunExperiment(); });
  ASSERT_TRUE(result.returned);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].levels[0][2], -17 * simulation::DisplayScale);
  EXPECT_TRUE(BarsWhole(probes[0].pixels, probes[0].levels[0])) << "while the clamp is open";
  EXPECT_TRUE(BarsWhole(Pixels(), N())) << "after the mode";
}

struct EndCase {
  const char* name;
  const char* script;  // after a drag of element 16
  std::int16_t x, y;   // pointer afterwards
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ExperimentEndTest : public ExperimentTest, public ::testing::WithParamInterface<EndCase> {};

// Esc and the pointer above row 35 both pass through the region above the
// band: the chain rests, and no piece of the marker stays behind.
TEST_P(ExperimentEndTest, EndsAtRestWithTheMarkerGone) {
  const EndCase& c = GetParam();
  chain_view::view.ClampX = 310;
  const auto result = Run(std::string("wait 50\nmove 320 280\nwait 100\n") + c.script,
                          [] { shell::RunExperiment(); });
  ASSERT_TRUE(result.returned);
  EXPECT_TRUE(AtRest({N(), *simulation::chain.ChainCur, *simulation::chain.ChainPrev,
                      *simulation::chain.ChainPrev2}));
  EXPECT_EQ(CountColour(Pixels(), screen::MarkerColor), 0u);
  const machine::MousePointerState pointer = machine::CurrentMousePointer();
  EXPECT_EQ(pointer.x, c.x);
  EXPECT_EQ(pointer.y, c.y);
  EXPECT_TRUE(pointer.visible);
  EXPECT_FALSE(machine::KeyPressed());
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.ContinueText.view());
}

INSTANTIATE_TEST_SUITE_P(Ways, ExperimentEndTest,
                         ::testing::Values(EndCase{"Esc", "key esc\n", 20, 5},
                                           EndCase{"AboveRow35", "move 300 20\n", 300, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Nonstop run ------------------------------------------------------------

struct NonstopCase {
  const char* name;
  const char* script;
};
void PrintTo(const NonstopCase& c, std::ostream* os) { *os << c.name; }

class NonstopTest : public ExperimentTest, public ::testing::WithParamInterface<NonstopCase> {};

TEST_P(NonstopTest, RunsUntilInterruptedAndSwallowsTheInterruption) {
  screen::settings.StartInNonstopMode = true;
  const auto result =
      Run(std::string("wait 100\ndump /dev/null\n") + GetParam().script, shell::RunNonstop);
  ASSERT_TRUE(result.returned);
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0].pointer.x, 600);
  EXPECT_EQ(probes[0].pointer.y, 140);
  EXPECT_FALSE(probes[0].pointer.visible);
  EXPECT_EQ(probes[0].status, screen::areas.StopText.view());

  EXPECT_GT(image_holds.size(), 2u);
  EXPECT_TRUE(std::all_of(image_holds.begin(), image_holds.end(), [](auto h) { return h == 0; }));
  EXPECT_FALSE(machine::KeyPressed()) << "the key that stopped the run was passed on";
  EXPECT_FALSE(screen::settings.StartInNonstopMode);
  EXPECT_EQ(screen::CurrentStatusText(), screen::areas.ContinueText.view());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, NonstopTest,
    ::testing::Values(NonstopCase{"Key", "key x\n"},
                      NonstopCase{"LeftButton", "down left\nwait 20\nup left\n"},
                      // A touchpad's tap: pressed and released between two reads.
                      NonstopCase{"LeftClickOfOneInstant", "down left\nup left\n"},
                      NonstopCase{"MiddleButton", "down middle\nwait 20\nup middle\n"},
                      NonstopCase{"AboveRow35", "move 300 20\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExperimentTest, NonstopDoesNotEndWithThePointerAtRow35) {
  const auto result = Run("wait 100\nmove 300 35\nwait 100\n", shell::RunNonstop);
  EXPECT_TRUE(result.script_ended) << "the run ended by itself";
}

// What the polls of a run ask the backend for; the scripted machine's own
// pump still does the work.
void (*scripted_pump)(int) = nullptr;
std::vector<int> pump_waits;
void RecordingPump(int wait_ms) {
  pump_waits.push_back(wait_ms);
  scripted_pump(wait_ms);
}

// Every image of a chain at rest draws nothing, yet the run computes on: one
// image per refresh (the scripted machine's 1/60 s), and no poll of it asks
// the backend to wait for input.
TEST_F(ExperimentTest, NonstopRunOfAChainAtRestComputesAnImageEveryRefresh) {
  machine::Backend backend = machine::CurrentBackend();
  scripted_pump = backend.pump;
  backend.pump = RecordingPump;
  machine::InstallBackend(backend);
  pump_waits.clear();
  const auto result = Run("wait 1000\nkey x\n", shell::RunNonstop);
  ASSERT_TRUE(result.returned);
  EXPECT_TRUE(AtRest({N(), *simulation::chain.ChainCur, *simulation::chain.ChainPrev,
                      *simulation::chain.ChainPrev2}));
  EXPECT_EQ(std::count_if(pump_waits.begin(), pump_waits.end(), [](int w) { return w != 0; }), 0)
      << "polls that asked to wait, of " << pump_waits.size();
  EXPECT_GE(image_holds.size(), 55u);
  EXPECT_LE(image_holds.size(), 61u);
}

}  // namespace
