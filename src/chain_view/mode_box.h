// The mode box: the name of the active calculation mode above the chain.
#pragma once

#include "chain_view/display.h"
#include "simulation/chain_state.h"

namespace chain_view {

// SelectStepRule, then the mode box names the mode's rule. A mode without a
// rule of its own keeps the rule and the caption, and the box is drawn again.
void SelectCalcMode(simulation::ChainState& chain, ViewState& view,
                    simulation::CalculationMode mode);
void DrawModeBox(const ViewState& view);

}  // namespace chain_view
