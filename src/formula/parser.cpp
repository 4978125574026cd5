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

enum class OverflowMessage { kAlways, kOnce, kShown };
OverflowMessage overflow_message = OverflowMessage::kAlways;

// What a rule gives when its value is unusable.
constexpr long double kUnusable = std::numeric_limits<long double>::quiet_NaN();

// The value of a rule with more than one symbol from its popped entries,
// first[0] .. first[pops - 1] (L the first, R the last); kUnusable on an
// evaluation error. A malformed range sets `malformed`.
long double RuleValue(int rule, const TokenValueRec* first, int pops, bool& malformed) {
  const TokenValueRec& left = first[0];
  const TokenValueRec& right = first[pops - 1];
  long double result = 0;
  switch (rule) {
    case 1: return left.number + right.number;
    case 2: return left.number - right.number;
    case 4: return left.number * right.number;
    case 5: return right.number == 0 ? kUnusable : left.number / right.number;
    case 7: return Power(left.number, right.number, result) ? result : kUnusable;
    case 9: return -right.number;
    case 11:
      if (!RangeSum(left.column, left.row, right.column, right.row, result)) malformed = true;
      return result;
    case 14: return first[1].number;
    case 16: return ApplyFunction(left.function, first[2].number, result) ? result : kUnusable;
    default: return left.number;
  }
}

// Finite, without moving the value through memory.
bool IsFinite(long double v) { return std::fabs(v) <= std::numeric_limits<long double>::max(); }

// The state after shifting a Reference: its reduction reads the variable,
// which the run of one-symbol reductions does not do.
constexpr std::uint8_t kReferenceState = 7;

// The variable's value for rule 13, or 0 with `bad` set when its slot is
// marked bad or holds no finite number.
long double ReferenceValue(const TokenValueRec& cell, bool& bad) {
  if (cell.column >= kTableColumns || cell.row >= kTableRows) return 0;
  const VariableSlot* slot = VariableTable[cell.column][cell.row];
  if (slot == nullptr) return 0;
  const long double v = slot->Value;
  bad = slot->ErrorFlag != 0 || slot->IsNumber == 0 || !IsFinite(v);
  return bad ? 0 : v;
}

// Rule 13: the entry's cell gives way to its variable's value.
void ReadReference(TokenValueRec& entry) {
  bool bad = false;
  entry.number = ReferenceValue(entry, bad);
  if (bad) EvalError = true;
}

}  // namespace

// The loop keeps its working state in locals: the number of entries, the
// top entry's state and the one under it, the current token and its value,
// the action for the two and the scan position. ParseStack.top, ScanPos,
// TokenValue and SyntaxError get theirs when the loop ends.
bool RunParseLoop() {
  std::uint8_t* const states = ParseStack.states;
  TokenValueRec* const values = ParseStack.values;
  int pos = ScanPos;
  TokenValueRec value;
  int top = 1;
  states[0] = 0;
  values[0] = {};
  std::uint8_t state = 0;
  std::uint8_t below = 0;
  TokenKind token = ScanToken(pos, value);
  std::uint8_t action = kActionTable[0][token];
  bool accepted = false;
  bool syntax_error = false;
  for (;;) {
    if (action < kActionReduce) {
      if (action == kActionError) {
        syntax_error = true;
        break;
      }
      // Shift: push the token with the state, then fetch the next token.
      const auto to = static_cast<std::uint8_t>(action - 1);
      if (top >= kParseStackSize) {
        if (overflow_message != OverflowMessage::kShown) ShowMessageAndWait(kStackOverflowText);
        if (overflow_message == OverflowMessage::kOnce) overflow_message = OverflowMessage::kShown;
        token = ScanToken(pos, value);  // the token after it is still scanned
        syntax_error = true;
        break;
      }
      // Only three kinds of token carry a value, and only their fields are
      // copied: copying a whole value that was just written in pieces makes
      // the processor wait (store forwarding fails on mixed sizes).
      TokenValueRec& entry = values[top];
      if (token == kNumber) {
        entry.number = value.number;
      } else if (token == kReference) {
        entry.row = value.row;
        entry.column = value.column;
      } else if (token == kFunction) {
        entry.function = value.function;
      }
      states[top++] = to;
      below = state;
      state = to;
      token = ScanToken(pos, value);
      if (to == kReferenceState) {
        // Unless a colon follows, rule 13 comes next: it is taken here.
        action = kActionTable[kReferenceState][token];
        if (action != R(13)) continue;
        ReadReference(values[top - 1]);
      }
    } else if (action == kActionAccept) {
      accepted = true;
      break;
    } else {
      const int rule = action - kActionReduce;
      const int pops = kRulePops[static_cast<std::size_t>(rule)];
      if (pops != 1) {
        top -= pops;
        bool malformed = false;
        long double v = RuleValue(rule, &values[top], pops, malformed);
        if (malformed) {
          syntax_error = true;
          break;
        }
        if (!IsFinite(v)) {
          // Overflow and results that are not numbers count as evaluation
          // errors like the domain errors: the value is unusable, the parse
          // goes on.
          EvalError = true;
          v = 0;
        }
        // The pops made room: this push cannot overflow.
        below = states[top - 1];
        const ChainEnd end = kReduceEnds[kRuleLeftSide[static_cast<std::size_t>(rule)]][below][token];
        values[top].number = v;
        action = end.action;
        if (end.state == kChainError) {
          syntax_error = true;
          break;
        }
        states[top++] = end.state;
        state = end.state;
        continue;
      }
      // The entry stays; rule 13 gives it its variable's value. The run of
      // one-symbol reductions that follows is taken in one step below.
      if (rule == 13) ReadReference(values[top - 1]);
    }
    // The run of one-symbol reductions from the top entry for the token,
    // and the action after it.
    const ChainEnd end = kUnitChains[below][state][token];
    action = end.action;
    if (end.state == kChainError) {
      syntax_error = true;
      break;
    }
    states[top - 1] = end.state;
    state = end.state;
  }
  if (syntax_error) SyntaxError = true;
  ParseStack.top = top;
  ScanPos = pos;
  TokenValue = value;
  return accepted;
}

void ShowOverflowMessageOnce() { overflow_message = OverflowMessage::kOnce; }

void ShowOverflowMessageAlways() { overflow_message = OverflowMessage::kAlways; }

void ResetParserState() {
  ParseStack = {};
  overflow_message = OverflowMessage::kAlways;
}

}  // namespace formula
