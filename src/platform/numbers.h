// The program's number conversions. Every real-to-integer conversion rounds to
// nearest with exact halves to the even neighbour and saturates, and every
// 32-bit sum of element values saturates: signed overflow never happens.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/extended.h"

namespace platform {

// Real is Extended; the tests also give it the other path's type.
template <typename Int, typename Real = Extended>
inline Int RoundTo(Real x) {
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
  if (wide > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (wide < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(wide);
}

inline std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return Saturate32(static_cast<std::int64_t>(a) + b);
}
inline std::int32_t Sub32(std::int32_t a, std::int32_t b) {
  return Saturate32(static_cast<std::int64_t>(a) - b);
}

}  // namespace platform
