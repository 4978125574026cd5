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
  simulation::ResetDisplayState();
}

// Graphics and pointer as the shell's start-up leaves them (on `hardware`).
inline void StartMachine(platform::GraphicsHardware hardware = platform::GraphicsHardware::kVga) {
  screen_test::StartScreenMachine(hardware);
}

// The chain after the start-up steps: allocated, reset, colours and plot set
// up, the wave rule selected.
inline void StartChain() {
  ResetSimulationModules();
  simulation::InitSimulation(simulation::chain);
  screen::Click();
  simulation::chain.CollisionHook = screen::ClickWithoutWaiting;
  simulation::InitDisplayProcs(simulation::chain, simulation::chain_view);
  ASSERT_TRUE(simulation::AllocateChain(simulation::chain));
  simulation::ResetSimulation(simulation::chain);
  simulation::SetupDisplay(simulation::chain, simulation::chain_view);
  simulation::SelectCalcMode(simulation::chain, simulation::chain_view, simulation::chain.CalcMode);
}

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartMachine();
    StartChain();
  }
  void TearDown() override { ResetSimulationModules(); }

  static simulation::ChainArray& N() { return *simulation::chain.ChainNew; }
  static simulation::ChainArray& C() { return *simulation::chain.ChainCur; }
  static simulation::ChainArray& P() { return *simulation::chain.ChainPrev; }
  static simulation::ChainArray& P2() { return *simulation::chain.ChainPrev2; }

  // Sets an element in the three levels a disturbance at rest occupies.
  static void SetAtRest(int i, std::int32_t value) {
    N()[i] = value;
    C()[i] = value;
    P()[i] = value;
  }

  static void Steps(int count) {
    for (int k = 0; k < count; ++k) simulation::chain.StepProc(simulation::chain);
  }

  static std::uint8_t PixelAt(int x, int y) {
    return platform::FramePixels()[y * platform::FrameWidth() + x];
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
