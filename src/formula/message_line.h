// The console message line on which the formula engine reports a parse-stack
// overflow and waits for a key, and the program's heap-error policy.
#pragma once

#include <cstdint>
#include <string_view>

namespace formula {

// The console line of ShowMessageAndWait: 43 when the program was started
// from a text mode with the 8 x 8 font (43 or 50 lines), otherwise 25. The
// message line's one value: free, as a struct of one member would be.
inline std::int16_t MessageLine = 25;

// The heap-error policy: a failed allocation anywhere in the program gives a
// null block (machine::GetMem) that the caller tests, never a stop.
void NullOnAllocFailure();
// Sets MessageLine from the start-up text mode and the console window to
// columns 1..80, lines 1..MessageLine.
void TextScreenInit();
// Writes the CP437 text at the console position (column, line), 1-based.
void WriteAt(std::string_view cp437_text, int column, int line);
// A tone, the message and "Jeder Tastendruck -> Weiter" at the start of
// MessageLine, then waits for one key and discards it.
void ShowMessageAndWait(std::string_view cp437_message);

void ResetMessageLineState();

}  // namespace formula
