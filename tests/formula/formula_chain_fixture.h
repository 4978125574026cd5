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
    simulation::InitSimulation(chain);
    ASSERT_TRUE(simulation::AllocateChain(chain));
    chain_view::ResetSimulation(chain);
    // The simulation's reset emptied FormulaStepProc.
    chain.FormulaStepProc = simulation::FormulaStepRule;
    chain.Formula = {.engine = &formula::engine, .text = &formula::texts.FormulaText};
    formula::InitFormulaEngine(formula::engine, simulation::FormulaSeedOfChain(chain));
  }
  void TearDown() override {
    simulation::ResetChainState();
    simulation::ResetBoundaryState();
    formula::ResetFormulaState();
  }

  // The tests' own chain, handed to the rule and the engine's seed.
  simulation::ChainState chain;
};

}  // namespace formula_test
