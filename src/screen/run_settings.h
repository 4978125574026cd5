// The shell's run settings that a configuration file stores and the menus
// read: a leaf of the shell, so the subsystems below may use them.
#pragma once

#include <cstdint>

namespace screen {

inline std::int16_t StepsPerImage = 5;  // time steps between two shown images
// Set only by a loaded configuration; the next Esc or menu action that leaves
// it repaints the plot.
inline bool AltImageMode = false;
// Tested once at start-up and after every configuration load.
inline bool StartInExperimentMode = true;
inline bool StartInNonstopMode = false;

inline void ResetRunSettings() {
  StepsPerImage = 5;
  AltImageMode = false;
  StartInExperimentMode = true;
  StartInNonstopMode = false;
}

}  // namespace screen
