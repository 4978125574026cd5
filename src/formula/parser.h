// The table-driven shift-reduce parser of the formula. The value of the
// formula is computed during the reductions; there is no syntax tree.
#pragma once

#include <cstdint>

#include "formula/scanner.h"

namespace formula {

// One stack entry: the parser state and the value of its symbol (a number, a
// variable's cell or a function, as for TokenValueRec).
struct ParseEntry {
  std::uint8_t State = 0;
  TokenValueRec value;
};

inline constexpr int kParseStackSize = 20;
struct ParseStackRec {
  ParseEntry entries[kParseStackSize];  // entry k (1-based) at [k - 1]
  int top = 0;                          // the number of entries; 0 when empty
};
inline ParseStackRec ParseStack;

// Pushes the entry; on a full stack shows the overflow message, sets
// SyntaxError and pushes nothing.
void PushEntry(const ParseEntry& entry);
// Removes the top entry; it stays readable until the next push.
const ParseEntry& PopEntry();
// Pushes the current token with the state, then fetches the next token.
void ShiftTo(std::uint8_t state);
// Pops the rule's entries, computes its value and pushes the goto state.
void ReduceBy(int rule);
// The state to push after reducing the rule, from the state now on top.
std::uint8_t GotoState(int rule);

// The parse loop over ScanInput from its start: true when the formula was
// accepted; the value is then that of the top entry. Expects the flags
// cleared and StartScan done.
bool RunParseLoop();

void ResetParserState();

}  // namespace formula
