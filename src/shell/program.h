// The program: start-up in its fixed order, then the main loop. Ends only
// through Halt.
#pragma once

namespace shell {

// Runs the whole program on the installed backend; never returns normally.
void ProgramMain();

// Puts every module's globals back to their start values.
void ResetProgramState();

}  // namespace shell
