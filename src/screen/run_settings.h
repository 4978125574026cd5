// The shell's run settings that a configuration file stores and the menus
// read: a leaf of the shell, so the subsystems below may use them.
#pragma once

#include <cstdint>

namespace screen {

// The settings, with the values a start gives them.
struct RunSettings {
  std::int16_t StepsPerImage = 5;  // time steps between two shown images
  // Set only by a loaded configuration; the next Esc or menu action that leaves
  // it repaints the plot.
  bool AltImageMode = false;
  // Tested once at start-up and after every configuration load.
  bool StartInExperimentMode = true;
  bool StartInNonstopMode = false;
};
inline RunSettings settings;

inline void ResetRunSettings() { settings = RunSettings{}; }

}  // namespace screen
