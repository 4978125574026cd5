// Arbitrary bytes as a configuration file: LoadConfig reads them from disk on
// a scripted machine, and a file it takes is then run for a few images the
// way the file list's item continues. Nothing may crash or overflow, a
// refused file must leave the stored state exactly as it was, and no message
// box may wait for ever (a key always comes).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formula/entry_screen.h"
#include "formula/evaluator.h"
#include "menus/config_files.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/scripted/scripted.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/run_settings.h"
#include "screen/screen_areas.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/display.h"
#include "simulation/formula_step_rule.h"
#include "simulation/start_values.h"
#include "simulation/step_rules.h"
#include "toolkit/menu.h"

namespace {

std::string work_dir;

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_config: %s\n", what);
  std::abort();
}

// The machine and the program's globals as its start-up leaves them.
void StartProgram() {
  scripted::Options options;
  options.dir = work_dir;
  options.grace_ms = 2000;  // a message box that ignores its key ends the run: a failure
  scripted::InstallMachine(options);
  screen::ResetPointerState();
  screen::ResetColourState();
  screen::ResetGraphicsStartupState();
  screen::ResetScreenAreaState();
  screen::ResetRunSettings();
  toolkit::ResetMenuState();
  formula::ResetFormulaState();
  simulation::ResetChainState();
  simulation::ResetBoundaryState();
  simulation::ResetStepRuleState();
  simulation::ResetDisplayState();
  simulation::ResetStartValueState();
  menus::ResetConfigState();

  simulation::InitSimulation();
  simulation::InitDisplayProcs();
  formula::InitFormulaUnit();
  simulation::FormulaStepProc = simulation::FormulaStepRule;
  screen::RegisterDrivers();
  screen::RegisterFonts();
  screen::InitGraphics(platform::kDetect, 0);
  screen::MouseInit();
  screen::SetPointerLimits();
  if (!simulation::AllocateChain()) Fail("no chain");
  simulation::ResetSimulation();
  simulation::SetupDisplay();
  screen::InitScreenAreas();
  simulation::SelectStepRule(simulation::CalcMode);
  simulation::ApplyBoundaryKinds();
  formula::InitFormulaEngine(simulation::FormulaSeedOfChain());
  simulation::DrawImage();
}

// The loaded state set going as the file list's item does, then two images
// of at most a few steps each (negative counts included: a file may hold any
// StepsPerImage). Few images, since a wild chain draws lines across the
// whole screen.
void RunLoadedState() {
  simulation::SelectStepRule(simulation::CalcMode);
  simulation::ApplyBoundaryKinds();
  simulation::ElementSpacing = platform::GetMaxX() / simulation::ChainLength;
  simulation::SetupChainPlot();
  simulation::RedrawPlot();
  formula::SetFormulaText(menus::StoredFormulaText);
  const auto steps = static_cast<std::int16_t>(std::clamp<int>(screen::StepsPerImage, -2, 3));
  for (int image = 0; image < 2; ++image) simulation::NextImage(steps, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  work_dir = (std::filesystem::temp_directory_path() /
              ("kavent-fuzz-config-" + std::to_string(::getpid())))
                 .string();
  std::filesystem::create_directories(work_dir);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(work_dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartProgram();
  {
    std::ofstream out("input.cfg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("cannot write the input file");
  }
  const auto before = menus::EncodeConfig(menus::CaptureConfig());
  const auto draw_before = simulation::DrawChainProc;

  // Only the load runs under the script: the images may click for a long
  // virtual time when elements collide, and need no input.
  bool loaded = false;
  scripted::QueueScript("wait 20\nkey Enter");
  const scripted::RunResult result = scripted::Run([&] { loaded = menus::LoadConfig("input.cfg"); });
  if (!result.returned) Fail("the load did not come back");
  if (!loaded && (menus::EncodeConfig(menus::CaptureConfig()) != before ||
                  simulation::DrawChainProc != draw_before)) {
    Fail("a refused file changed the state");
  }
  if (loaded && size < menus::kConfigFileSize) Fail("a short file was taken");
  if (loaded) RunLoadedState();
  return 0;
}
