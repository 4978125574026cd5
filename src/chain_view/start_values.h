// Start values and excitations: reset, clearing, the bell placed with the
// pointer, and the pulses.
#pragma once

#include <array>
#include <cstdint>

#include "chain_view/display.h"
#include "machine/graphics/graphics.h"
#include "simulation/chain_state.h"

namespace chain_view {

// The chain at rest with the start's materials and ends, on this screen.
void ResetSimulation(simulation::ChainState& chain);
void AddBell(simulation::ChainState& chain, std::int16_t p);
void BellPreview(const simulation::ChainState& chain, ViewState& view, std::int16_t p);
// Lets the user move the bell preview along the chain; returns ClampIndex and
// ClampValue. Leaves LastKey with the key that ended it.
void ChooseBellPosition(simulation::ChainState& chain, ViewState& view, std::int32_t& index,
                        std::int32_t& value);

}  // namespace chain_view
