// The program: start-up in its fixed order, then the main loop. Ends only
// through Halt.
#pragma once

#include <cstdint>
#include <string>

#include "config/config_codec.h"
#include "machine/dos/text.h"

namespace shell {

// The shell's own state, as a start leaves it.
struct RunState {
  // The title screen is shown only when every argument is "/i" or "/I".
  bool TitleScreenEnabled = true;
  // "*.cfg" for the file list, then the name chosen there (empty = cancelled).
  std::string ConfigFileName;
  // Cycles of the title screen's sparkle animation so far (it ends after the
  // 16th).
  std::int16_t TitleCycles = 0;
  // A use of the menus has left its own text in the status line: the main
  // loop's next pass shows ContinueText. A start begins so, so the first pass
  // shows it too.
  bool StatusLineStale = true;
  // The bar's title whose action runs now, 0 between two (the state dump's
  // "MenuChoice"); a rebuilt menu tree has none.
  std::int16_t MenuChoice = 0;
};
inline RunState run;
inline void ResetRunState() { run = RunState{}; }

// Runs the whole program on the installed backend; never returns normally.
void ProgramMain();

// The two halves of start-up around the command line: the units, graphics,
// mouse, chain and display (a missing mouse or chain memory stops the
// program); then the menu tree, screen areas, mode box, formula engine, first
// image and menu bar. Tests and benchmarks start the same way.
void StartMachineAndChain();
void StartScreen();

// The keys of the main loop.
void HandleKey();
// One image with the reverse step rule (only the wave mode has one).
void StepImageBack();
// Leaves the image mode a loaded configuration may have set, repainting the
// plot.
void LeaveAltImageMode();
// The menu's end item and the window's close button.
[[noreturn]] void EndProgram();
void CloseGraphics();
void ClearTextScreen();

// The program's one chain, settings and colours as a configuration file is
// saved from, with formula as the file's formula.
config::ConfigSources ProgramConfigSources(const machine::String30& formula);
// The same state as a load replaces it, with the file's formula left in
// config::StoredFormulaText and the drawing chosen for chain_view::view.
config::ConfigTargets ProgramConfigTargets();

// The program's state as one JSON object (the scripted machine's dump).
std::string ProgramStateJson();

// Puts every module's globals back to their start values.
void ResetProgramState();

}  // namespace shell
