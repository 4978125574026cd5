// The time-step rule of calculation mode 3: every element's new value is the
// user's formula, evaluated on that element's quantities.
#pragma once

#include "formula/engine.h"

namespace simulation {

// One time step of the whole chain (installed in FormulaStepProc, called
// through StepProc). Knows only material 1 and has no collision rule; the
// ends act through the boundary procedures themselves, so pulses wait.
void FormulaStepRule();

// The formula's variables start from element 3 of the chain (zeros while the
// chain is not allocated) and the coupling of material 1.
formula::FormulaSeed FormulaSeedOfChain();

}  // namespace simulation
