#include <gtest/gtest.h>

#include <cstdint>

#include "backends/scripted/scripted.h"
#include "formula/engine.h"
#include "formula/entry_screen.h"
#include "formula/formula_text.h"
#include "numbers/extended.h"
#include "shell/program.h"
#include "simulation/chain_state.h"
#include "simulation/formula_step_rule.h"

namespace {

numbers::Extended Value(const char* text) {
  const formula::Evaluation e = formula::Evaluate(formula::engine, text);
  EXPECT_EQ(e.status, 2) << text;
  return e.value;
}

// Neither subsystem's own start-up joins them: the shell installs the formula
// rule and seeds the formula's variables from the chain as it stands when the
// screen starts.
TEST(StartUpTest, JoinsTheFormulaRuleToTheSimulation) {
  scripted::InstallMachine();
  shell::ResetProgramState();
  EXPECT_EQ(simulation::chain.FormulaStepProc, nullptr);
  shell::StartMachineAndChain();
  EXPECT_EQ(simulation::chain.FormulaStepProc, &simulation::FormulaStepRule);
  EXPECT_EQ(simulation::chain.Formula.engine, &formula::engine);
  EXPECT_EQ(simulation::chain.Formula.text, &formula::texts.FormulaText);

  (*simulation::chain.ChainCur)[2] = 5;
  (*simulation::chain.ChainCur)[3] = 12;
  (*simulation::chain.ChainCur)[4] = 20;
  (*simulation::chain.ChainPrev)[3] = 11;
  shell::StartScreen();
  EXPECT_EQ(Value("y"), 12);
  EXPECT_EQ(Value("ya"), 11);
  EXPECT_EQ(Value("dl"), 7);
  EXPECT_EQ(Value("dr"), 8);
  EXPECT_EQ(Value("k"), numbers::Extended(simulation::chain.WaveCoupling1));
  shell::ResetProgramState();
}

}  // namespace
