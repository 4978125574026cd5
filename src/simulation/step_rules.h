// The time-step rules: wave, heat / diffusion, and the backward wave step of
// the image-back function; the mode box that names the active rule.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace simulation {

inline platform::String255 CalcModeCaption;

void SelectStepRule(std::int16_t mode);
void DrawModeBox();
void WaveStep();
void WaveInterface(std::int16_t m);
void DiffusionStep();
void BackwardWaveStep();
void BackwardWaveInterface(std::int16_t m);
// True when no two neighbouring elements had to be separated.
bool ResolveCollisions();

void ResetStepRuleState();

}  // namespace simulation
