// The table-driven shift-reduce parser of the formula. The value of the
// formula is computed during the reductions; there is no syntax tree.
#pragma once

#include <cstdint>

#include "formula/scanner.h"

namespace formula {

// The parse stack: each entry's parser state and the value of its symbol (a
// number, a variable's cell or a function, as for TokenValueRec).
inline constexpr int kParseStackSize = 20;
struct ParseEntry {
  std::uint8_t State = 0;
  TokenValueRec value;
};
struct ParseStackRec {
  ParseEntry entries[kParseStackSize];  // entry k (1-based) at [k - 1]
  int top = 0;                          // the number of entries; 0 when empty
};
// The parser's whole state is this one record (a fresh one is empty), each
// engine's own (engine.h).

struct Engine;
struct Program;
// The parse loop over the engine's ScanInput from ScanPos: shift the token
// or reduce by a rule as the action table says for the top entry's state and
// the token, until accept or a syntax error. True when the formula was
// accepted; its value is then that of the top entry. Expects the flags
// cleared and StartScan done.
bool RunParseLoop(Engine& engine);
// The same loop writing down the operations of the reductions instead of
// computing them; `overflow` tells whether the stack overflowed, whose
// message it leaves to the program's runs.
bool RunCompilingParseLoop(Engine& engine, Program& program, bool& overflow);
// A parse-stack overflow's message, once or always as the engine's Overflow
// says.
void ShowStackOverflowMessage(Engine& engine);

// An image evaluates the formula once per element and step. From
// ShowOverflowMessageOnce on, a parse-stack overflow shows its message (and
// waits for its key) the first time only, until ShowOverflowMessageAlways;
// the results are the same either way.
void ShowOverflowMessageOnce(Engine& engine);
void ShowOverflowMessageAlways(Engine& engine);

}  // namespace formula
