#include "simulation/formula_step_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "formula/engine.h"
#include "numbers/numbers.h"
#include "simulation/chain_state.h"

namespace simulation {

namespace {

// Kept inside the 32-bit range with a margin before rounding.
const numbers::Extended kValueLimit = 2147000000;

std::int32_t ChainValue(const ChainArray* chain, int i) {
  return chain != nullptr ? (*chain)[i] : 0;
}

// The formula's value kept inside the limit and rounded. The value whatever
// the status: a formula that cannot be computed gives 0, and the element
// takes it.
[[gnu::always_inline]] inline std::int32_t ClampedValue(formula::Engine& engine,
                                                        const formula::Program& program) {
  numbers::Extended v;
#if defined(KAVENT_FORMULA_IN_DOUBLES)
  // An exact double is the 80-bit value: the same clamp and rounding, in
  // doubles. Where they were tried, the 80 bits are left.
  if (double d; program.InDoubles && formula::RunInDoubles(program, d)) {
    constexpr double kLimit = 2147000000;
    return static_cast<std::int32_t>(std::nearbyint(std::clamp(d, -kLimit, kLimit)));
  }
  v = program.InDoubles ? formula::RunIn80Bits(program).value : formula::Run(engine, program).value;
#else
  v = formula::Run(engine, program).value;
#endif
  return numbers::Round32(std::clamp(v, -kValueLimit, kValueLimit));
}

}  // namespace

formula::FormulaSeed FormulaSeedOfChain(const ChainState& chain) {
  formula::FormulaSeed seed;
  seed.y = ChainValue(chain.ChainCur, 3);
  // "yn" is element 3's next value at start-up and stays that for the whole
  // run: FormulaStepRule sets the other five per element, never this one.
  seed.yn = ChainValue(chain.ChainNew, 3);
  seed.ya = ChainValue(chain.ChainPrev, 3);
  seed.k = chain.WaveCoupling1;
  seed.dl = numbers::Sub32(seed.y, ChainValue(chain.ChainCur, 2));
  seed.dr = numbers::Sub32(ChainValue(chain.ChainCur, 4), seed.y);
  return seed;
}

// For i = 0..n:  N[i] = round(d * round(clamp(f(y, ya, k, dl, dr))))
// with y = C[i], ya = P[i], k = K1, dl = C[i] - C[i-1], dr = C[i+1] - C[i].
// With f = 2y - ya + k (dr - dl) this is the wave equation of material 1,
// except that k (dr - dl) is not rounded on its own.
void FormulaStepRule(ChainState& chain) {
  AssertChainAllocated(chain);
  numbers::Assert(chain.Formula.engine != nullptr && chain.Formula.text != nullptr,
                  "the formula rule is installed with its engine and text");
  formula::Engine& engine = *chain.Formula.engine;
  ChainArray& next = *chain.ChainNew;
  const ChainArray& cur = *chain.ChainCur;
  const ChainArray& prev = *chain.ChainPrev;
  // Elements n + 1 and -1 are read, so n stays below the array's end.
  const int n = std::min<int>(chain.ChainLength, ChainArray::kLast - 1);
  const float coupling = chain.WaveCoupling1;
  // Compiled when the text changed since the last step, then run per element.
  const formula::Program& program = formula::CompiledFormula(engine, *chain.Formula.text);
  for (int i = 0; i <= n; ++i) {
    formula::SetVariable(engine, formula::kCellY, cur[i]);
    formula::SetVariable(engine, formula::kCellYa, prev[i]);
    formula::SetVariable(engine, formula::kCellK, coupling);
    formula::SetVariable(engine, formula::kCellDl, numbers::Sub32(cur[i], cur[i - 1]));
    formula::SetVariable(engine, formula::kCellDr, numbers::Sub32(cur[i + 1], cur[i]));
    next[i] = numbers::RoundProduct32(ClampedValue(engine, program), Damping);
  }
  if (chain.RightBoundaryProc != nullptr) chain.RightBoundaryProc(chain);
  if (chain.LeftBoundaryProc != nullptr) chain.LeftBoundaryProc(chain);
  RotateTimeLevels(chain);
}

}  // namespace simulation
