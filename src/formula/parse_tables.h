// The formula grammar as data: sixteen rules, the action table (state x
// token) and the goto table (left side x state) of the shift-reduce parser.
//
//   1 Expression -> Expression + Term        9 Signed   -> - Operand
//   2 Expression -> Expression - Term       10 Signed   -> Operand
//   3 Expression -> Term                    11 Operand  -> Reference : Reference
//   4 Term       -> Term * Factor           12 Operand  -> Primary
//   5 Term       -> Term / Factor           13 Primary  -> Reference
//   6 Term       -> Factor                  14 Primary  -> ( Expression )
//   7 Factor     -> Signed ^ Factor         15 Primary  -> Number
//   8 Factor     -> Signed                  16 Primary  -> Function ( Expression )
#pragma once

#include <array>
#include <cstdint>

#include "formula/scanner.h"

namespace formula {

inline constexpr int kStateCount = 30;
inline constexpr int kRuleCount = 16;

// The rules by name; the values are their numbers above, which the tables
// below use.
enum Rule : std::uint8_t {
  kRuleSum = 1,              // Expression -> Expression + Term
  kRuleDifference = 2,       // Expression -> Expression - Term
  kRuleExpressionTerm = 3,   // Expression -> Term
  kRuleProduct = 4,          // Term -> Term * Factor
  kRuleQuotient = 5,         // Term -> Term / Factor
  kRuleTermFactor = 6,       // Term -> Factor
  kRulePower = 7,            // Factor -> Signed ^ Factor
  kRuleFactorSigned = 8,     // Factor -> Signed
  kRuleNegation = 9,         // Signed -> - Operand
  kRuleSignedOperand = 10,   // Signed -> Operand
  kRuleRange = 11,           // Operand -> Reference : Reference
  kRuleOperandPrimary = 12,  // Operand -> Primary
  kRuleReference = 13,       // Primary -> Reference
  kRuleParentheses = 14,     // Primary -> ( Expression )
  kRuleNumber = 15,          // Primary -> Number
  kRuleFunction = 16,        // Primary -> Function ( Expression )
};
static_assert(kRuleFunction == kRuleCount);

enum NonTerminal : std::uint8_t { kExpression, kTerm, kFactor, kSigned, kOperand, kPrimary };
inline constexpr int kNonTerminalCount = 6;

// Left side and the number of entries each rule pops (index 0 unused).
inline constexpr std::array<NonTerminal, kRuleCount + 1> kRuleLeftSide = {
    kExpression, kExpression, kExpression, kExpression, kTerm,   kTerm,
    kTerm,       kFactor,     kFactor,     kSigned,     kSigned, kOperand,
    kOperand,    kPrimary,    kPrimary,    kPrimary,    kPrimary};
inline constexpr std::array<std::uint8_t, kRuleCount + 1> kRulePops = {0, 3, 3, 1, 3, 3, 1, 3, 1,
                                                                       2, 1, 3, 1, 1, 3, 1, 4};

// An action is one byte: 0 error, 1..30 shift to state (code - 1), 64 + r
// reduce by rule r, 127 accept.
inline constexpr std::uint8_t kActionError = 0;
inline constexpr std::uint8_t kActionReduce = 64;
inline constexpr std::uint8_t kActionAccept = 127;
consteval std::uint8_t S(int state) { return static_cast<std::uint8_t>(state + 1); }
consteval std::uint8_t R(int rule) { return static_cast<std::uint8_t>(kActionReduce + rule); }
inline constexpr std::uint8_t ER = kActionError;
inline constexpr std::uint8_t AC = kActionAccept;

using ActionRow = std::array<std::uint8_t, kTokenKindCount>;
// clang-format off
inline constexpr std::array<ActionRow, kStateCount> kActionTable = {{
  //    +      -      *      /      ^      :      (      )      Num    Ref    Fun    End    Bad
  {    ER,  S(5),    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  //  0 start
  { S(12), S(13),    ER,    ER,    ER,    ER,    ER,    ER,    ER,    ER,    ER,    AC,    ER},  //  1 Expression
  {  R(3),  R(3), S(14), S(15),  R(3),  R(3),  R(3),  R(3),  R(3),  R(3),  R(3),  R(3),  R(3)},  //  2 Term
  {  R(6),  R(6),  R(6),  R(6),  R(6),  R(6),  R(6),  R(6),  R(6),  R(6),  R(6),  R(6),  R(6)},  //  3 Factor
  {  R(8),  R(8),  R(8),  R(8), S(16),  R(8),  R(8),  R(8),  R(8),  R(8),  R(8),  R(8),  R(8)},  //  4 Signed
  {    ER,    ER,    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  //  5 Minus
  { R(10), R(10), R(10), R(10), R(10), R(10), R(10), R(10), R(10), R(10), R(10), R(10), R(10)},  //  6 Operand
  { R(13), R(13), R(13), R(13), R(13), S(18), R(13), R(13), R(13), R(13), R(13), R(13), R(13)},  //  7 Reference
  { R(12), R(12), R(12), R(12), R(12), R(12), R(12), R(12), R(12), R(12), R(12), R(12), R(12)},  //  8 Primary
  {    ER,  S(5),    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  //  9 (
  { R(15), R(15), R(15), R(15), R(15), R(15), R(15), R(15), R(15), R(15), R(15), R(15), R(15)},  // 10 Number
  {    ER,    ER,    ER,    ER,    ER,    ER, S(20),    ER,    ER,    ER,    ER,    ER,    ER},  // 11 Function
  {    ER,  S(5),    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  // 12 Expression +
  {    ER,  S(5),    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  // 13 Expression -
  {    ER,  S(5),    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  // 14 Term *
  {    ER,  S(5),    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  // 15 Term /
  {    ER,  S(5),    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  // 16 Signed ^
  {  R(9),  R(9),  R(9),  R(9),  R(9),  R(9),  R(9),  R(9),  R(9),  R(9),  R(9),  R(9),  R(9)},  // 17 - Operand
  {    ER,    ER,    ER,    ER,    ER,    ER,    ER,    ER,    ER, S(26),    ER,    ER,    ER},  // 18 Reference :
  { S(12), S(13),    ER,    ER,    ER,    ER,    ER, S(27),    ER,    ER,    ER,    ER,    ER},  // 19 ( Expression
  {    ER,  S(5),    ER,    ER,    ER,    ER,  S(9),    ER, S(10),  S(7), S(11),    ER,    ER},  // 20 Function (
  {  R(1),  R(1), S(14), S(15),  R(1),  R(1),  R(1),  R(1),  R(1),  R(1),  R(1),  R(1),  R(1)},  // 21 Expression + Term
  {  R(2),  R(2), S(14), S(15),  R(2),  R(2),  R(2),  R(2),  R(2),  R(2),  R(2),  R(2),  R(2)},  // 22 Expression - Term
  {  R(4),  R(4),  R(4),  R(4),  R(4),  R(4),  R(4),  R(4),  R(4),  R(4),  R(4),  R(4),  R(4)},  // 23 Term * Factor
  {  R(5),  R(5),  R(5),  R(5),  R(5),  R(5),  R(5),  R(5),  R(5),  R(5),  R(5),  R(5),  R(5)},  // 24 Term / Factor
  {  R(7),  R(7),  R(7),  R(7),  R(7),  R(7),  R(7),  R(7),  R(7),  R(7),  R(7),  R(7),  R(7)},  // 25 Signed ^ Factor
  { R(11), R(11), R(11), R(11), R(11), R(11), R(11), R(11), R(11), R(11), R(11), R(11), R(11)},  // 26 Ref : Ref
  { R(14), R(14), R(14), R(14), R(14), R(14), R(14), R(14), R(14), R(14), R(14), R(14), R(14)},  // 27 ( Expression )
  { S(12), S(13),    ER,    ER,    ER,    ER,    ER, S(29),    ER,    ER,    ER,    ER,    ER},  // 28 Function ( Expression
  { R(16), R(16), R(16), R(16), R(16), R(16), R(16), R(16), R(16), R(16), R(16), R(16), R(16)},  // 29 Function ( Expr )
}};
// clang-format on

// The goto pairs: after reducing to the left side with `from` on top, push
// `to`. No other pair occurs.
struct GotoPair {
  NonTerminal left;
  std::uint8_t from;
  std::uint8_t to;
};
// clang-format off
inline constexpr GotoPair kGotoPairs[] = {
  {kExpression, 0, 1}, {kExpression, 9, 19}, {kExpression, 20, 28},
  {kTerm, 0, 2}, {kTerm, 9, 2}, {kTerm, 20, 2}, {kTerm, 12, 21}, {kTerm, 13, 22},
  {kFactor, 0, 3}, {kFactor, 9, 3}, {kFactor, 12, 3}, {kFactor, 13, 3}, {kFactor, 20, 3},
  {kFactor, 14, 23}, {kFactor, 15, 24}, {kFactor, 16, 25},
  {kSigned, 0, 4}, {kSigned, 9, 4}, {kSigned, 12, 4}, {kSigned, 13, 4}, {kSigned, 14, 4},
  {kSigned, 15, 4}, {kSigned, 16, 4}, {kSigned, 20, 4},
  {kOperand, 0, 6}, {kOperand, 9, 6}, {kOperand, 12, 6}, {kOperand, 13, 6}, {kOperand, 14, 6},
  {kOperand, 15, 6}, {kOperand, 16, 6}, {kOperand, 20, 6}, {kOperand, 5, 17},
  {kPrimary, 0, 8}, {kPrimary, 5, 8}, {kPrimary, 9, 8}, {kPrimary, 12, 8}, {kPrimary, 13, 8},
  {kPrimary, 14, 8}, {kPrimary, 15, 8}, {kPrimary, 16, 8}, {kPrimary, 20, 8},
};
// clang-format on

inline constexpr std::uint8_t kNoGoto = 0xFF;
using GotoRow = std::array<std::uint8_t, kStateCount>;
consteval std::array<GotoRow, kNonTerminalCount> MakeGotoTable() {
  std::array<GotoRow, kNonTerminalCount> table{};
  for (auto& row : table) row.fill(kNoGoto);
  for (const GotoPair& p : kGotoPairs) table[p.left][p.from] = p.to;
  return table;
}
inline constexpr std::array<GotoRow, kNonTerminalCount> kGotoTable = MakeGotoTable();

// After a reduction by a rule with one symbol (Primary -> Operand, ...) the
// parser, with the same token, often reduces by another: a Number goes up
// through Primary, Operand, Signed, Factor and Term to Expression. Such steps
// change only the state of the top entry, and where a run of them ends
// depends only on the state below that entry, the state on top and the
// token. kUnitChains holds that end, derived from the two tables above, so
// the parser takes the run in one step (the reference rule reads its variable first).
inline constexpr std::uint8_t kChainError = 0xFF;  // the run ends in a syntax error
using ChainRow = std::array<std::array<std::uint8_t, kTokenKindCount>, kStateCount>;
consteval std::array<ChainRow, kStateCount> MakeUnitChains() {
  std::array<ChainRow, kStateCount> chains{};
  for (int below = 0; below < kStateCount; ++below) {
    for (int top = 0; top < kStateCount; ++top) {
      for (int token = 0; token < kTokenKindCount; ++token) {
        int state = top;
        for (;;) {
          const std::uint8_t action =
              kActionTable[static_cast<std::size_t>(state)][static_cast<std::size_t>(token)];
          if (action == kActionAccept || action <= kActionReduce) break;
          const int rule = action - kActionReduce;
          if (kRulePops[static_cast<std::size_t>(rule)] != 1) break;
          const std::uint8_t next = kGotoTable[kRuleLeftSide[static_cast<std::size_t>(rule)]]
                                              [static_cast<std::size_t>(below)];
          if (next == kNoGoto) {
            state = kChainError;
            break;
          }
          state = next;
        }
        chains[static_cast<std::size_t>(below)][static_cast<std::size_t>(top)]
              [static_cast<std::size_t>(token)] = static_cast<std::uint8_t>(state);
      }
    }
  }
  return chains;
}
inline constexpr std::array<ChainRow, kStateCount> kUnitChains = MakeUnitChains();
// A Number on the start entry rises to an Expression before the end, but
// stops at Signed before a caret.
static_assert(kUnitChains[0][10][kEndOfText] == 1);
static_assert(kUnitChains[0][10][kCaret] == 4);

}  // namespace formula
