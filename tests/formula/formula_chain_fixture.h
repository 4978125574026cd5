// The formula step rule on an allocated chain at rest, joined to the engine
// as the shell's start-up joins them, for the tests that step the chain
// with a formula.
#pragma once

#include <gtest/gtest.h>

#include "chain_view/start_values.h"
#include "formula/entry_screen.h"
#include "formula_fixture.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/formula_step_rule.h"

namespace formula_test {

class FormulaChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartFormulaMachine();
    simulation::ResetChainState();
    simulation::ResetBoundaryState();
    simulation::InitSimulation(simulation::chain);
    ASSERT_TRUE(simulation::AllocateChain(simulation::chain));
    simulation::ResetSimulation(simulation::chain);
    // The simulation's reset emptied FormulaStepProc.
    simulation::chain.FormulaStepProc = simulation::FormulaStepRule;
    formula::InitFormulaEngine(simulation::FormulaSeedOfChain(simulation::chain));
  }
  void TearDown() override {
    simulation::ResetChainState();
    simulation::ResetBoundaryState();
    formula::ResetFormulaState();
  }
};

}  // namespace formula_test
