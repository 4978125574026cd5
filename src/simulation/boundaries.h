// The ends of the chain: absorbing, free, fixed at three levels, or driven
// periodically; a pulse temporarily replaces an end's own rule.
#pragma once

namespace simulation {

// Procedure variables (free, like StepProc): each end's rule, chosen by
// ApplyBoundaryKinds and replaced for the length of a pulse.
inline void (*LeftBoundaryProc)() = nullptr;
inline void (*RightBoundaryProc)() = nullptr;

void ApplyBoundaryKinds();
void ApplyLeftBoundary();
void ApplyRightBoundary();
bool LeftPulse();
bool RightPulse();

void ResetBoundaryState();

}  // namespace simulation
