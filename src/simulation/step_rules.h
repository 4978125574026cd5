// The time-step rules: wave, heat / diffusion, and the backward wave step of
// the image-back function; the mode box that names the active rule.
#pragma once

#include <cstdint>

#include "machine/dos/text.h"
#include "simulation/chain_state.h"

namespace simulation {

// Installs the mode's rule and draws the mode box; a mode without a rule of
// its own (heat or formula run backwards, a number from a file) keeps the
// installed one.
void SelectStepRule(CalculationMode mode);
void DrawModeBox();
void WaveStep();
void WaveInterface(std::int16_t m);
void DiffusionStep();
void BackwardWaveStep();
void BackwardWaveInterface(std::int16_t m);
// True when no two neighbouring elements had to be separated.
bool ResolveCollisions();

}  // namespace simulation
