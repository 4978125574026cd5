// The program's screen on the scripted machine, set up by the program's own
// start-up (without the command line and the experiment mode). Shared by the
// benchmarks.
#pragma once

#include <cstdint>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/mode_box.h"
#include "machine/graphics/graphics.h"
#include "shell/program.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"

namespace bench {

inline bool SetUpProgramScreen() {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
  return simulation::ChainAllocated(simulation::chain);
}

// A chain that keeps moving without collisions on the program's screen: 64
// elements, the wave absorbed at the left end and the right end driven with
// the long period (no standing wave builds up), in calculation mode
// calc_mode; coupling 0 keeps the start-up's. False without a chain or a
// step rule.
inline bool SetUpMovingChain(simulation::CalculationMode calc_mode, int coupling = 0) {
  if (!SetUpProgramScreen()) return false;
  simulation::SetChainLength(simulation::chain, 64);
  if (coupling != 0) {
    simulation::SetCoupling(simulation::chain, static_cast<simulation::CouplingLevel>(coupling));
    simulation::UpdateMaterial2Couplings(simulation::chain);
  }
  simulation::chain.ElementSpacing = machine::GetMaxX() / 64;
  chain_view::SetupDisplay(simulation::chain, chain_view::view);
  simulation::chain.CalcMode = calc_mode;
  chain_view::SelectCalcMode(simulation::chain, chain_view::view, calc_mode);
  simulation::chain.LeftBoundaryKind = simulation::BoundaryKind::kAbsorbing;
  simulation::chain.RightBoundaryKind = simulation::BoundaryKind::kPeriodicSlow;
  simulation::ApplyBoundaryKinds(simulation::chain);
  chain_view::DrawImage(simulation::chain, chain_view::view);
  return simulation::ChainAllocated(simulation::chain) && simulation::chain.StepProc != nullptr;
}

}  // namespace bench
