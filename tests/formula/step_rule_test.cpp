#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "chain_view/mode_box.h"
#include "chain_view/start_values.h"
#include "extended_print.h"
#include "formula/entry_screen.h"
#include "formula_chain_fixture.h"
#include "numbers/numbers.h"
#include "simulation/boundaries.h"
#include "simulation/chain_state.h"
#include "simulation/formula_step_rule.h"
#include "simulation/step_rules.h"

namespace formula {
// Failures name the seed's fields.
void PrintTo(const FormulaSeed& s, std::ostream* os) {
  *os << "{y " << s.y << ", yn " << s.yn << ", ya " << s.ya << ", k " << s.k << ", dl " << s.dl
      << ", dr " << s.dr << "}";
}
}  // namespace formula

namespace {

using simulation::ChainArray;

class FormulaStepTest : public formula_test::FormulaChainTest {
 protected:
  ChainArray& N() { return *chain.ChainNew; }
  ChainArray& C() { return *chain.ChainCur; }
  ChainArray& P() { return *chain.ChainPrev; }
  int Length() { return chain.ChainLength; }
  void ClearAll() {
    N() = {};
    C() = {};
    P() = {};
  }

  // A bell of 2 pixels in the middle, moving one element per step to the
  // right: gentle enough that no two elements collide on 64 elements.
  void Disturb() {
    const int middle = Length() / 2;
    const auto bell = [this](int d) {
      const auto k = static_cast<std::size_t>(std::abs(d));
      return k < chain.BellTable.size() ? chain.BellTable[k] / 50 : 0;
    };
    for (int i = -1; i <= Length() + 1; ++i) {
      N()[i] = C()[i] = bell(i - middle);
      P()[i] = bell(i + 1 - middle);
    }
  }
};

void NoEnd(simulation::ChainState&) {}

// Records the order in which the step calls the ends, and marks the cells
// that only the ends may write.
std::vector<char> end_calls;
void RightEnd(simulation::ChainState& chain) {
  end_calls.push_back('R');
  (*chain.ChainNew)[chain.ChainLength + 1] = 4242;
}
void LeftEnd(simulation::ChainState& chain) {
  end_calls.push_back('L');
  (*chain.ChainNew)[-1] = -4242;
}

TEST_F(FormulaStepTest, ModeThreeRunsTheFormulaRule) {
  chain_view::SelectCalcMode(chain, chain_view::view, simulation::CalculationMode::kFormula);
  EXPECT_EQ(chain.StepProc, &simulation::FormulaStepRule);
}

TEST_F(FormulaStepTest, TheSeedIsElementThreeOfTheChainAndTheCoupling) {
  C()[2] = 5;
  C()[3] = 12;
  C()[4] = 20;
  N()[3] = 13;
  P()[3] = 11;
  chain.WaveCoupling1 = 0.25f;
  EXPECT_EQ(simulation::FormulaSeedOfChain(chain),
            (formula::FormulaSeed{.y = 12, .yn = 13, .ya = 11, .k = 0.25f, .dl = 7, .dr = 8}));
}

TEST(FormulaSeedTest, WithoutAChainTheSeedIsZeroButTheCoupling) {
  simulation::ChainState chain;
  chain.WaveCoupling1 = 0.5f;
  EXPECT_EQ(simulation::FormulaSeedOfChain(chain), (formula::FormulaSeed{.k = 0.5f}));
}

// Clamped to +-2147000000 first, rounded, then damped by 0.9999999.
// The rule works on the text and engine its chain names, not on the
// program's: a second engine keeps its own variables and program.
TEST_F(FormulaStepTest, TheChainNamesTheTextAndTheEngineTheRuleWorksOn) {
  const auto own = std::make_unique<formula::Engine>();
  formula::SeedVariables(*own, simulation::FormulaSeedOfChain(chain));
  const machine::String30 own_text{std::string_view("y + yn + 7")};
  chain.Formula = {.engine = own.get(), .text = &own_text};
  chain.RightBoundaryProc = NoEnd;
  chain.LeftBoundaryProc = NoEnd;
  formula::SetVariable(formula::engine, formula::kCellY, 99);
  for (int k = 0; k < 2; ++k) simulation::FormulaStepRule(chain);
  for (int i = 0; i <= Length(); ++i) ASSERT_EQ(C()[i], 14) << i;  // 7 each step
  EXPECT_EQ(formula::Evaluate(formula::engine, "y").value, 99);
  EXPECT_EQ(formula::Evaluate(*own, "y").value, 7);  // the last element's
  formula::ResetEngine(*own);
}

TEST_F(FormulaStepTest, LargeValuesAreClampedBeforeTheDamping) {
  struct Case {
    const char* formula;
    std::int32_t value;
  };
  for (const Case& c :
       {Case{"5E9", 2146999785}, Case{"-5e9", -2146999785}, Case{"1E4000", 2146999785},
        Case{"2147000000", 2146999785}, Case{"2147000001", 2146999785},
        Case{"2146999999.5", 2146999785}, Case{"10000000", 9999999}, Case{"1000000", 1000000}}) {
    chain.RightBoundaryProc = NoEnd;
    chain.LeftBoundaryProc = NoEnd;
    formula::SetFormulaText(c.formula);
    simulation::FormulaStepRule(chain);
    for (int i = 0; i <= Length(); ++i) ASSERT_EQ(C()[i], c.value) << c.formula << " element " << i;
  }
}

TEST_F(FormulaStepTest, AnUnusableFormulaSetsTheElementsToZeroAndLeavesTheEndsToTheirRules) {
  for (const char* formula : {"2+", "y/0", "2y"}) {
    Disturb();
    end_calls.clear();
    chain.RightBoundaryProc = RightEnd;
    chain.LeftBoundaryProc = LeftEnd;
    formula::SetFormulaText(formula);
    simulation::FormulaStepRule(chain);
    for (int i = 0; i <= Length(); ++i) ASSERT_EQ(C()[i], 0) << formula << " element " << i;
    EXPECT_EQ(C()[-1], -4242);
    EXPECT_EQ(C()[Length() + 1], 4242);
    EXPECT_EQ(end_calls, (std::vector<char>{'R', 'L'}));
  }
}

TEST_F(FormulaStepTest, TheDefaultFormulaLeavesAChainAtRestAtZero) {
  chain_view::SelectCalcMode(chain, chain_view::view, simulation::CalculationMode::kFormula);
  for (int k = 0; k < 10; ++k) chain.StepProc(chain);
  for (int i = -1; i <= Length() + 1; ++i) ASSERT_EQ(C()[i], 0) << i;
}

// The wave rule adds round(k lap) to the integer 2y - ya; the formula rounds
// the whole value once. The two agree except at an exact tie of k lap,
// which with k = 0.01f needs lap to be an odd multiple of 2^28.
TEST_F(FormulaStepTest, TheDefaultFormulaMovesTheChainLikeTheWaveRule) {
  for (const std::int16_t length : {16, 32, 64}) {
    simulation::SetChainLength(chain, length);
    simulation::ClearChainValues(chain, machine::GetMaxX());
    simulation::ApplyBoundaryKinds(chain);
    Disturb();
    const ChainArray start_new = N();
    const ChainArray start_cur = C();
    const ChainArray start_prev = P();
    const auto run = [&](simulation::ChainRule rule) {
      N() = start_new;
      C() = start_cur;
      P() = start_prev;
      for (int k = 0; k < 200; ++k) rule(chain);
      return C();
    };
    const ChainArray wave = run(simulation::WaveStep);
    const ChainArray own = run(simulation::FormulaStepRule);
    for (int i = -1; i <= length + 1; ++i) ASSERT_EQ(wave[i], own[i]) << length << " at " << i;
    EXPECT_NE(wave.values, ChainArray{}.values) << "the disturbance is still there";
  }
}

TEST_F(FormulaStepTest, AtATieTheDefaultFormulaRoundsOnceInsteadOfTwice) {
  // A step up of 2^28 behind element 5 (rising, so nothing collides):
  // lap(5) = 2^28, so k lap = 2684354.5 exactly, and 2y - ya = 1.
  chain.LeftBoundaryProc = NoEnd;
  chain.RightBoundaryProc = NoEnd;
  const auto step = [&](simulation::ChainRule rule) {
    ClearAll();
    for (int i = 6; i <= Length() + 1; ++i) C()[i] = P()[i] = 1 << 28;
    P()[5] = -1;
    rule(chain);
    return C()[5];
  };
  EXPECT_EQ(step(simulation::WaveStep), 2684355);         // 1 + 2684354, damped
  EXPECT_EQ(step(simulation::FormulaStepRule), 2684356);  // 2684356 (the even one), damped
}

TEST_F(FormulaStepTest, APulseWaitsForTheWaveRule) {
  chain.LeftPulseCounter = simulation::PulseLength;
  for (int k = 0; k < 5; ++k) simulation::FormulaStepRule(chain);
  EXPECT_EQ(chain.LeftPulseCounter, simulation::PulseLength);
  simulation::WaveStep(chain);
  EXPECT_EQ(chain.LeftPulseCounter,
            simulation::PulseLength - 2);  // the left end acts twice
}

TEST_F(FormulaStepTest, EachElementSeesItsOwnQuantities) {
  // y + 1000 ya + 10^6 (dr - dl) identifies what the formula was given.
  for (int i = -1; i <= Length() + 1; ++i) {
    C()[i] = i * i;
    P()[i] = i;
  }
  chain.RightBoundaryProc = NoEnd;
  chain.LeftBoundaryProc = NoEnd;
  formula::SetFormulaText("y + 1000*ya + 1000000*(dr-dl) + k*0");
  simulation::FormulaStepRule(chain);
  for (int i = 0; i <= Length(); ++i) {
    // dr - dl = (i+1)^2 - 2 i^2 + (i-1)^2 = 2
    const numbers::Extended expected =
        numbers::Extended(i * i) + numbers::Extended(1000) * i + 2000000;
    ASSERT_EQ(C()[i], numbers::Round32(expected * simulation::Damping)) << i;
  }
}

}  // namespace
