#include "formula/parser.h"

#include <cmath>
#include <limits>

#include "formula/evaluator.h"
#include "formula/message_line.h"
#include "formula/parse_tables.h"
#include "formula/token_scan.h"
#include "machine/dos/text.h"
#include "numbers/invariant.h"

namespace formula {

namespace {

constexpr auto kStackOverflowText = machine::Cp437("Stack-Überlauf bei der Formelauswertung.");

// What a rule gives when its value is unusable.
const numbers::Extended kUnusable = numbers::Extended::FromBits(0x7FFF, 0xC000000000000000ull);

// The value of a rule with more than one symbol from its popped entries,
// first[0] .. first[pops - 1] (L the first, R the last); kUnusable on an
// evaluation error. A malformed range sets `malformed`.
numbers::Extended RuleValue(Engine& engine, Rule rule, const ParseEntry* first, int pops,
                            bool& malformed) {
  const TokenValueRec& left = first[0].value;
  const TokenValueRec& right = first[pops - 1].value;
  numbers::Extended result = 0;
  switch (rule) {
    case kRuleSum: return left.number + right.number;
    case kRuleDifference: return left.number - right.number;
    case kRuleProduct: return left.number * right.number;
    case kRuleQuotient: return right.number == 0 ? kUnusable : left.number / right.number;
    case kRulePower: return Power(left.number, right.number, result) ? result : kUnusable;
    case kRuleNegation: return -right.number;
    case kRuleRange:
      if (!RangeSum(engine, left.column, left.row, right.column, right.row, result)) {
        malformed = true;
      }
      return result;
    case kRuleParentheses: return first[1].value.number;
    case kRuleFunction:
      return ApplyFunction(left.function, first[2].value.number, result) ? result : kUnusable;
    default: return left.number;
  }
}

// The state after shifting a Reference: its reduction reads the variable,
// which the run of one-symbol reductions does not do.
constexpr std::uint8_t kReferenceState = 7;

// The variable's value for the reference rule, or 0 with `bad` set when its slot is
// marked bad or holds no finite number.
numbers::Extended ReferenceValue(const Engine& engine, const TokenValueRec& cell, bool& bad) {
  if (cell.column >= kTableColumns || cell.row >= kTableRows) return 0;
  const VariableSlot* slot = engine.VariableTable[cell.column][cell.row];
  if (slot == nullptr) return 0;
  const numbers::Extended v = slot->Number();
  bad = slot->ErrorFlag != 0 || slot->IsNumber == 0 || !numbers::IsFinite(v);
  return bad ? 0 : v;
}

// The reference rule: the entry's cell gives way to its variable's value.
void ReadReference(Engine& engine, TokenValueRec& entry) {
  bool bad = false;
  entry.number = ReferenceValue(engine, entry, bad);
  if (bad) engine.scan.EvalError = true;
}

// What the parse loop does with the values: compute them during the
// reductions (Computing), or write down the operations that would
// (Compiling). Both see the same shifts and reductions in the same order.
struct Computing {
  Engine& engine;

  void Number(const TokenValueRec&) {}
  void Reference(TokenValueRec& entry) { ReadReference(engine, entry); }
  numbers::Extended Reduce(Rule rule, const ParseEntry* first, int pops, bool& malformed) {
    return RuleValue(engine, rule, first, pops, malformed);
  }
  void Overflow() { ShowStackOverflowMessage(engine); }
};

struct Compiling {
  Program& program;
  bool overflow = false;

  Op& Emit(OpCode code) {
    numbers::Assert(program.count < kMaxOps, "a formula's operations outnumber its tokens");
    Op& op = program.ops[static_cast<std::size_t>(program.count++)];
    op = Op{};
    op.code = code;
    return op;
  }
  void Number(const TokenValueRec& value) { Emit(OpCode::kNumber).number = value.number; }
  void Reference(const TokenValueRec& entry) {
    Emit(OpCode::kVariable).cell = {entry.column, entry.row};
  }
  numbers::Extended Reduce(Rule rule, const ParseEntry* first, int pops, bool& malformed) {
    const TokenValueRec& left = first[0].value;
    const TokenValueRec& right = first[pops - 1].value;
    switch (rule) {
      case kRuleSum: Emit(OpCode::kSum); break;
      case kRuleDifference: Emit(OpCode::kDifference); break;
      case kRuleProduct: Emit(OpCode::kProduct); break;
      case kRuleQuotient: Emit(OpCode::kQuotient); break;
      case kRulePower: Emit(OpCode::kPower); break;
      case kRuleNegation: Emit(OpCode::kNegation); break;
      case kRuleRange:
        if (RangeIsMalformed(left.column, left.row, right.column, right.row)) malformed = true;
        {
          Op& op = Emit(OpCode::kRange);
          op.cell = {left.column, left.row};
          op.last = {right.column, right.row};
        }
        break;
      case kRuleFunction: Emit(OpCode::kFunction).function = left.function; break;
      default: break;  // parentheses: the value stays
    }
    return 0;
  }
  void Overflow() { overflow = true; }
};

// The loop keeps its working state in locals: the number of entries, the
// top entry's state and the one under it, the current token and its value,
// the action for the two and the scan position. The engine's ParseStack.top,
// ScanPos, TokenValue and SyntaxError get theirs when the loop ends.
template <typename Values>
bool ParseLoop(Engine& engine, Values& values) {
  ScanState& scan = engine.scan;
  ParseEntry* const stack = engine.ParseStack.entries;
  int pos = scan.ScanPos;
  TokenValueRec value;
  int top = 1;
  stack[0] = {};
  std::uint8_t state = 0;
  std::uint8_t below = 0;
  TokenKind token = ScanToken(scan, pos, value);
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
        values.Overflow();
        token = ScanToken(scan, pos, value);  // the token after it is still scanned
        syntax_error = true;
        break;
      }
      if (token == kNumber) values.Number(value);
      stack[top++] = {to, value};
      below = state;
      state = to;
      token = ScanToken(scan, pos, value);
      if (to == kReferenceState) {
        // Unless a colon follows, the reference rule comes next: it is taken
        // here.
        action = kActionTable[kReferenceState][token];
        if (action != R(kRuleReference)) continue;
        values.Reference(stack[top - 1].value);
      }
    } else if (action == kActionAccept) {
      accepted = true;
      break;
    } else {
      const auto rule = static_cast<Rule>(action - kActionReduce);
      const int pops = kRulePops[static_cast<std::size_t>(rule)];
      if (pops != 1) {
        top -= pops;
        bool malformed = false;
        numbers::Extended v = values.Reduce(rule, &stack[top], pops, malformed);
        if (malformed) {
          syntax_error = true;
          break;
        }
        if (!numbers::IsFinite(v)) {
          // Overflow and results that are not numbers count as evaluation
          // errors like the domain errors: the value is unusable, the parse
          // goes on.
          scan.EvalError = true;
          v = 0;
        }
        below = stack[top - 1].State;
        const std::uint8_t to = kGotoTable[kRuleLeftSide[static_cast<std::size_t>(rule)]][below];
        if (to == kNoGoto) {
          syntax_error = true;
          break;
        }
        // The pops made room: this push cannot overflow.
        stack[top].value.number = v;
        stack[top++].State = to;
        state = to;
      } else if (rule == kRuleReference) {
        // The entry stays; the reference rule gives it its variable's value.
        values.Reference(stack[top - 1].value);
      }
    }
    // The run of one-symbol reductions from the top entry for the token,
    // and the action after it.
    const std::uint8_t end = kUnitChains[below][state][token];
    if (end == kChainError) {
      syntax_error = true;
      break;
    }
    stack[top - 1].State = end;
    state = end;
    action = kActionTable[state][token];
  }
  if (syntax_error) scan.SyntaxError = true;
  engine.ParseStack.top = top;
  scan.ScanPos = pos;
  scan.TokenValue = value;
  return accepted;
}

}  // namespace

void ShowStackOverflowMessage(Engine& engine) {
  if (engine.Overflow != OverflowMessage::kShown) ShowMessageAndWait(kStackOverflowText);
  if (engine.Overflow == OverflowMessage::kOnce) engine.Overflow = OverflowMessage::kShown;
}

bool RunParseLoop(Engine& engine) {
  Computing computing{engine};
  return ParseLoop(engine, computing);
}

bool RunCompilingParseLoop(Engine& engine, Program& program, bool& overflow) {
  program.count = 0;
  Compiling compiling{program};
  const bool accepted = ParseLoop(engine, compiling);
  overflow = compiling.overflow;
  return accepted;
}

void ShowOverflowMessageOnce(Engine& engine) { engine.Overflow = OverflowMessage::kOnce; }

void ShowOverflowMessageAlways(Engine& engine) { engine.Overflow = OverflowMessage::kAlways; }

}  // namespace formula
