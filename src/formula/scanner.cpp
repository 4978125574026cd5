#include "formula/scanner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formula/token_scan.h"
#include "numbers/numbers.h"

namespace formula {

namespace {

using scan_detail::IsDigit;

constexpr char UpperCase(char c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
}

using numbers::Extended;

// Powers of ten that the extended format holds exactly (5^27 < 2^64).
constexpr int kExactPowerMax = 27;
constexpr std::array<std::uint64_t, kExactPowerMax + 1> MakePowers() {
  std::array<std::uint64_t, kExactPowerMax + 1> p{};
  numbers::Uint128 v = 1;
  for (auto& e : p) {
    // 10^k = 5^k 2^k: the odd part and the power of two are kept apart.
    e = static_cast<std::uint64_t>(v);
    v *= 5;
  }
  return p;
}
constexpr std::array<std::uint64_t, kExactPowerMax + 1> kPowersOfFive = MakePowers();

Extended PowerOfTen(int k) {
  const Extended two_k =
      Extended::FromBits(static_cast<std::uint16_t>(16383 + k), 0x8000000000000000ull);
  return Extended(kPowersOfFive[static_cast<std::size_t>(k)]) * two_k;
}

// Decimal text -> extended, correctly rounded. False when the text is no
// number (an exponent without digits) or lies beyond the extended range.
//
// Up to 19 significant digits and a decimal exponent within +-27 the result
// is one exact integer times or divided by one exact power of ten, rounded
// once; everything else goes to the format's own decimal conversion.
bool ConvertNumber(const char* text, int length, Extended& value) {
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
    const Extended m = mantissa;
    value = scale >= 0 ? m * PowerOfTen(scale) : m / PowerOfTen(-scale);
    return true;
  }
  // An underflow gives the nearest value the format has, 0 at worst.
  return numbers::ParseDecimal(text, length, value);
}

}  // namespace

namespace scan_detail {

Scanned ScanNumberAt(ScanState& scan, int start) {
  int end = start;
  bool point = false;
  while (end < scan.ScanLength) {
    const char c = scan.ScanInput[end];
    if (IsDigit(c)) {
      ++end;
    } else if (c == '.' && !point) {
      point = true;
      ++end;
    } else {
      break;
    }
  }
  if (end - start == 1 && scan.ScanInput[start] == '.') return {kBadToken, end, 0};
  if (end < scan.ScanLength && scan.ScanInput[end] == 'E') {
    ++end;
    if (end < scan.ScanLength && (scan.ScanInput[end] == '+' || scan.ScanInput[end] == '-')) ++end;
    for (int digits = 0; digits < 4 && end < scan.ScanLength && IsDigit(scan.ScanInput[end]);
         ++digits)
      ++end;
  }
  Extended value = 0;
  if (!ConvertNumber(scan.ScanInput + start, end - start, value)) {
    scan.EvalError = true;
    value = 0;
  }
  return {kNumber, end, value};
}

int MatchFunctionNameAt(const ScanState& scan, FunctionId function, int start) {
  const std::string_view name = kFunctionNames[function];
  const auto rest = static_cast<std::size_t>(scan.ScanLength - start);
  if (rest < name.size() || std::memcmp(scan.ScanInput + start, name.data(), name.size()) != 0) {
    return -1;
  }
  return start + static_cast<int>(name.size());
}

}  // namespace scan_detail

char UpperCaseChar(char c) { return UpperCase(c); }

std::int16_t DigitCount(std::int32_t n) {
  return numbers::Round16(numbers::Trunc(numbers::Log(Extended(n)) / numbers::Log(Extended(10))) +
                          1);
}

void StartScan(ScanState& scan, std::string_view text) {
  const int n = text.size() < kScanInputMax ? static_cast<int>(text.size()) : kScanInputMax;
  for (int i = 0; i < n; ++i) scan.ScanInput[i] = UpperCase(text[static_cast<std::size_t>(i)]);
  scan.ScanLength = n;
  scan.ScanPos = 0;
}

bool MatchFunctionName(ScanState& scan, FunctionId function) {
  const int end = scan_detail::MatchFunctionNameAt(scan, function, scan.ScanPos);
  if (end < 0) return false;
  scan.ScanPos = end;
  scan.TokenValue.function = function;
  return true;
}

bool ParseReference(std::string_view text, std::size_t start, std::uint16_t& column,
                    std::uint16_t& row, std::size_t& length) {
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), 255));
  if (start >= static_cast<std::size_t>(n)) return false;
  int taken = 0;
  if (!scan_detail::ReferenceAt(text.data(), n, static_cast<int>(start), column, row, taken)) {
    return false;
  }
  length = static_cast<std::size_t>(taken);
  return true;
}

TokenKind NextToken(ScanState& scan) { return ScanToken(scan, scan.ScanPos, scan.TokenValue); }

}  // namespace formula
