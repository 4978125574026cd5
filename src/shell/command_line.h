// The command line: two switches ("/0" no title, "/i" or "/I" inverted
// colours), configuration files to load at once (any argument containing
// ".cfg", case-sensitive; the last one loaded brings its formula) and up to
// eight free words shown on an opening text screen before the program begins.
#pragma once

#include <array>

#include "machine/dos/text.h"

namespace shell {

inline constexpr std::size_t CommandLineWordCount = 8;
using CommandLineWords = std::array<machine::String255, CommandLineWordCount>;

// Reads every argument in order; called once at start-up when there is at
// least one. Ends with the display set up for the new colours and settings.
// True when a configuration was loaded: its formula is then to be taken over
// once the formula engine has started.
bool ProcessCommandLine();
// The opening text: the words paired on four centred lines, waiting for a
// key or a button (the key stays unread).
void ShowCommandLineText(const CommandLineWords& words);

}  // namespace shell
