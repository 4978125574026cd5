// Formulas whose chain depends on the last bit of Sin, Cos, Atan, Exp or Ln:
// a result on a rounding tie of the element value (42.25^.5 = 6.5 exactly),
// or a last bit that a cancellation magnifies. Every build must give the
// chain of the correctly rounded functions. The expected values come from
// exact arithmetic: each operation's result rounded to 64 bits from a
// 400-bit evaluation, then the step rule's rounding and damping. x86's C
// library gave the values in the comments.
#include <gtest/gtest.h>

#include <cstdint>

#include "chain_view/start_values.h"
#include "formula/formula_text.h"
#include "formula_chain_fixture.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/formula_step_rule.h"
#include "simulation/step_rules.h"

namespace {

class LastBitFormulaTest : public formula_test::FormulaChainTest {};

void NoEnd(simulation::ChainState&) {}

TEST_F(LastBitFormulaTest, EveryBuildGivesTheChainOfTheCorrectlyRoundedFunctions) {
  struct Case {
    const char* formula;
    int steps;
    std::int32_t value;      // of every element, from a chain at rest
    std::int32_t start = 0;  // every element's value and previous value
  };
  const Case cases[] = {
      // e^(ln 42.25 / 2) = 6.5 + 2^-61 (x86: 6.5, to the even 6).
      {"42.25^.5", 1, 7},
      // 88.5 - 3 * 2^-57 (x86: above the tie, 89).
      {"7832.25^.5", 1, 88},
      // 10.5 - 2^-60 (x86: 11).
      {"exp(ln(10.5))", 1, 10},
      // e^(ln 3) = 3 exactly (x86: 3 + 2^-62, 22 more each step, 22 000).
      {"y+(exp(ln(3))-3)*1e20", 1000, 0},
      // 7 - 2^-61: 43 less each step (x86: 43 more, 43 000).
      {"y+(exp(ln(7))-7)*1e20", 1000, -43000},
      // The last bit of cos 11 is 42 of these units (x86: 78574876).
      {"(cos(11)-.00442569798805)*1e23", 1, 78574834},
      // Of atan 12, 108 units (x86: 455389477).
      {"(atan(12)-1.487655094906)*1e21", 1, 455389369},
      // Of sin 113, 68 units (x86: 90140221).
      {"(sin(113)+.0971819058932)*1e22", 1, -90140153},
      // ln(1 - 2^-63) = -2^-63 - 2^-127 - 2^-191 / 3 ...: just beyond the
      // halfway point, times 2^62 -0.5 - 2^-64 (the double-double: -0.5, 0).
      {"ln(.9999999999999999999)*y*y*4", 1, -1, 1 << 30},
  };
  chain.LeftBoundaryProc = NoEnd;
  chain.RightBoundaryProc = NoEnd;
  for (const Case& c : cases) {
    *chain.ChainNew = {};
    *chain.ChainCur = {};
    *chain.ChainPrev = {};
    for (int i = -1; i <= chain.ChainLength + 1; ++i) {
      (*chain.ChainCur)[i] = c.start;
      (*chain.ChainPrev)[i] = c.start;
    }
    formula::SetFormulaText(c.formula);
    for (int k = 0; k < c.steps; ++k) simulation::FormulaStepRule(chain);
    for (int i = 0; i <= chain.ChainLength; ++i) {
      const std::int32_t value = (*chain.ChainCur)[i];
      if (value != c.value) {
        ADD_FAILURE() << c.formula << ": element " << i << " is " << value << ", not " << c.value;
        break;
      }
    }
  }
}

}  // namespace
