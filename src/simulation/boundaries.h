// The ends of the chain: absorbing, free, fixed at three levels, or driven
// periodically; a pulse temporarily replaces an end's own rule.
// Their equations are in docs/model.md.
#pragma once

#include "simulation/chain_state.h"

namespace simulation {

// Installs each end's rule for its kind (chain.LeftBoundaryProc,
// chain.RightBoundaryProc), then applies the left end and the right end once.
void ApplyBoundaryKinds(ChainState& chain);
// A running pulse of the side, otherwise the side's rule.
void ApplyLeftBoundary(ChainState& chain);
void ApplyRightBoundary(ChainState& chain);
// True when a pulse runs on that end and has just set its values.
bool LeftPulse(ChainState& chain);
bool RightPulse(ChainState& chain);

// The drives' cache of sines back to empty.
void ResetBoundaryState();

}  // namespace simulation
