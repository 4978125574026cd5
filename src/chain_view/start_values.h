// Start values and excitations: reset, clearing, the bell placed with the
// pointer, and the pulses.
#pragma once

#include <array>
#include <cstdint>

#include "machine/graphics/graphics.h"

namespace simulation {

void ResetSimulation();
void AddBell(std::int16_t p);
void BellPreview(std::int16_t p);
// Lets the user move the bell preview along the chain; returns ClampIndex and
// ClampValue. Leaves LastKey with the key that ended it.
void ChooseBellPosition(std::int32_t& index, std::int32_t& value);

}  // namespace simulation
