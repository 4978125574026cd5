// The time-step rule of calculation mode 3: every element's new value is the
// user's formula, evaluated on that element's quantities.
#pragma once

#include "formula/engine.h"
#include "simulation/chain_state.h"

namespace simulation {

// One time step of the whole chain (installed in chain.FormulaStepProc,
// called through chain.StepProc): chain.Formula's text evaluated on its
// engine per element. Knows only material 1 and has no collision rule; the
// ends act through their rules themselves, so pulses wait.
void FormulaStepRule(ChainState& chain);

// The formula's variables start from element 3 of the chain (zeros while the
// chain is not allocated) and the coupling of material 1.
formula::FormulaSeed FormulaSeedOfChain(const ChainState& chain);

}  // namespace simulation
