// The formula scanner: the upper-cased formula text cut into tokens (numbers,
// variable names, the ten function names, operators), one at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "numbers/extended.h"

namespace formula {

// The token codes; they are the column keys of the parser's action table.
enum TokenKind : std::uint8_t {
  kPlus = 0,
  kMinus = 1,
  kTimes = 2,
  kSlash = 3,
  kCaret = 4,
  kColon = 5,
  kLParen = 6,
  kRParen = 7,
  kNumber = 8,
  kReference = 9,
  kFunction = 10,
  kEndOfText = 11,
  kBadToken = 12,
};
inline constexpr int kTokenKindCount = 13;

// The ten functions, in the order the scanner tries their names.
enum FunctionId : std::uint8_t {
  kAbs = 0,
  kAtan,
  kCos,
  kExp,
  kLn,
  kRound,
  kSin,
  kSqrt,
  kSqr,
  kTrunc,
};
inline constexpr int kFunctionCount = 10;
inline constexpr std::string_view kFunctionNames[kFunctionCount] = {
    "ABS", "ATAN", "COS", "EXP", "LN", "ROUND", "SIN", "SQRT", "SQR", "TRUNC"};

// The value a token carries: a number for Number, the cell (row, column) for
// Reference, the function for Function. Other tokens leave it as it was.
struct TokenValueRec {
  numbers::Extended number = 0;
  std::uint16_t row = 0;
  std::uint16_t column = 0;
  FunctionId function = kAbs;
};

// The scanner's state and the evaluation flags, as a start leaves them; each
// engine has its own (engine.h).
inline constexpr int kScanInputMax = 79;
struct ScanState {
  // The three evaluation flags, cleared at the start of every evaluation.
  bool SyntaxError = false;   // not well formed; the parse loop stops
  bool EvalError = false;     // well formed, but the value is unusable
  bool HasReference = false;  // at least one variable was scanned

  // The scanner's working text: the upper-cased formula, at most 79
  // characters, of which ScanLength count. Scanning moves ScanPos forwards
  // instead of removing the token from the front. The parse loop keeps the
  // position and the token's value in registers and leaves them here when it
  // ends.
  char ScanInput[kScanInputMax + 1] = {};
  int ScanLength = 0;
  int ScanPos = 0;
  TokenValueRec TokenValue;
};

// The highest column of the variable table and the highest row.
inline constexpr std::uint16_t kLastColumn = 2699;
inline constexpr std::uint16_t kLastRow = 1;
// The digits a row number may have: those of the highest row (DigitCount
// gives the same, through logarithms).
consteval int CountDigits(int n) { return n < 10 ? 1 : 1 + CountDigits(n / 10); }
inline constexpr int kRowDigits = CountDigits(kLastRow);

// Loads ScanInput with the upper-cased text, cut to 79 characters.
void StartScan(ScanState& scan, std::string_view text);
// The next token of ScanInput; its characters are consumed and its value is
// left in TokenValue.
TokenKind NextToken(ScanState& scan);
// True, with the name consumed and the function in TokenValue, when
// ScanInput continues with the name.
bool MatchFunctionName(ScanState& scan, FunctionId function);
// A variable name at text[start] (0-based): one or two letters and at most
// one row digit (0 or 1). Gives the column (A = 1 .. ZZ = 702), the row (1
// without digit) and the characters taken. Letters may be of either case.
bool ParseReference(std::string_view text, std::size_t start, std::uint16_t& column,
                    std::uint16_t& row, std::size_t& length);
// "a".."z" become "A".."Z"; every other byte stays as it is.
char UpperCaseChar(char c);
// The number of decimal digits of n >= 1, as the integer part of
// ln(n) / ln(10) plus 1.
std::int16_t DigitCount(std::int32_t n);

}  // namespace formula
