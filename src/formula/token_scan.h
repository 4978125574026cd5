// The scanner's inner loop, inline so that the parse loop can keep the scan
// position in a register: the formula is scanned afresh for every chain
// element. NextToken (scanner.h) is this on ScanPos.
#pragma once

#include <array>
#include <cstdint>

#include "formula/scanner.h"

namespace formula {

namespace scan_detail {

// What the first character of a token decides: a single-character token
// maps to its kind; the rest say which scan runs.
enum CharClass : std::uint8_t {
  kClassBlank = 32,
  kClassDigit,
  kClassPoint,
  kClassLetter,  // upper case only: StartScan upper-cases the text
};

consteval std::array<std::uint8_t, 256> MakeCharClasses() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kBadToken;
  table['+'] = kPlus;
  table['-'] = kMinus;
  table['*'] = kTimes;
  table['/'] = kSlash;
  table['^'] = kCaret;
  table[':'] = kColon;
  table['('] = kLParen;
  table[')'] = kRParen;
  table[' '] = kClassBlank;
  table['.'] = kClassPoint;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = kClassDigit;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = kClassLetter;
  return table;
}
inline constexpr std::array<std::uint8_t, 256> kCharClass = MakeCharClasses();

// The function names beginning with each letter, as a run of the fixed
// order: trying only that run keeps the order (SIN, SQRT, then SQR).
struct NameRun {
  std::uint8_t first = 0;
  std::uint8_t count = 0;
};
consteval std::array<NameRun, 26> MakeNameRuns() {
  std::array<NameRun, 26> runs{};
  for (int f = 0; f < kFunctionCount; ++f) {
    NameRun& run = runs[static_cast<std::size_t>(kFunctionNames[f][0] - 'A')];
    if (run.count == 0) run.first = static_cast<std::uint8_t>(f);
    ++run.count;
  }
  return runs;
}
inline constexpr std::array<NameRun, 26> kNameRuns = MakeNameRuns();
static_assert(kNameRuns['S' - 'A'].count == 3 && kNameRuns['S' - 'A'].first == kSin);

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr int LetterNumber(char c) { return (c >= 'a' ? c - 'a' : c - 'A') + 1; }

// A variable name at text[start]: see ParseReference.
inline bool ReferenceAt(const char* text, int length, int start, std::uint16_t& column,
                        std::uint16_t& row, int& taken) {
  int pos = start;
  if (pos >= length || !IsLetter(text[pos])) return false;
  int col = LetterNumber(text[pos++]);
  if (pos < length && IsLetter(text[pos])) col = col * 26 + LetterNumber(text[pos++]);
  if (col > kLastColumn) return false;
  int r = 0;
  int digits = 0;
  for (; digits < kRowDigits && pos < length && IsDigit(text[pos]); ++digits) {
    r = r * 10 + (text[pos++] - '0');
  }
  if (digits == 0) r = 1;
  if (r > kLastRow) return false;
  column = static_cast<std::uint16_t>(col);
  row = static_cast<std::uint16_t>(r);
  taken = pos - start;
  return true;
}

// A token and the position after it, with a Number's value. Returned by
// value: a position whose address escaped could not stay in a register.
struct Scanned {
  TokenKind kind;
  int end;
  numbers::Extended number;
};
// Any number at ScanInput[start]: digits with at most one point, an
// exponent of up to 4 digits; a lone point is BadToken. A number beyond the
// range sets EvalError.
Scanned ScanNumberAt(ScanState& scan, int start);
// The position after the name when ScanInput continues with it at start,
// otherwise -1.
int MatchFunctionNameAt(const ScanState& scan, FunctionId function, int start);

}  // namespace scan_detail

// The next token from ScanInput[pos]; pos moves past it and the token's
// value goes to `value` (NextToken's is TokenValue; the parse loop keeps its
// own in registers).
inline TokenKind ScanToken(ScanState& scan, int& pos, TokenValueRec& value) {
  using namespace scan_detail;
  while (pos < scan.ScanLength && scan.ScanInput[pos] == ' ') ++pos;
  if (pos >= scan.ScanLength) return kEndOfText;
  const char first = scan.ScanInput[pos];
  const std::uint8_t cls = kCharClass[static_cast<unsigned char>(first)];
  if (cls < kTokenKindCount) {
    ++pos;
    return static_cast<TokenKind>(cls);
  }
  if (cls == kClassDigit || cls == kClassPoint) {
    const Scanned number = ScanNumberAt(scan, pos);
    pos = number.end;
    if (number.kind == kNumber) value.number = number.number;
    return number.kind;
  }
  if (cls == kClassLetter) {
    // The function names first, as prefixes, then a variable name.
    const NameRun run = kNameRuns[static_cast<std::size_t>(first - 'A')];
    for (int f = run.first; f < run.first + run.count; ++f) {
      const int end = MatchFunctionNameAt(scan, static_cast<FunctionId>(f), pos);
      if (end >= 0) {
        pos = end;
        value.function = static_cast<FunctionId>(f);
        return kFunction;
      }
    }
    std::uint16_t column = 0;
    std::uint16_t row = 0;
    int taken = 0;
    if (!ReferenceAt(scan.ScanInput, scan.ScanLength, pos, column, row, taken)) return kBadToken;
    pos += taken;
    value.row = row;
    value.column = column;
    scan.HasReference = true;
    return kReference;
  }
  return kBadToken;
}

}  // namespace formula
