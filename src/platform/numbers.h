// The program's number conversions. Every real-to-integer conversion rounds to
// nearest with exact halves to the even neighbour and saturates, and every
// 32-bit sum of element values saturates: signed overflow never happens.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "platform/extended.h"

namespace platform {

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

}  // namespace platform
