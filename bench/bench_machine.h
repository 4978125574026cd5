// The program's screen on the scripted machine, set up by the program's own
// start-up (without the command line and the experiment mode). Shared by the
// benchmarks.
#pragma once

#include "platform/scripted/scripted.h"
#include "shell/program.h"
#include "simulation/chain_state.h"

namespace bench {

inline bool SetUpProgramScreen() {
  scripted::InstallMachine();
  shell::ResetProgramState();
  shell::StartMachineAndChain();
  shell::StartScreen();
  return simulation::ChainAllocated();
}

}  // namespace bench
