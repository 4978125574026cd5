#include "formula/parser.h"

#include <cmath>

#include "formula/evaluator.h"
#include "formula/message_line.h"
#include "formula/parse_tables.h"
#include "platform/text.h"

namespace formula {

namespace {

constexpr auto kStackOverflowText = platform::Cp437("Stack-Überlauf bei der Formelauswertung.");

// The token the parser looks at now.
TokenKind current_token = kEndOfText;

// The value of a rule with more than one symbol, or of rule 13, from its
// popped entries (L the first, R the last). False on an evaluation error;
// SyntaxError is set directly by a malformed range.
bool RuleValue(int rule, const ParseEntry* const* popped, int pops, long double& v) {
  const TokenValueRec& left = popped[0]->value;
  const TokenValueRec& right = popped[pops - 1]->value;
  switch (rule) {
    case 1: v = left.number + right.number; break;
    case 2: v = left.number - right.number; break;
    case 4: v = left.number * right.number; break;
    case 5:
      if (right.number == 0) return false;
      v = left.number / right.number;
      break;
    case 7: return Power(left.number, right.number, v);
    case 9: v = -right.number; break;
    case 11:
      if (!RangeSum(left.column, left.row, right.column, right.row, v)) {
        SyntaxError = true;
        v = 0;
      }
      break;
    case 13: {
      const bool before = EvalError;
      EvalError = false;
      v = VariableValue(left.column, left.row);
      const bool bad = EvalError;
      EvalError = before;
      if (bad) return false;
      break;
    }
    case 14: v = popped[1]->value.number; break;
    case 16: return ApplyFunction(left.function, popped[2]->value.number, v);
    default: v = left.number; break;  // the unit rules keep their value
  }
  return true;
}

}  // namespace

void PushEntry(const ParseEntry& entry) {
  if (ParseStack.top >= kParseStackSize) {
    ShowMessageAndWait(kStackOverflowText);
    SyntaxError = true;
    return;
  }
  ParseStack.entries[ParseStack.top++] = entry;
}

const ParseEntry& PopEntry() { return ParseStack.entries[--ParseStack.top]; }

void ShiftTo(std::uint8_t state) {
  ParseEntry entry;
  entry.State = state;
  entry.value = TokenValue;
  PushEntry(entry);
  current_token = NextToken();
}

std::uint8_t GotoState(int rule) {
  const std::uint8_t on_top = ParseStack.entries[ParseStack.top - 1].State;
  return kGotoTable[kRuleLeftSide[static_cast<std::size_t>(rule)]][on_top];
}

void ReduceBy(int rule) {
  const int pops = kRulePops[static_cast<std::size_t>(rule)];
  if (pops == 1 && rule != 13) {
    // A unit rule keeps the entry and its value; only the state changes.
    // The goto lookup sees the entry below it on top.
    --ParseStack.top;
    const std::uint8_t next = GotoState(rule);
    ParseEntry& entry = ParseStack.entries[ParseStack.top++];
    if (next == kNoGoto) {
      SyntaxError = true;
      return;
    }
    entry.State = next;
    return;
  }
  const ParseEntry* popped[4];
  for (int k = pops - 1; k >= 0; --k) popped[k] = &PopEntry();
  ParseEntry result;
  long double v = 0;
  if (!RuleValue(rule, popped, pops, v) || !std::isfinite(v)) {
    // Overflow and results that are not numbers count as evaluation errors
    // like the domain errors: the value is unusable, the parse goes on.
    EvalError = true;
    v = 0;
  }
  result.value.number = v;
  result.State = GotoState(rule);
  if (result.State == kNoGoto) {
    SyntaxError = true;
    return;
  }
  PushEntry(result);
}

bool RunParseLoop() {
  ParseStack.top = 0;
  ParseEntry start;
  start.State = 0;
  PushEntry(start);
  current_token = NextToken();
  for (;;) {
    const std::uint8_t action =
        kActionTable[ParseStack.entries[ParseStack.top - 1].State][current_token];
    if (action == kActionAccept) return true;
    if (action == kActionError) {
      SyntaxError = true;
      return false;
    }
    if (action < kActionReduce) {
      ShiftTo(static_cast<std::uint8_t>(action - 1));
    } else {
      ReduceBy(action - kActionReduce);
    }
    if (SyntaxError) return false;
  }
}

void ResetParserState() {
  ParseStack = {};
  current_token = kEndOfText;
}

}  // namespace formula
