// The program's number conversions. Every real-to-integer conversion rounds to
// nearest with exact halves to the even neighbour and saturates, and every
// 32-bit sum of element values saturates: signed overflow never happens.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "numbers/extended.h"

namespace numbers {

// Real is Extended; the tests also give it the other path's type.
template <typename Int, typename Real = Extended>
inline Int RoundTo(Real x) {
  if constexpr (std::is_same_v<Real, SoftExtended>) {
    // Below 2^31 in magnitude the software rounds here, without unpacking.
    const int field = x.SignExponent() & 0x7FFF;
    if (field < 16383 + 31) {
      std::int64_t v = 0;
      if (field >= 16383) {
        const int shift = 16383 + 63 - field;
        const std::uint64_t whole = x.Significand() >> shift;
        const std::uint64_t rest = x.Significand() & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        v = static_cast<std::int64_t>(
            whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0));
      } else if (field == 16382) {
        v = x.Significand() > 0x8000000000000000ull ? 1 : 0;  // [0.5, 1): a half goes to 0
      }
      if ((x.SignExponent() & 0x8000) != 0) v = -v;
      if (v < std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::min();
      if (v > std::numeric_limits<Int>::max()) return std::numeric_limits<Int>::max();
      return static_cast<Int>(v);
    }
  }
  if (IsNan(x)) return 0;
  constexpr Int lo = std::numeric_limits<Int>::min();
  constexpr Int hi = std::numeric_limits<Int>::max();
  if (x <= Real(lo)) return lo;
  if (x >= Real(hi)) return hi;
  return static_cast<Int>(NearestInteger(x));
}

inline std::int32_t Round32(Extended x) { return RoundTo<std::int32_t>(x); }
inline std::int16_t Round16(Extended x) { return RoundTo<std::int16_t>(x); }

namespace detail {

// magnitude * 2^scale with the sign, rounded to the nearest integer (ties to
// even) and saturated to 32 bits. The roundings of a moving chain go either
// way at random: they are formed without branches.
inline std::int32_t RoundScaled32(bool negative, std::uint64_t magnitude, int scale) {
  std::uint64_t whole;
  if (scale < 0 && scale > -64) {
    const int shift = -scale;
    whole = magnitude >> shift;
    const std::uint64_t rest = magnitude & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    whole += static_cast<std::uint64_t>((rest > half) | ((rest == half) & (whole & 1)));
  } else if (scale >= 0) {
    whole = magnitude == 0 ? 0
            : scale >= 32 || magnitude > (std::uint64_t{1} << 31) >> scale
                ? std::uint64_t{1} << 32  // beyond the range either way
                : magnitude << scale;
  } else {
    whole = scale == -64 && magnitude > 0x8000000000000000ull ? 1 : 0;
  }
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  const auto v = static_cast<std::int64_t>(whole < limit ? whole : limit);
  return static_cast<std::int32_t>(negative ? -v : v);
}

// The infinities and NaNs, out of the way of the common case.
template <typename Factor>
[[gnu::noinline, gnu::cold]] std::int32_t RoundExtendedProduct32(std::int32_t a, Factor k) {
  return Round32(Extended(a) * Extended(k));
}

inline std::uint32_t Magnitude32(std::int32_t a) {
  return a < 0 ? 0u - static_cast<std::uint32_t>(a) : static_cast<std::uint32_t>(a);
}

// a * k rounded once to a double is within 2^-24 of the exact product while
// it stays below 2^30 in magnitude; at least 2^-20 away from a half, it
// rounds to the same integer as the product rounded to 64 bits first: a
// multiplication and a rounding instead of the wide integers' thirty-odd
// operations. False (nearer a half, beyond 2^30, infinite, NaN) leaves it
// to the integers.
inline bool RoundedInDoubles(std::int32_t a, double k, std::int32_t& rounded) {
#if FLT_EVAL_METHOD == 0
  const double p = static_cast<double>(a) * k;
  if (!(p > -1073741824.0 && p < 1073741824.0)) return false;
  const double whole = std::nearbyint(p);
  const double off = p - whole;  // exact: the two are this close
  constexpr double kNearHalf = 0.5 - 0x1p-20;
  if (off > kNearHalf || off < -kNearHalf) return false;
  rounded = static_cast<std::int32_t>(whole);
  return true;
#else
  // An excess precision's double rounding would void the bound.
  (void)a, (void)k, (void)rounded;
  return false;
#endif
}

// A float's 24-bit significand times a 32-bit integer is exact in 64 bits:
// the product is rounded once, to the integer.
[[gnu::noinline]] inline std::int32_t RoundWideProduct(std::int32_t a, float k) {
  std::uint32_t bits;
  std::memcpy(&bits, &k, 4);
  const auto field = static_cast<int>((bits >> 23) & 0xFF);
  if (field == 0xFF) return detail::RoundExtendedProduct32(a, k);
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  const std::uint64_t m = field == 0 ? fraction : fraction | 0x800000u;
  const int scale = field == 0 ? -149 : field - 150;
  return detail::RoundScaled32((a < 0) != ((bits >> 31) != 0), detail::Magnitude32(a) * m, scale);
}

// The same with a double: the product, up to 84 bits, is first rounded to
// the format's 64 (ties to even), as the Extended product is, then to the
// integer.
[[gnu::noinline]] inline std::int32_t RoundWideProduct(std::int32_t a, double k) {
  std::uint64_t bits;
  std::memcpy(&bits, &k, 8);
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  if (field == 0x7FF) return detail::RoundExtendedProduct32(a, k);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = field == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  int scale = field == 0 ? -1074 : field - 1075;
  // 32 x 53 bits from two products.
  const std::uint64_t magnitude = detail::Magnitude32(a);
  const std::uint64_t low_part = magnitude * (m & 0xFFFFFFFFu);
  const std::uint64_t high_part = magnitude * (m >> 32);
  std::uint64_t low = low_part + (high_part << 32);
  const std::uint64_t high = (high_part >> 32) + (low < low_part ? 1 : 0);
  if (high != 0) {
    const int lead = __builtin_clzll(high);
    const int drop = 64 - lead;  // 1..20 bits beyond the 64 kept
    std::uint64_t kept = (high << lead) | (low >> drop);
    const std::uint64_t rest = low & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    scale += drop;
    kept += static_cast<std::uint64_t>((rest > half) | ((rest == half) & (kept & 1)));
    if (kept == 0) {  // carried out of the 64 bits
      kept = 0x8000000000000000ull;
      ++scale;
    }
    low = kept;
  }
  return detail::RoundScaled32((a < 0) != ((bits >> 63) != 0), low, scale);
}

}  // namespace detail

// Round32(Extended(a) * Extended(k)) without the software format's general
// path, which costs several times more, most of all in WebAssembly: in
// doubles where they decide, else in 64-bit integers. Kept small, so that
// it inlines into the step rules' loops.
template <typename Factor>
inline std::int32_t RoundProductInIntegers(std::int32_t a, Factor k) {
  static_assert(std::is_same_v<Factor, float> || std::is_same_v<Factor, double>);
  if (std::int32_t rounded; detail::RoundedInDoubles(a, k, rounded)) return rounded;
  return detail::RoundWideProduct(a, k);
}

// Round32(Extended(a) * Extended(k)), the step rules' products: in
// integers where the numbers are software, by the hardware (quicker there)
// where it has them.
template <typename Factor>
inline std::int32_t RoundProduct32(std::int32_t a, Factor k) {
  if constexpr (std::is_same_v<Extended, SoftExtended>) {
    return RoundProductInIntegers(a, k);
  } else {
    return Round32(Extended(a) * Extended(k));
  }
}

namespace detail {

// a * x + b * y in doubles (a and b rounded to them) is within 2^-20 of the
// exact sum while the products and the sum stay below 2^30 in magnitude,
// and the 80-bit products and sum within 2^-33 of it: at least 2^-18 from
// a half, both round to the same integer. False leaves it to the 80 bits.
inline bool RoundedSumInDoubles(double a, std::int32_t x, double b, std::int32_t y,
                                std::int32_t& rounded) {
#if FLT_EVAL_METHOD == 0
  constexpr double kRange = 1073741824.0;
  const double ax = a * x;
  const double by = b * y;
  const double sum = ax + by;
  if (!(ax > -kRange && ax < kRange && by > -kRange && by < kRange && sum > -kRange &&
        sum < kRange)) {
    return false;
  }
  const double whole = std::nearbyint(sum);
  const double off = sum - whole;
  constexpr double kNearHalf = 0.5 - 0x1p-18;
  if (off > kNearHalf || off < -kNearHalf) return false;
  rounded = static_cast<std::int32_t>(whole);
  return true;
#else
  (void)a, (void)x, (void)b, (void)y, (void)rounded;
  return false;
#endif
}

}  // namespace detail

// Round32(a * Extended(x) + b * Extended(y)), the absorbing ends' pull;
// a_near and b_near are a and b rounded to doubles, which the caller keeps
// beside them. In doubles where they decide on the software path: its two
// products and sum were five times the hardware's time in WebAssembly.
template <typename Real>
inline std::int32_t RoundSumOfProducts32(const Real& a, double a_near, std::int32_t x,
                                         const Real& b, double b_near, std::int32_t y) {
  if constexpr (std::is_same_v<Real, SoftExtended>) {
    if (std::int32_t rounded; detail::RoundedSumInDoubles(a_near, x, b_near, y, rounded)) {
      return rounded;
    }
  } else {
    (void)a_near, (void)b_near;
  }
  return RoundTo<std::int32_t>(a * Real(x) + b * Real(y));
}

inline std::int32_t Saturate32(std::int64_t wide) {
  if (wide > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (wide < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(wide);
}

// Narrowing to the machine's 16-bit words. Wrap16 and WrapU16 keep the low 16
// bits, as the machine's integer arithmetic did; SaturateU16 is for
// coordinates and sizes that cannot be negative: below 0 gives 0, beyond the
// range its end.
constexpr std::int16_t Wrap16(std::int64_t v) { return static_cast<std::int16_t>(v); }
constexpr std::uint16_t WrapU16(std::int64_t v) { return static_cast<std::uint16_t>(v); }
constexpr std::uint16_t SaturateU16(std::int64_t v) {
  if (v < 0) return 0;
  if (v > std::numeric_limits<std::uint16_t>::max())
    return std::numeric_limits<std::uint16_t>::max();
  return static_cast<std::uint16_t>(v);
}

inline std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return Saturate32(static_cast<std::int64_t>(a) + b);
}
inline std::int32_t Sub32(std::int32_t a, std::int32_t b) {
  return Saturate32(static_cast<std::int64_t>(a) - b);
}

}  // namespace numbers
