// The time-step rules: wave, heat / diffusion, and the backward wave step of
// the image-back function. Their equations are in docs/model.md.
#pragma once

#include <cstdint>

#include "simulation/chain_state.h"

namespace simulation {

// Installs the mode's rule in chain.StepProc. A mode without a rule of its
// own (heat or formula run backwards, a number from a file) keeps the
// installed one and gives false.
bool SelectStepRule(ChainState& chain, CalculationMode mode);
void WaveStep(ChainState& chain);
void WaveInterface(ChainState& chain, std::int16_t m);
void DiffusionStep(ChainState& chain);
void BackwardWaveStep(ChainState& chain);
void BackwardWaveInterface(ChainState& chain, std::int16_t m);
// True when two neighbours had to be separated; then chain.CollisionHook is
// called once.
bool ResolveCollisions(ChainState& chain);

}  // namespace simulation
