#include "formula/parser.h"

#include <cmath>
#include <limits>

#include "formula/evaluator.h"
#include "formula/message_line.h"
#include "formula/parse_tables.h"
#include "formula/token_scan.h"
#include "platform/text.h"

namespace formula {

namespace {

constexpr auto kStackOverflowText = platform::Cp437("Stack-Überlauf bei der Formelauswertung.");

// What a rule gives when its value is unusable.
constexpr long double kUnusable = std::numeric_limits<long double>::quiet_NaN();

// The value of a rule with more than one symbol from its popped entries,
// first[0] .. first[pops - 1] (L the first, R the last); kUnusable on an
// evaluation error. A malformed range sets SyntaxError.
long double RuleValue(int rule, const ParseEntry* first, int pops) {
  const TokenValueRec& left = first[0].value;
  const TokenValueRec& right = first[pops - 1].value;
  long double result = 0;
  switch (rule) {
    case 1: return left.number + right.number;
    case 2: return left.number - right.number;
    case 4: return left.number * right.number;
    case 5: return right.number == 0 ? kUnusable : left.number / right.number;
    case 7: return Power(left.number, right.number, result) ? result : kUnusable;
    case 9: return -right.number;
    case 11:
      if (!RangeSum(left.column, left.row, right.column, right.row, result)) SyntaxError = true;
      return result;
    case 14: return first[1].value.number;
    case 16: return ApplyFunction(left.function, first[2].value.number, result) ? result : kUnusable;
    default: return left.number;
  }
}

// The loop's working state, held in registers: the top entry's index and
// state, the current token, the action for the two and the scan position. ParseStack.top and
// ScanPos get theirs back when the loop ends.
struct LoopState {
  int top = 0;  // the number of entries
  std::uint8_t state = 0;
  TokenKind token = kEndOfText;
  std::uint8_t action = kActionError;
  TokenValueRec value;  // the token's value (the loop's TokenValue)
  int pos = 0;
};

void CopyValue(TokenValueRec& to, const TokenValueRec& from) {
  to.number = from.number;
  to.row = from.row;
  to.column = from.column;
  to.function = from.function;
}

// Finite, without moving the value through memory.
bool IsFinite(long double v) { return std::fabs(v) <= std::numeric_limits<long double>::max(); }

// Pushes an entry with the state and returns it for its value; on a full
// stack shows the overflow message, sets SyntaxError and pushes nothing.
ParseEntry* PushEntry(LoopState& p, std::uint8_t state) {
  if (p.top >= kParseStackSize) {
    ShowMessageAndWait(kStackOverflowText);
    SyntaxError = true;
    return nullptr;
  }
  ParseEntry& entry = ParseStack.entries[p.top++];
  entry.State = state;
  p.state = state;
  return &entry;
}

const ParseEntry& PopEntry(LoopState& p) { return ParseStack.entries[--p.top]; }

// The top entry, whose state was just set with `below` under it, takes the
// run of one-symbol reductions that follows for the current token, and the
// action after it.
void TakeUnitChain(LoopState& p, ParseEntry& top, std::uint8_t below) {
  const ChainEnd end = kUnitChains[below][p.state][p.token];
  p.action = end.action;
  if (end.state == kChainError) {
    SyntaxError = true;
    return;
  }
  top.State = end.state;
  p.state = end.state;
}

// The state after shifting a Reference: its reduction reads the variable,
// which the run of one-symbol reductions does not do.
constexpr std::uint8_t kReferenceState = 7;

// Pushes the current token with the state, then fetches the next token.
// Only three kinds of token carry a value, and only their fields are copied:
// copying a whole value that was just written in pieces makes the processor
// wait (store forwarding fails on mixed sizes).
void ShiftTo(LoopState& p, std::uint8_t state) {
  const std::uint8_t below = p.state;
  ParseEntry* entry = PushEntry(p, state);
  if (entry != nullptr) {
    if (p.token == kNumber) {
      entry->value.number = p.value.number;
    } else if (p.token == kReference) {
      entry->value.row = p.value.row;
      entry->value.column = p.value.column;
    } else if (p.token == kFunction) {
      entry->value.function = p.value.function;
    }
  }
  p.token = ScanToken(p.pos, p.value);
  if (entry == nullptr) return;
  if (state == kReferenceState) {
    p.action = kActionTable[kReferenceState][p.token];
  } else {
    TakeUnitChain(p, *entry, below);
  }
}

// The state to push after reducing the rule, from the state now on top.
std::uint8_t GotoState(const LoopState& p, int rule) {
  const std::uint8_t on_top = ParseStack.entries[p.top - 1].State;
  return kGotoTable[kRuleLeftSide[static_cast<std::size_t>(rule)]][on_top];
}

// Pops the rule's entries, computes its value and pushes the goto state.
void ReduceBy(LoopState& p, int rule) {
  const int pops = kRulePops[static_cast<std::size_t>(rule)];
  if (pops == 1) {
    // The entry stays; rule 13 gives it its variable's value. The run of
    // one-symbol reductions that follows is taken in one step.
    ParseEntry& entry = ParseStack.entries[p.top - 1];
    if (rule == 13) {
      // A slot marked bad sets EvalError; its value is then not used.
      const bool before = EvalError;
      EvalError = false;
      const long double v = VariableValue(entry.value.column, entry.value.row);
      const bool bad = EvalError || !IsFinite(v);
      EvalError = before || bad;
      entry.value.number = bad ? 0 : v;
    }
    TakeUnitChain(p, entry, ParseStack.entries[p.top - 2].State);
    return;
  }
  for (int k = 0; k < pops; ++k) PopEntry(p);
  long double v = RuleValue(rule, &ParseStack.entries[p.top], pops);
  if (!IsFinite(v)) {
    // Overflow and results that are not numbers count as evaluation errors
    // like the domain errors: the value is unusable, the parse goes on.
    EvalError = true;
    v = 0;
  }
  const std::uint8_t next = GotoState(p, rule);
  if (next == kNoGoto) {
    SyntaxError = true;
    return;
  }
  const std::uint8_t below = ParseStack.entries[p.top - 1].State;
  // The pops made room: this push cannot overflow.
  ParseEntry* entry = PushEntry(p, next);
  entry->value.number = v;
  TakeUnitChain(p, *entry, below);
}

}  // namespace

bool RunParseLoop() {
  LoopState p;
  p.pos = ScanPos;
  ParseEntry* start = PushEntry(p, 0);
  start->value = {};
  p.token = ScanToken(p.pos, p.value);
  p.action = kActionTable[0][p.token];
  bool accepted = false;
  for (;;) {
    const std::uint8_t action = p.action;
    if (action == kActionAccept) {
      accepted = true;
      break;
    }
    if (action == kActionError) {
      SyntaxError = true;
      break;
    }
    if (action < kActionReduce) {
      ShiftTo(p, static_cast<std::uint8_t>(action - 1));
    } else {
      ReduceBy(p, action - kActionReduce);
    }
    if (SyntaxError) break;
  }
  ParseStack.top = p.top;
  ScanPos = p.pos;
  CopyValue(TokenValue, p.value);
  return accepted;
}

void ResetParserState() { ParseStack = {}; }

}  // namespace formula
