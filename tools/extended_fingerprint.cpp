// Prints one hash over a fixed run of the software 80-bit format: every
// operation, the drives' sines, the formula's functions (the logarithm's exact
// path too), decimal texts and the step rules' integer products.
// The same source built for another machine (wasm32, ARM64) must print the
// same hash; scripts/checks/16-extended-wasm.sh compares wasm32 with x86-64.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "numbers/extended.h"
#include "numbers/numbers.h"

namespace {

using numbers::SoftExtended;

std::uint64_t hash = 1469598103934665603ull;

void Mix(const SoftExtended& x) {
  hash = (hash ^ x.SignExponent()) * 1099511628211ull;
  hash = (hash ^ x.Significand()) * 1099511628211ull;
}

}  // namespace

int main() {
  const SoftExtended pi = SoftExtended::FromBits(0x4000, 0xC90FDAA22168C235ull);
  for (int period = 1; period <= 1200; ++period) {
    const SoftExtended omega = SoftExtended(2) * pi / period;
    for (int k = -1; k <= period; ++k) Mix(Sin(omega * k));
  }
  SoftExtended x = 1;
  for (int i = 1; i < 20000; ++i) {
    const SoftExtended n = i;
    x = x * SoftExtended(1.0001) + n / SoftExtended(7) - Sqrt(n);
    Mix(x);
    Mix(Exp(n / 1000));
    Mix(Log(n));
    Mix(Atan(n / 100));
    Mix(Cos(n * SoftExtended(1e15)));
    Mix(Sin(n * SoftExtended(1e25)));
    Mix(SoftExtended(static_cast<double>(x)));
    Mix(SoftExtended(static_cast<float>(n / 3)));
    Mix(SoftExtended(static_cast<long long>(NearestInteger(x))));
    Mix(Trunc(x / 3));
  }
  // Logarithms a few units from 1, which take the exact path, and the
  // exact path alone on arguments of every size.
  const SoftExtended unit = SoftExtended::FromBits(16383 - 64, 0x8000000000000000ull);
  for (int k = 1; k <= 4096; ++k) {
    Mix(Log(SoftExtended(1) - SoftExtended(k) * unit));
    Mix(Log(SoftExtended(1) + SoftExtended(2 * k) * unit));
    Mix(numbers::LogExactPath(SoftExtended(k) / SoftExtended(37)));
  }
  // Random operands of every size: the products' and sums' wide
  // arithmetic, formed differently on machines without 128-bit operations.
  std::uint64_t state = 88172645463325252ull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const auto operand = [&] {
    const std::uint64_t bits = next();
    const auto field = static_cast<std::uint16_t>(16383 - 70 + (bits % 141));
    const std::uint16_t sign = (bits >> 20) % 2 != 0 ? 0x8000 : 0;
    return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | field),
                                  next() | 0x8000000000000000ull);
  };
  for (int i = 0; i < 200000; ++i) {
    const SoftExtended a = operand();
    const SoftExtended b = operand();
    Mix(a * b);
    Mix(a + b);
    Mix(a - b);
    Mix(a / b);
    Mix(Sqrt(Fabs(a)));
    const auto v = static_cast<std::int32_t>(next());
    Mix(SoftExtended(numbers::RoundProductInIntegers(v, static_cast<float>(a))));
    Mix(SoftExtended(numbers::RoundProductInIntegers(v, static_cast<double>(b))));
  }
  for (const char* text :
       {"1.2345678901234567890123E-4000", "9.87654321E4000", "0.1", "3.6E-4951", "123456789E-20"}) {
    SoftExtended v;
    if (numbers::ParseDecimal(text, static_cast<int>(std::strlen(text)), v)) Mix(v);
  }
  std::printf("%016llx\n", static_cast<unsigned long long>(hash));
  return 0;
}
