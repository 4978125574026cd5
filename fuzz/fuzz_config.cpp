// Arbitrary bytes as a configuration file, for the reader: DecodeConfig checks
// them, and a file it takes is applied and set up as a load's callers do (step
// rule, boundary procedures, element spacing, plot window, formula text). No
// image is drawn here (fuzz_config_images runs the images), so this target
// runs thousands of files a second.
//
// A refused file must leave the record alone; a taken one must hold only
// values the program can run (the ranges the decoder promises) and be
// exactly what the globals hold after it is applied.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/mode_box.h"
#include "formula/entry_screen.h"
#include "machine/graphics/graphics.h"
#include "menus/config_files.h"
#include "screen/run_settings.h"
#include "shell/program.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_config: %s\n", what);
  std::abort();
}

// The program's state as a file holds it, with the file's copy of the formula.
config::ConfigRecord StoredState() {
  return config::CaptureConfig(shell::ProgramConfigSources(config::StoredFormulaText));
}

// The program as its start-up leaves it, once: every input replaces the
// stored state as a whole, and the set-up derives the rest from it.
config::ConfigRecord StartProgram() {
  scripted::InstallMachine({});
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
  return StoredState();
}

bool Plausible(const config::ConfigRecord& r) {
  const auto coupling = [](float k) { return std::isfinite(k) && k >= 0.0f; };
  return (r.ChainLength == 16 || r.ChainLength == 32 || r.ChainLength == 64) &&
         r.MaterialBoundary >= 1 && r.StepsPerImage >= config::kMinStepsPerImage &&
         r.StepsPerImage <= config::kMaxStepsPerImage && coupling(r.DiffusionCoupling1) &&
         coupling(r.WaveCoupling1) && coupling(r.DiffusionCoupling2) && coupling(r.WaveCoupling2) &&
         r.FormulaText.size() <= 30;
}

// Field by field: encoding both would cost more than the whole reader.
bool SameRecord(const config::ConfigRecord& a, const config::ConfigRecord& b) {
  const auto same_float = [](float x, float y) {
    return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
  };
  for (std::size_t level = 0; level < a.Levels.size(); ++level) {
    if (a.Levels[level].values != b.Levels[level].values) return false;
  }
  return a.StepsPerImage == b.StepsPerImage && a.ChainLength == b.ChainLength &&
         same_float(a.DiffusionCoupling1, b.DiffusionCoupling1) &&
         same_float(a.WaveCoupling1, b.WaveCoupling1) &&
         same_float(a.DiffusionCoupling2, b.DiffusionCoupling2) &&
         same_float(a.WaveCoupling2, b.WaveCoupling2) &&
         a.MaterialDeviation == b.MaterialDeviation && a.MaterialBoundary == b.MaterialBoundary &&
         a.CalcMode == b.CalcMode && a.RightBoundaryKind == b.RightBoundaryKind &&
         a.LeftBoundaryKind == b.LeftBoundaryKind && a.BoundaryPeriod == b.BoundaryPeriod &&
         a.LeftPhase == b.LeftPhase && a.RightPhase == b.RightPhase &&
         a.DisplayStyle == b.DisplayStyle && a.AltImageMode == b.AltImageMode &&
         a.MonoDisplay == b.MonoDisplay && a.LeftPulseCounter == b.LeftPulseCounter &&
         a.RightPulseCounter == b.RightPulseCounter &&
         a.StartInExperimentMode == b.StartInExperimentMode &&
         a.StartInNonstopMode == b.StartInNonstopMode && a.FormulaText == b.FormulaText;
}

// What the file list's item does after its loads, without the redraw (the
// plot window brings the spacing of the loaded length).
void SetUpLoadedState() {
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, simulation::chain.CalcMode);
  simulation::ApplyBoundaryKinds(simulation::chain);
  chain_view::SetupChainPlot(simulation::chain, chain_view::view);
  formula::SetFormulaText(config::StoredFormulaText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const config::ConfigRecord start = StartProgram();
  config::ApplyConfig(start, shell::ProgramConfigTargets());

  config::ConfigRecord record;
  record.ChainLength = 77;  // a marker a refusal must leave
  const std::span<const std::uint8_t> bytes(data, size);
  if (config::DecodeConfig(bytes, record) != config::ConfigCheck::kOk) {
    if (record.ChainLength != 77) Fail("a refused file changed the record");
    return 0;
  }
  if (size < config::kConfigFileSize) Fail("a short file was taken");
  if (!Plausible(record)) Fail("a file with values the program cannot run was taken");

  config::ApplyConfig(record, shell::ProgramConfigTargets());
  if (!SameRecord(StoredState(), record)) Fail("the globals do not hold the taken file");
  SetUpLoadedState();
  if (simulation::chain.ElementSpacing != machine::GetMaxX() / simulation::chain.ChainLength) {
    Fail("the element spacing does not follow the loaded chain length");
  }
  return 0;
}
