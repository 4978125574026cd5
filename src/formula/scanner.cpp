#include "formula/scanner.h"

#include <locale.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/numbers.h"

namespace formula {

namespace {

// What the first character of a token decides. Single characters map to
// their token; the rest say which scan to run.
enum CharClass : std::uint8_t {
  kClassDigit = 32,
  kClassPoint,
  kClassLetter,
};

constexpr std::array<std::uint8_t, 256> MakeCharClasses() {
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
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = kClassDigit;
  table['.'] = kClassPoint;
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = kClassLetter;
  return table;
}
constexpr std::array<std::uint8_t, 256> kCharClass = MakeCharClasses();

constexpr std::array<char, 256> MakeUpperCase() {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const int upper = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    table[static_cast<std::size_t>(c)] = static_cast<char>(static_cast<unsigned char>(upper));
  }
  return table;
}
constexpr std::array<char, 256> kUpperCase = MakeUpperCase();

// The function names that begin with each letter, as a run of the fixed
// order: trying only that run keeps the order (SIN, SQRT, then SQR).
struct NameRun {
  std::uint8_t first = 0;
  std::uint8_t count = 0;
};
constexpr std::array<NameRun, 26> MakeNameRuns() {
  std::array<NameRun, 26> runs{};
  for (int f = 0; f < kFunctionCount; ++f) {
    NameRun& run = runs[static_cast<std::size_t>(kFunctionNames[f][0] - 'A')];
    if (run.count == 0) run.first = static_cast<std::uint8_t>(f);
    ++run.count;
  }
  return runs;
}
constexpr std::array<NameRun, 26> kNameRuns = MakeNameRuns();
static_assert(kNameRuns['S' - 'A'].count == 3 && kNameRuns['S' - 'A'].first == kSin);

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr int LetterNumber(char c) { return (c >= 'a' ? c - 'a' : c - 'A') + 1; }

// Powers of ten that long double holds exactly (5^27 < 2^64).
constexpr int kExactPowerMax = 27;
constexpr std::array<long double, kExactPowerMax + 1> MakePowers() {
  std::array<long double, kExactPowerMax + 1> p{};
  long double v = 1;
  for (auto& e : p) {
    e = v;
    v *= 10;
  }
  return p;
}
constexpr std::array<long double, kExactPowerMax + 1> kPowersOfTen = MakePowers();

// Decimal text -> long double, correctly rounded. False when the text is no
// number (an exponent without digits) or lies beyond the extended range.
//
// Up to 19 significant digits and a decimal exponent within +-27 the result
// is one exact integer times or divided by one exact power of ten, rounded
// once; everything else goes to the C library's conversion.
bool ConvertNumber(const char* text, int length, long double& value) {
  std::uint64_t mantissa = 0;
  int significant = 0;
  int fraction_digits = 0;
  bool point = false;
  int i = 0;
  for (; i < length && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    if (point) ++fraction_digits;
    if (mantissa != 0 || text[i] != '0') {
      ++significant;
      if (significant <= 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
  }
  int exponent = 0;
  if (i < length) {  // the exponent: "E", an optional sign, up to 4 digits
    ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == length) return false;
    for (; i < length; ++i) exponent = exponent * 10 + (text[i] - '0');
    if (negative) exponent = -exponent;
  }
  const int scale = exponent - fraction_digits;
  if (significant <= 19 && scale >= -kExactPowerMax && scale <= kExactPowerMax) {
    const auto m = static_cast<long double>(mantissa);
    value = scale >= 0 ? m * kPowersOfTen[static_cast<std::size_t>(scale)]
                       : m / kPowersOfTen[static_cast<std::size_t>(-scale)];
    return true;
  }
  // The program's decimal point is "." whatever the user's locale says.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char buffer[kScanInputMax + 2];
  int n = 0;
  if (text[0] == '.') buffer[n++] = '0';
  std::memcpy(buffer + n, text, static_cast<std::size_t>(length));
  n += length;
  buffer[n] = '\0';
  char* end = nullptr;
  errno = 0;
  const long double v =
      c_locale != nullptr ? strtold_l(buffer, &end, c_locale) : std::strtold(buffer, &end);
  if (end != buffer + n) return false;
  if (errno == ERANGE && std::isinf(v)) return false;
  value = v;  // an underflow gives the nearest value the format has, 0 at worst
  return true;
}

TokenKind ScanNumber() {
  const int start = ScanPos;
  int pos = ScanPos;
  bool point = false;
  while (pos < ScanLength) {
    const char c = ScanInput[pos];
    if (IsDigit(c)) {
      ++pos;
    } else if (c == '.' && !point) {
      point = true;
      ++pos;
    } else {
      break;
    }
  }
  if (pos - start == 1 && ScanInput[start] == '.') {
    ScanPos = pos;
    return kBadToken;
  }
  if (pos < ScanLength && ScanInput[pos] == 'E') {
    ++pos;
    if (pos < ScanLength && (ScanInput[pos] == '+' || ScanInput[pos] == '-')) ++pos;
    for (int digits = 0; digits < 4 && pos < ScanLength && IsDigit(ScanInput[pos]); ++digits) ++pos;
  }
  long double value = 0;
  if (!ConvertNumber(ScanInput + start, pos - start, value)) {
    EvalError = true;
    value = 0;
  }
  TokenValue.number = value;
  ScanPos = pos;
  return kNumber;
}

// Rows have DigitCount(kLastRow) digits: one.
const int kRowDigits = DigitCount(kLastRow);

}  // namespace

char UpperCaseChar(char c) { return kUpperCase[static_cast<unsigned char>(c)]; }

std::int16_t DigitCount(std::int32_t n) {
  return platform::Round16(std::trunc(std::log(static_cast<long double>(n)) / std::log(10.0L)) + 1);
}

void StartScan(std::string_view text) {
  const std::size_t n = text.size() < kScanInputMax ? text.size() : kScanInputMax;
  for (std::size_t i = 0; i < n; ++i) ScanInput[i] = UpperCaseChar(text[i]);
  ScanLength = static_cast<int>(n);
  ScanPos = 0;
}

bool MatchFunctionName(FunctionId function) {
  const std::string_view name = kFunctionNames[function];
  const auto rest = static_cast<std::size_t>(ScanLength - ScanPos);
  if (rest < name.size() || std::memcmp(ScanInput + ScanPos, name.data(), name.size()) != 0) {
    return false;
  }
  ScanPos += static_cast<int>(name.size());
  TokenValue.function = function;
  return true;
}

bool ParseReference(std::string_view text, std::size_t start, std::uint16_t& column,
                    std::uint16_t& row, std::size_t& length) {
  std::size_t pos = start;
  if (pos >= text.size() || !IsLetter(text[pos])) return false;
  int col = LetterNumber(text[pos++]);
  if (pos < text.size() && IsLetter(text[pos])) col = col * 26 + LetterNumber(text[pos++]);
  if (col > kLastColumn) return false;
  int r = 0;
  int digits = 0;
  for (; digits < kRowDigits && pos < text.size() && IsDigit(text[pos]); ++digits) {
    r = r * 10 + (text[pos++] - '0');
  }
  if (digits == 0) r = 1;
  if (r > kLastRow) return false;
  column = static_cast<std::uint16_t>(col);
  row = static_cast<std::uint16_t>(r);
  length = pos - start;
  return true;
}

TokenKind NextToken() {
  while (ScanPos < ScanLength && ScanInput[ScanPos] == ' ') ++ScanPos;
  if (ScanPos >= ScanLength) return kEndOfText;
  const char first = ScanInput[ScanPos];
  const std::uint8_t cls = kCharClass[static_cast<unsigned char>(first)];
  if (cls < kTokenKindCount) {
    ++ScanPos;
    return static_cast<TokenKind>(cls);
  }
  if (cls == kClassDigit || cls == kClassPoint) return ScanNumber();
  // A letter, upper case since StartScan: the function names first, as
  // prefixes, then a variable name.
  const NameRun run = kNameRuns[static_cast<std::size_t>(first - 'A')];
  for (int f = run.first; f < run.first + run.count; ++f) {
    if (MatchFunctionName(static_cast<FunctionId>(f))) return kFunction;
  }
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  std::size_t length = 0;
  if (!ParseReference({ScanInput, static_cast<std::size_t>(ScanLength)},
                      static_cast<std::size_t>(ScanPos), column, row, length)) {
    return kBadToken;
  }
  ScanPos += static_cast<int>(length);
  TokenValue.row = row;
  TokenValue.column = column;
  HasReference = true;
  return kReference;
}

void ResetScannerState() {
  SyntaxError = false;
  EvalError = false;
  HasReference = false;
  std::memset(ScanInput, 0, sizeof ScanInput);
  ScanLength = 0;
  ScanPos = 0;
  TokenValue = {};
}

}  // namespace formula
