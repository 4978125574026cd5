// The program's number conversions. Every real-to-integer conversion rounds to
// nearest with exact halves to the even neighbour and saturates, and every
// 32-bit sum of element values saturates: signed overflow never happens.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

// 80-bit extended on x86-64.
using Extended = long double;

// std::lrint rounds in the current mode, which the program never changes from
// the default (to nearest, ties to even); unlike std::nearbyint it does not
// save and restore the floating-point environment, which made it the
// simulation's hot spot.
template <typename Int>
inline Int RoundTo(Extended x) {
  if (std::isnan(x)) return 0;
  constexpr auto lo = static_cast<Extended>(std::numeric_limits<Int>::min());
  constexpr auto hi = static_cast<Extended>(std::numeric_limits<Int>::max());
  if (x <= lo) return std::numeric_limits<Int>::min();
  if (x >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(std::lrint(x));
}

inline std::int32_t Round32(Extended x) { return RoundTo<std::int32_t>(x); }
inline std::int16_t Round16(Extended x) { return RoundTo<std::int16_t>(x); }

inline std::int32_t Saturate32(std::int64_t wide) {
  if (wide > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (wide < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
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
