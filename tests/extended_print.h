// How the tests print an extended value: nearest double and the exact bits.
#pragma once

#include <cstdio>
#include <ostream>

#include "numbers/extended.h"

namespace numbers {

template <typename T>
void PrintExtendedTo(const T& x, std::ostream* os) {
  char bits[40];
  std::snprintf(bits, sizeof bits, "%04x:%016llx", static_cast<unsigned>(x.SignExponent()),
                static_cast<unsigned long long>(x.Significand()));
  *os << static_cast<double>(x) << " [" << bits << "]";
}
inline void PrintTo(const numbers::SoftExtended& x, std::ostream* os) { PrintExtendedTo(x, os); }
#if defined(KAVENT_HARD_EXTENDED)
inline void PrintTo(const numbers::HardExtended& x, std::ostream* os) { PrintExtendedTo(x, os); }
#endif

}  // namespace numbers
