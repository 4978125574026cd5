// Arbitrary bytes as a configuration file, loaded the way the program loads
// one: LoadConfig reads it from disk on a scripted machine, and a file it
// takes is set going as the file list's item does and run for a few images
// of the file's own step count, with the display off (the steps, the ends,
// the collisions and the conversion to screen points run; no pixel is
// drawn, which would cost a thousand times more).
//
// Nothing may crash or overflow, a refused file must leave the stored state
// exactly as it was, and no message box may wait for ever (a key always
// comes).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/mode_box.h"
#include "formula/entry_screen.h"
#include "machine/graphics/graphics.h"
#include "menus/config_files.h"
#include "screen/run_settings.h"
#include "shell/program.h"
#include "simulation/boundaries.h"
#include "simulation/step_rules.h"

namespace {

constexpr int kImages = 3;

// Absolute, so that the harness never depends on (or changes) the current
// directory: libFuzzer's corpus and artifact paths may be relative to it.
std::string input_path;

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_config_images: %s\n", what);
  std::abort();
}

// The program's state as a file holds it, with the file's copy of the formula.
config::ConfigRecord StoredState() {
  return config::CaptureConfig(shell::ProgramConfigSources(config::StoredFormulaText));
}

// The machine and the program's globals as its start-up leaves them.
void StartProgram() {
  scripted::Options options;
  options.grace_ms = 2000;  // a message box that ignores its key ends the run: a failure
  scripted::InstallMachine(options);
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
}

// The loaded state set going as the file list's item does (without the
// plot's redraw), then the images.
void RunLoadedState() {
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
  simulation::ApplyBoundaryKinds(simulation::chain);
  chain_view::SetupChainPlot(simulation::chain, chain_view::view);
  formula::SetFormulaText(config::StoredFormulaText);
  chain_view::view.DrawChainProc = nullptr;  // the display off
  for (int image = 0; image < kImages; ++image) {
    chain_view::NextImage(simulation::chain, chain_view::view,
                          {.steps = screen::settings.StepsPerImage});
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kavent-fuzz-config-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  input_path = std::filesystem::absolute(dir / "input.cfg").string();
  static const std::filesystem::path to_remove = dir;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(to_remove, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StartProgram();
  {
    std::ofstream out(input_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("cannot write the input file");
  }
  const auto before = config::EncodeConfig(StoredState());
  const auto draw_before = chain_view::view.DrawChainProc;

  // Only the load runs under the script: the images may click for a long
  // virtual time when elements collide, and need no input.
  bool loaded = false;
  scripted::QueueScript("wait 20\nkey Enter");
  const scripted::RunResult result =
      scripted::Run([&] { loaded = menus::LoadConfig(input_path, shell::ProgramConfigTargets()); });
  if (!result.returned) Fail("the load did not come back");
  if (!loaded && (config::EncodeConfig(StoredState()) != before ||
                  chain_view::view.DrawChainProc != draw_before)) {
    Fail("a refused file changed the state");
  }
  if (loaded && size < config::kConfigFileSize) Fail("a short file was taken");
  if (loaded && (screen::settings.StepsPerImage < config::kMinStepsPerImage ||
                 screen::settings.StepsPerImage > config::kMaxStepsPerImage)) {
    Fail("a step count outside the steps menu's range was taken");
  }
  if (loaded) RunLoadedState();
  return 0;
}
