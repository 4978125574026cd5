// A scripted machine with the graphics screen and the chain set up the way
// the program's start-up leaves them, for the simulation's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "backends/scripted/scripted.h"
#include "chain_view/display.h"
#include "chain_view/mode_box.h"
#include "chain_view/start_values.h"
#include "machine/dos/mouse_driver.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen/graphics_startup.h"
#include "screen/pointer.h"
#include "screen/tones.h"
#include "screen_fixture.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/step_rules.h"

namespace simulation_test {

inline void ResetSimulationModules() {
  simulation::ResetChainState();
  simulation::ResetBoundaryState();
  chain_view::ResetDisplayState();
}

// Graphics and pointer as the shell's start-up leaves them (on `hardware`).
inline void StartMachine(machine::GraphicsHardware hardware = machine::GraphicsHardware::kVga) {
  screen_test::StartScreenMachine(hardware);
}

// The chain after the start-up steps: allocated, reset, colours and plot set
// up, the wave rule selected.
inline void StartChain(simulation::ChainState& chain) {
  ResetSimulationModules();
  simulation::InitSimulation(chain);
  screen::Click();
  chain.CollisionHook = screen::ClickWithoutWaiting;
  chain_view::InitDisplayProcs(chain, chain_view::view);
  ASSERT_TRUE(simulation::AllocateChain(chain));
  chain_view::ResetSimulation(chain);
  chain_view::SetupDisplay(chain, chain_view::view);
  chain_view::SelectCalcMode(chain, chain_view::view, chain.CalcMode);
}

// The tests' own chain, handed to the rules the way the program hands its
// one: a test reaches no chain it was not given. Its name hides the
// program's in the tests' bodies.
class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartMachine();
    StartChain(chain);
  }
  void TearDown() override { ResetSimulationModules(); }

  simulation::ChainArray& N() { return *chain.ChainNew; }
  simulation::ChainArray& C() { return *chain.ChainCur; }
  simulation::ChainArray& P() { return *chain.ChainPrev; }
  simulation::ChainArray& P2() { return *chain.ChainPrev2; }

  // Sets an element in the three levels a disturbance at rest occupies.
  void SetAtRest(int i, std::int32_t value) {
    N()[i] = value;
    C()[i] = value;
    P()[i] = value;
  }

  void Steps(int count) {
    for (int k = 0; k < count; ++k) chain.StepProc(chain);
  }

  simulation::ChainState chain;

  static std::uint8_t PixelAt(int x, int y) {
    return machine::FramePixels()[y * machine::FrameWidth() + x];
  }

  // The screen rows y1..y2 of column x all have colour.
  static bool ColumnIs(int x, int y1, int y2, std::uint8_t colour) {
    for (int y = y1; y <= y2; ++y) {
      if (PixelAt(x, y) != colour) return false;
    }
    return true;
  }
};

}  // namespace simulation_test
