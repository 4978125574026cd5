// The program's screen on the scripted machine, as start-up leaves it before
// the first image: graphics, pointer, the allocated chain, colours, plot and
// screen areas. Shared by the benchmarks.
#pragma once

#include <cstdint>

#include "formula/entry_screen.h"
#include "platform/graphics.h"
#include "platform/scripted/scripted.h"
#include "shell/colours.h"
#include "shell/graphics_startup.h"
#include "shell/pointer.h"
#include "shell/screen_areas.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/display.h"
#include "simulation/start_values.h"
#include "simulation/step_rules.h"

namespace bench {

inline bool SetUpProgramScreen() {
  scripted::InstallMachine();
  shell::ResetPointerState();
  shell::ResetColourState();
  shell::ResetScreenAreaState();
  simulation::ResetChainState();
  simulation::ResetBoundaryState();
  simulation::ResetStepRuleState();
  simulation::ResetDisplayState();
  simulation::ResetStartValueState();
  formula::ResetFormulaState();

  simulation::InitSimulation();
  simulation::InitDisplayProcs();
  formula::InitFormulaUnit();
  platform::RegisterBGIdriver(platform::kVgaDriver);
  std::int16_t driver = platform::kDetect;
  std::int16_t mode = 0;
  platform::InitGraph(driver, mode, "");
  shell::DisplayMaxX = static_cast<std::uint16_t>(platform::GetMaxX());
  shell::DisplayMaxY = static_cast<std::uint16_t>(platform::GetMaxY());
  shell::MouseInit();
  shell::SetPointerLimits();
  shell::MouseHide();
  if (!simulation::AllocateChain()) return false;
  simulation::ResetSimulation();
  simulation::SetupDisplay();
  shell::InitStatusTexts();
  shell::ClearArea(shell::PlotArea);
  return true;
}

}  // namespace bench
