// The software 80-bit format against the x87 hardware: every operation on
// random and edge-case operands must give the same bits (the functions of
// the formula are the software's on both paths). KAVENT_EXTENDED_COUNT
// sets the number of random operands per operation (the check script runs
// ten million).
#include "numbers/extended.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "extended_print.h"
#include "numbers/numbers.h"

namespace {

using numbers::SoftExtended;

#if defined(KAVENT_HARD_EXTENDED)
using numbers::HardExtended;

long Count() {
  const char* text = std::getenv("KAVENT_EXTENDED_COUNT");
  return text != nullptr ? std::atol(text) : 100000;
}

HardExtended Hard(const SoftExtended& x) {
  return HardExtended::FromBits(x.SignExponent(), x.Significand());
}

bool SameBits(const SoftExtended& s, const HardExtended& h) {
  return s.SignExponent() == h.SignExponent() && s.Significand() == h.Significand();
}

// Random canonical operands: mostly ordinary numbers of every size, with a
// share of edge cases (zeros, subnormals, the largest numbers, infinities,
// quiet and signalling NaNs, significands with few bits set or all set).
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  SoftExtended Next() {
    const unsigned kind = Below(100);
    const std::uint16_t sign = Below(2) != 0 ? 0x8000 : 0;
    std::uint64_t sig = Significand();
    int field;
    if (kind < 55) {
      field = 16383 + static_cast<int>(Below(161)) - 80;  // around 1
    } else if (kind < 75) {
      field = 1 + static_cast<int>(Below(32766));  // anywhere
    } else if (kind < 82) {
      field = static_cast<int>(Below(70));  // subnormal and the smallest normals
    } else if (kind < 88) {
      field = 32766 - static_cast<int>(Below(70));  // the largest
    } else if (kind < 92) {
      return SoftExtended::FromBits(sign, 0);
    } else if (kind < 94) {
      return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | 0x7FFF),
                                    0x8000000000000000ull);
    } else if (kind < 96) {
      sig |= 0x8000000000000000ull;
      if ((sig << 1) == 0) sig |= 1;
      return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | 0x7FFF), sig);
    } else {
      // Integers and halves: the conversions' ties.
      const auto n = static_cast<long long>(random_() >> Below(64));
      SoftExtended v(n);
      if (Below(2) != 0) v = v / SoftExtended(2);
      return sign != 0 ? -v : v;
    }
    if (field == 0) {
      sig &= ~0x8000000000000000ull;
    } else {
      sig |= 0x8000000000000000ull;
    }
    return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | field), sig);
  }

  // A second operand near the first (cancellation, equal exponents) or not.
  SoftExtended Near(const SoftExtended& x) {
    if (Below(4) != 0) return Next();
    const int field = x.SignExponent() & 0x7FFF;
    if (field == 0 || field == 0x7FFF) return Next();
    const int shift = static_cast<int>(Below(70)) - 3;
    const int moved = std::max(1, std::min(32766, field - shift));
    const std::uint64_t low = random_() >> Below(64);
    std::uint64_t sig = Below(2) != 0 ? x.Significand() ^ low : x.Significand();
    sig |= 0x8000000000000000ull;
    const std::uint16_t sign =
        static_cast<std::uint16_t>((x.SignExponent() & 0x8000) ^ (Below(2) != 0 ? 0x8000 : 0));
    return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | moved), sig);
  }

  unsigned Below(unsigned n) { return static_cast<unsigned>(random_() % n); }
  std::uint64_t Bits() { return random_(); }

 private:
  std::uint64_t Significand() {
    switch (Below(8)) {
      case 0: return 0x8000000000000000ull | (random_() >> Below(64));         // few low bits
      case 1: return ~std::uint64_t{0} << Below(64);                           // a run of ones
      case 2: return 0x8000000000000000ull | (std::uint64_t{1} << Below(63));  // one bit
      default: return random_();
    }
  }
  std::mt19937_64 random_;
};

template <typename SoftOp, typename HardOp>
void CompareBinary(const char* name, std::uint64_t seed, SoftOp soft, HardOp hard) {
  Operands operands(seed);
  long failures = 0;
  for (long i = 0; i < Count(); ++i) {
    const SoftExtended a = operands.Next();
    const SoftExtended b = operands.Near(a);
    const SoftExtended s = soft(a, b);
    const HardExtended h = hard(Hard(a), Hard(b));
    if (!SameBits(s, h) && ++failures <= 5) {
      ADD_FAILURE() << name << " of " << ::testing::PrintToString(a) << " and "
                    << ::testing::PrintToString(b) << ": software " << ::testing::PrintToString(s)
                    << ", hardware " << ::testing::PrintToString(h);
    }
  }
  EXPECT_EQ(failures, 0) << name;
}

TEST(ExtendedDifferentialTest, AddSubtractMultiplyDivideGiveTheHardwareBits) {
  CompareBinary(
      "+", 1, [](auto a, auto b) { return a + b; }, [](auto a, auto b) { return a + b; });
  CompareBinary(
      "-", 2, [](auto a, auto b) { return a - b; }, [](auto a, auto b) { return a - b; });
  CompareBinary(
      "*", 3, [](auto a, auto b) { return a * b; }, [](auto a, auto b) { return a * b; });
  CompareBinary(
      "/", 4, [](auto a, auto b) { return a / b; }, [](auto a, auto b) { return a / b; });
}

TEST(ExtendedDifferentialTest, UnaryOperationsGiveTheHardwareBits) {
  // The second operand is ignored.
  CompareBinary(
      "sqrt", 5, [](auto a, auto) { return Sqrt(a); }, [](auto a, auto) { return Sqrt(a); });
  CompareBinary(
      "trunc", 6, [](auto a, auto) { return Trunc(a); }, [](auto a, auto) { return Trunc(a); });
  CompareBinary(
      "-x", 7, [](auto a, auto) { return -a; }, [](auto a, auto) { return -a; });
  CompareBinary(
      "fabs", 8, [](auto a, auto) { return Fabs(a); }, [](auto a, auto) { return Fabs(a); });
}

TEST(ExtendedDifferentialTest, ComparisonsAgreeWithTheHardware) {
  Operands operands(9);
  long failures = 0;
  for (long i = 0; i < Count(); ++i) {
    const SoftExtended a =
        operands.Below(8) == 0 ? operands.Next() : operands.Near(operands.Next());
    const SoftExtended b = operands.Below(8) == 0 ? a : operands.Near(a);
    const HardExtended ha = Hard(a);
    const HardExtended hb = Hard(b);
    const bool same = (a < b) == (ha < hb) && (a <= b) == (ha <= hb) && (a == b) == (ha == hb) &&
                      (a > b) == (ha > hb) && (a >= b) == (ha >= hb) && IsNan(a) == IsNan(ha) &&
                      IsInf(a) == IsInf(ha) && IsFinite(a) == IsFinite(ha);
    if (!same && ++failures <= 5) {
      ADD_FAILURE() << ::testing::PrintToString(a) << " against " << ::testing::PrintToString(b);
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(ExtendedDifferentialTest, ConversionsGiveTheHardwareResults) {
  Operands operands(10);
  long failures = 0;
  const auto fail = [&](const std::string& what) {
    if (++failures <= 5) ADD_FAILURE() << what;
  };
  for (long i = 0; i < Count(); ++i) {
    // From the integer types, double and float.
    const auto wide = static_cast<long long>(operands.Bits() >> operands.Below(64));
    const long long n = operands.Below(2) != 0 ? -wide : wide;
    if (!SameBits(SoftExtended(n), HardExtended(n))) fail("from " + std::to_string(n));
    const std::uint64_t u = operands.Bits() >> operands.Below(64);
    if (!SameBits(SoftExtended(static_cast<unsigned long long>(u)),
                  HardExtended(static_cast<unsigned long long>(u)))) {
      fail("from " + std::to_string(u));
    }
    const auto i32 = static_cast<std::int32_t>(operands.Bits());
    if (!SameBits(SoftExtended(i32), HardExtended(i32))) fail("from " + std::to_string(i32));
    std::uint64_t bits = operands.Bits();
    double d;
    std::memcpy(&d, &bits, 8);
    if (!SameBits(SoftExtended(d), HardExtended(d))) fail("from double " + std::to_string(bits));
    const auto fbits = static_cast<std::uint32_t>(bits);
    float f;
    std::memcpy(&f, &fbits, 4);
    if (!SameBits(SoftExtended(f), HardExtended(f))) fail("from float " + std::to_string(fbits));

    // To double, float and the integers.
    const SoftExtended x = operands.Next();
    const HardExtended hx = Hard(x);
    const double sd = static_cast<double>(x);
    const double hd = static_cast<double>(hx);
    if (std::memcmp(&sd, &hd, 8) != 0) fail("to double " + ::testing::PrintToString(x));
    const float sf = static_cast<float>(x);
    const float hf = static_cast<float>(hx);
    if (std::memcmp(&sf, &hf, 4) != 0) fail("to float " + ::testing::PrintToString(x));
    if (NearestInteger(x) != NearestInteger(hx))
      fail("nearest integer " + ::testing::PrintToString(x));
    if (numbers::RoundTo<std::int32_t>(x) != numbers::RoundTo<std::int32_t>(hx)) fail("round32");
    if (numbers::RoundTo<std::int16_t>(x) != numbers::RoundTo<std::int16_t>(hx)) fail("round16");
  }
  EXPECT_EQ(failures, 0);
}

// A random decimal text of the formula's kind: up to 25 digits, a point
// somewhere or none, an exponent or none.
std::string RandomDecimal(Operands& operands) {
  std::string text;
  const unsigned digits = 1 + operands.Below(25);
  const unsigned point = operands.Below(digits + 2);
  for (unsigned i = 0; i < digits; ++i) {
    if (i == point) text += '.';
    const bool zero_run = operands.Below(6) == 0;
    text += static_cast<char>('0' + (zero_run ? 0 : operands.Below(10)));
  }
  if (point == digits) text += '.';
  if (operands.Below(3) != 0) {
    text += 'E';
    const unsigned sign = operands.Below(3);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    const unsigned range = operands.Below(4);
    const unsigned exponent =
        range == 0 ? operands.Below(5000) : operands.Below(range == 1 ? 400 : 40);
    text += std::to_string(exponent);
  }
  return text;
}

// The decimal text that lies exactly halfway between x and the next value
// up, x a positive normal with a small exponent: m * 2^e exactly as digits.
std::string HalfwayText(std::uint64_t significand, int exponent) {
  // (2m + 1) * 2^(e - 1) with e - 1 < 0: (2m + 1) * 5^(1 - e) / 10^(1 - e).
  std::vector<unsigned> digits{};  // decimal digits, lowest first
  numbers::Uint128 v = (numbers::Uint128{significand} << 1) | 1;
  while (v != 0) {
    digits.push_back(static_cast<unsigned>(v % 10));
    v /= 10;
  }
  const int fraction = 1 - exponent;
  for (int i = 0; i < fraction; ++i) {
    unsigned carry = 0;
    for (unsigned& d : digits) {
      const unsigned t = d * 5 + carry;
      d = t % 10;
      carry = t / 10;
    }
    while (carry != 0) {
      digits.push_back(carry % 10);
      carry /= 10;
    }
  }
  std::string text;
  for (std::size_t i = digits.size(); i-- > 0;) text += static_cast<char>('0' + digits[i]);
  return text + "E-" + std::to_string(fraction);
}

TEST(ExtendedDifferentialTest, DecimalTextIsConvertedLikeTheCLibrary) {
  const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  ASSERT_NE(c_locale, nullptr);
  Operands operands(11);
  long failures = 0;
  const auto check = [&](const std::string& text) {
    std::string c_text = text[0] == '.' ? "0" + text : text;
    char* end = nullptr;
    errno = 0;
    const long double expected = strtold_l(c_text.c_str(), &end, c_locale);
    const bool overflow = errno == ERANGE && std::isinf(expected);
    SoftExtended soft;
    const bool converted = numbers::ParseDecimal(text.data(), static_cast<int>(text.size()), soft);
    const bool same =
        overflow ? !converted : converted && SameBits(soft, HardExtended::FromNative(expected));
    if (!same && ++failures <= 5) {
      ADD_FAILURE() << '"' << text << "\": software " << ::testing::PrintToString(soft)
                    << ", C library "
                    << ::testing::PrintToString(HardExtended::FromNative(expected));
    }
  };
  for (const char* text : {"0",
                           "0.0",
                           ".5",
                           "5.",
                           "1E4932",
                           "1.18973149535723176502E4932",
                           "1.18973149535723176508E4932",
                           "1.2E4932",
                           "3.6E-4951",
                           "3.64519953188247460253E-4951",
                           "1.8E-4951",
                           "1.82259976594123730126E-4951",
                           "1.82259976594123730127E-4951",
                           "1E-4952",
                           "3.3621031431120935063E-4932",
                           "0.1",
                           "123456789012345678901234567890",
                           "9223372036854775807",
                           "18446744073709551615",
                           "18446744073709551617",
                           "1E-3",
                           "1E+0",
                           "0E9999"}) {
    check(text);
  }
  for (long i = 0; i < Count(); ++i) {
    if (operands.Below(8) == 0) {
      // Exactly halfway, and a hair either side.
      const std::uint64_t m = operands.Bits() | 0x8000000000000000ull;
      const std::string half = HalfwayText(m, -static_cast<int>(operands.Below(64)) - 63);
      check(half);
      const std::size_t e = half.find('E');
      check(half.substr(0, e) + "1" + half.substr(e));
    } else {
      check(RandomDecimal(operands));
    }
  }
  freelocale(c_locale);
  EXPECT_EQ(failures, 0);
}

TEST(ExtendedDifferentialTest, MalformedDecimalTextIsRefused) {
  SoftExtended v;
  for (const char* text : {"", ".", "1E", "1E+", "1.2.3", "E5", "1x"}) {
    EXPECT_FALSE(numbers::ParseDecimal(text, static_cast<int>(std::strlen(text)), v)) << text;
  }
}

// The arguments of the chain's drives: step * k with step = 2 pi / T for
// every period T a file may give up to 1200 steps (the menus' 100, 250, 400
// and three times those in heat mode among them) and the pulse's pi / 150,
// k from -1 to T. The hardware's product and the software's sine must give
// the same bits as the software alone, and so the same drive values.
TEST(ExtendedDifferentialTest, EveryDriveSineGivesTheSoftwaresBits) {
  long count = 0;
  long differing = 0;
  const auto check = [&](SoftExtended step, int k) {
    ++count;
    const SoftExtended s = numbers::Sin(step * k);
    const HardExtended h = numbers::Sin(Hard(step) * k);
    if (!SameBits(s, h) && ++differing <= 5) {
      ADD_FAILURE() << "sin of " << ::testing::PrintToString(step * k) << ": software "
                    << ::testing::PrintToString(s) << ", hardware " << ::testing::PrintToString(h);
    }
  };
  const SoftExtended pi = SoftExtended::FromBits(0x4000, 0xC90FDAA22168C235ull);
  for (int period = 1; period <= 1200; ++period) {
    const SoftExtended omega = SoftExtended(2) * pi / period;
    for (int k = -1; k <= period; ++k) check(omega, k);
  }
  for (int k = -1; k <= 150; ++k) check(pi / 150, k);
  EXPECT_EQ(differing, 0) << "of " << count;
}

// The formula's functions over the arguments a formula meets, NaNs and
// infinities included: the same bits on both paths.
TEST(ExtendedDifferentialTest, FormulaFunctionsGiveTheSoftwaresBits) {
  Operands operands(12);
  struct Tally {
    const char* name;
    long differing = 0;
  };
  Tally sin{"sin"}, cos{"cos"}, atan{"atan"}, exp{"exp"}, log{"ln"};
  const auto tally = [](Tally& t, const SoftExtended& x, const SoftExtended& s,
                        const HardExtended& h) {
    if (!SameBits(s, h) && ++t.differing <= 3) {
      ADD_FAILURE() << t.name << " of " << ::testing::PrintToString(x) << ": software "
                    << ::testing::PrintToString(s) << ", hardware " << ::testing::PrintToString(h);
    }
  };
  const long n = Count();
  for (long i = 0; i < n; ++i) {
    // Mostly arguments of ordinary size, as a formula of element values
    // meets them; every eighth of any size (sines of 2^16000 included), and
    // the edge cases of the operands.
    const unsigned kind = operands.Below(16);
    const int field = kind < 2 ? 1 + static_cast<int>(operands.Below(32766))
                               : 16383 + static_cast<int>(operands.Below(60)) - 30;
    const SoftExtended x =
        kind == 2 ? operands.Next()
                  : SoftExtended::FromBits(
                        static_cast<std::uint16_t>((operands.Below(2) != 0 ? 0x8000 : 0) | field),
                        operands.Bits() | 0x8000000000000000ull);
    tally(sin, x, numbers::Sin(x), numbers::Sin(Hard(x)));
    tally(cos, x, numbers::Cos(x), numbers::Cos(Hard(x)));
    tally(atan, x, numbers::Atan(x), numbers::Atan(Hard(x)));
    // Exponents up to the ends of the range, where e^x overflows or is
    // subnormal (-11355 .. -11400).
    const SoftExtended e = x / SoftExtended(1 << (operands.Below(16)));
    const SoftExtended big =
        kind < 2
            ? SoftExtended(-11400) + SoftExtended(static_cast<int>(operands.Below(22800))) + e / x
            : (operands.Below(16) == 0 ? e * SoftExtended(1000) : e);
    tally(exp, big, numbers::Exp(big), numbers::Exp(Hard(big)));
    tally(log, x, numbers::Log(x), numbers::Log(Hard(x)));
    tally(log, Fabs(x), numbers::Log(Fabs(x)), numbers::Log(Hard(Fabs(x))));
  }
  for (const Tally* t : {&sin, &cos, &atan, &exp, &log}) EXPECT_EQ(t->differing, 0) << t->name;
}

// The step rules' products in integers against the rounded product of both
// formats: every factor's kind (zeros, subnormals, the range's ends, the
// infinities, NaNs), ties at every scale, and products beyond the 32 bits.
TEST(ExtendedDifferentialTest, IntegerProductsGiveTheRoundedExtendedProduct) {
  std::mt19937_64 random(14);
  const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  const auto integer = [&]() -> std::int32_t {
    switch (below(6)) {
      case 0: {
        constexpr std::int32_t kEdges[] = {0, 1, -1, 2, 3, INT32_MAX, INT32_MIN, INT32_MIN + 1};
        return kEdges[below(8)];
      }
      case 1: return static_cast<std::int32_t>(below(2001)) - 1000;
      default: return static_cast<std::int32_t>(static_cast<std::uint32_t>(random() >> below(64)));
    }
  };
  // Bits of the factor: mostly exponents near the integers' scale, where
  // the rounding to the integer decides; otherwise any bits at all.
  const auto factor_bits = [&](int fraction_bits, int bias) -> std::uint64_t {
    const int width = fraction_bits + (fraction_bits == 23 ? 9 : 12);
    const std::uint64_t any = random() >> (64 - width);
    if (below(4) == 0) return any;
    const std::uint64_t fraction =
        below(3) == 0 ? (random() >> below(64)) & ((std::uint64_t{1} << fraction_bits) - 1)
                      : any & ((std::uint64_t{1} << fraction_bits) - 1);
    const auto field = static_cast<std::uint64_t>(bias - 60 + static_cast<int>(below(100)));
    return (std::uint64_t{below(2)} << (width - 1)) | (field << fraction_bits) | fraction;
  };
  long failures = 0;
  const auto check = [&](std::int32_t a, auto k) {
    const std::int32_t got = numbers::RoundProductInIntegers(a, k);
    const std::int32_t soft = numbers::RoundTo<std::int32_t>(SoftExtended(a) * SoftExtended(k));
    const std::int32_t hard = numbers::RoundTo<std::int32_t>(HardExtended(a) * HardExtended(k));
    if ((got != soft || got != hard) && ++failures <= 5) {
      ADD_FAILURE() << a << " * " << ::testing::PrintToString(k) << ": " << got << ", software "
                    << soft << ", hardware " << hard;
    }
  };
  constexpr float kFloats[] = {0.0f,     -0.0f,   0.5f,  1.5f,     0.25f,    1e-45f,
                               1.2e-38f, 3.4e38f, 1e10f, 0.999f,   INFINITY, -INFINITY,
                               NAN,      -NAN,    0.30f, 1.0f / 3, 2.5e-10f, 4294967296.0f};
  constexpr double kDoubles[] = {0.0,
                                 -0.0,
                                 0.5,
                                 0.9999999,
                                 4.9e-324,
                                 2.2e-308,
                                 1.7e308,
                                 INFINITY,
                                 -INFINITY,
                                 NAN,
                                 1.0 / 3,
                                 1e-7,
                                 0.75,
                                 2147483648.0,
                                 1.0000000000000002,
                                 0.30000000000000004};
  for (long i = 0; i < Count(); ++i) {
    const std::int32_t a = integer();
    const float f = below(8) == 0
                        ? kFloats[below(18)]
                        : std::bit_cast<float>(static_cast<std::uint32_t>(factor_bits(23, 127)));
    const double d =
        below(8) == 0 ? kDoubles[below(16)] : std::bit_cast<double>(factor_bits(52, 1023));
    check(a, f);
    check(a, d);
  }
  // Double rounding: products that end in exactly half a unit of the
  // format's 64 bits, with the rounded product on an integer tie or next
  // to one. a is odd; d's low bits solve a * d = the wanted end modulo 2^t.
  for (int i = 0; i < 20000; ++i) {
    const auto a = static_cast<std::uint64_t>((1u << 19) | below(1u << 19) | 1u);
    std::uint64_t inverse = a;
    for (int step = 0; step < 6; ++step) inverse *= 2 - a * inverse;
    const int drop = 8 + static_cast<int>(below(2));        // bits below the 64 kept
    const int fraction = 34 + static_cast<int>(below(10));  // of the 64, below the point
    const int t = drop + fraction;
    const std::uint64_t kept_fraction = (std::uint64_t{1} << (fraction - 1)) + below(3) - 1;
    const std::uint64_t end = (kept_fraction << drop) | (std::uint64_t{1} << (drop - 1));
    const std::uint64_t mask = (std::uint64_t{1} << t) - 1;
    const std::uint64_t m = (std::uint64_t{1} << 52) |
                            ((random() << t) & ((std::uint64_t{1} << 52) - 1)) |
                            ((end * inverse) & mask);
    if (64 - __builtin_clzll(static_cast<std::uint64_t>((numbers::Uint128{a} * m) >> 64)) != drop) {
      continue;  // the product's length is not the one the end was placed for
    }
    const double d = std::ldexp(static_cast<double>(m), -t) * (below(2) != 0 ? -1 : 1);
    check(static_cast<std::int32_t>(a) * (below(2) != 0 ? -1 : 1), d);
  }
  // Products a little off a half, on either side of the margin within which
  // the product in doubles no longer decides, and up to 2^30 and beyond.
  constexpr double kOffsets[] = {0x1p-18, 0x1p-20, 0x1.1p-20, 0x1p-21, 0x1p-24, 0x1p-30, 0x1p-40};
  for (int i = 0; i < 20000; ++i) {
    const int length = 1 + static_cast<int>(below(31));
    const auto a = static_cast<std::int32_t>(random() >> (64 - length)) | 1;
    const auto whole = static_cast<double>(random() >> (33 + below(31)));
    const double wanted = whole + 0.5 + kOffsets[below(7)] * (below(2) != 0 ? -1 : 1);
    const double d = wanted / a * (below(2) != 0 ? -1 : 1);
    check(below(2) != 0 ? -a : a, d);
    check(a, static_cast<float>(d));
  }
  EXPECT_EQ(failures, 0);
}

// The absorbing ends' pull, a * x + b * y rounded once to the integer,
// against both formats: roots of couplings, any factors and element
// values, and sums placed just off a half on either side of the margin.
TEST(ExtendedDifferentialTest, SumsOfProductsGiveTheRoundedExtendedSum) {
  std::mt19937_64 random(35);
  const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  const auto integer = [&]() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(random() >> below(64)));
  };
  long failures = 0;
  const auto check = [&](const SoftExtended& a, std::int32_t x, float b, std::int32_t y) {
    const double a_near = static_cast<double>(a);
    const std::int32_t got = numbers::RoundSumOfProducts32(a, a_near, x, SoftExtended(b), b, y);
    const std::int32_t soft =
        numbers::RoundTo<std::int32_t>(a * SoftExtended(x) + SoftExtended(b) * SoftExtended(y));
    const std::int32_t hard = numbers::RoundTo<std::int32_t>(Hard(a) * HardExtended(x) +
                                                             HardExtended(b) * HardExtended(y));
    if ((got != soft || got != hard) && ++failures <= 5) {
      ADD_FAILURE() << ::testing::PrintToString(a) << " * " << x << " + " << b << " * " << y << ": "
                    << got << ", software " << soft << ", hardware " << hard;
    }
  };
  constexpr double kOffsets[] = {0x1p-16, 0x1p-18, 0x1.1p-18, 0x1p-19, 0x1p-22, 0x1p-30, 0};
  for (long i = 0; i < Count(); ++i) {
    const float b = std::bit_cast<float>(static_cast<std::uint32_t>(
        below(4) == 0 ? random() : (random() & 0x807FFFFFu) | ((100u + below(40)) << 23)));
    const SoftExtended root = Sqrt(SoftExtended(std::fabs(b)));
    check(below(8) == 0 ? SoftExtended(std::bit_cast<double>(random())) : root, integer(), b,
          integer());
    // a chosen so that the sum lands next to a half.
    const std::int32_t x = integer() | 1;
    const std::int32_t y = integer() >> below(32);
    const double whole =
        static_cast<double>(static_cast<std::int64_t>(random() >> 34) - (std::int64_t{1} << 29)) /
        (1 << below(30));
    const double wanted = std::floor(whole) + 0.5 + kOffsets[below(7)] * (below(2) != 0 ? -1 : 1);
    check(SoftExtended((wanted - static_cast<double>(b) * y) / x), x, b, y);
  }
  EXPECT_EQ(failures, 0);
}

#else

TEST(ExtendedDifferentialTest, NeedsTheHardwareFormat) {
  GTEST_SKIP() << "no 80-bit hardware to compare with";
}

#endif

// What holds on every machine.
TEST(ExtendedTest, ExactResultsOfTheSoftwareFormat) {
  EXPECT_EQ(SoftExtended(1) + SoftExtended(2), SoftExtended(3));
  EXPECT_EQ(SoftExtended(10) / SoftExtended(4), SoftExtended(5) / SoftExtended(2));
  EXPECT_EQ(Sqrt(SoftExtended(2)).Significand(), 0xB504F333F9DE6484ull);
  EXPECT_EQ(numbers::NearestInteger(SoftExtended(5) / SoftExtended(2)), 2);
  EXPECT_EQ(numbers::NearestInteger(SoftExtended(-7) / SoftExtended(2)), -4);
  // 1 + 2^-64 is halfway between 1 and 1 + 2^-63: to even.
  const SoftExtended tiny = SoftExtended::FromBits(16383 - 64, 0x8000000000000000ull);
  EXPECT_EQ(SoftExtended(1) + tiny, SoftExtended(1));
  EXPECT_EQ((SoftExtended(1) + tiny + tiny).Significand(), 0x8000000000000000ull);
  // The smallest subnormal halved is a tie to 0; a little more gives it back.
  const SoftExtended smallest = SoftExtended::FromBits(0, 1);
  EXPECT_EQ((smallest / SoftExtended(2)).Significand(), 0u);
  EXPECT_EQ((smallest * SoftExtended(0.75)).Significand(), 1u);
  EXPECT_TRUE(IsInf(SoftExtended::FromBits(0x7FFE, ~0ull) * SoftExtended(2)));
  EXPECT_TRUE(IsNan(SoftExtended(0) / SoftExtended(0)));
  EXPECT_FALSE(SoftExtended(0) / SoftExtended(0) == SoftExtended(0) / SoftExtended(0));
  EXPECT_EQ((SoftExtended(-0.0) + SoftExtended(-0.0)).SignExponent(), 0x8000);
  EXPECT_EQ((SoftExtended(1) - SoftExtended(1)).SignExponent(), 0);
  EXPECT_EQ(numbers::Round32(numbers::Extended(1e12)), 2147483647);
  EXPECT_EQ(numbers::Round32(numbers::Extended(0) / numbers::Extended(0)), 0);
}

// Where glibc's long double functions are one unit in the last place off:
// the correctly rounded results, worked out with 400-bit arithmetic from
// the rounded arguments. The Exp rows take the Log rows' results (halved
// for a square root, as 42.25^.5 is formed): 3 comes back exactly, 6.5 one
// unit above its tie, 88.5 three below, 10.5 and 7 one below.
TEST(ExtendedTest, FunctionsAreCorrectlyRounded) {
  using numbers::Extended;
  using Function = Extended (*)(Extended);
  struct Case {
    Function function;
    const char* name;
    Extended argument;
    std::uint16_t sign_exponent;
    std::uint64_t significand;
  };
  const Function sin = [](Extended x) { return numbers::Sin(x); };
  const Function cos = [](Extended x) { return numbers::Cos(x); };
  const Function atan = [](Extended x) { return numbers::Atan(x); };
  const Function exp = [](Extended x) { return numbers::Exp(x); };
  const Function log = [](Extended x) { return numbers::Log(x); };
  const auto bits = [](std::uint16_t se, std::uint64_t sig) { return Extended::FromBits(se, sig); };
  const Case cases[] = {
      {cos, "cos 11", 11, 0x3FF7, 0x9105720F717EFAFEull},
      {cos, "cos 1.5", numbers::Decimal("1.5"), 0x3FFB, 0x90DEAA7E2FCD3A20ull},
      {sin, "sin 113", 113, 0xBFFB, 0xC7074E9C98215CC5ull},
      {sin, "sin 3.1", numbers::Decimal("3.1"), 0x3FFA, 0xAA507C14C081D598ull},
      {atan, "atan 12", 12, 0x3FFF, 0xBE6B7B6E2CEDA2D4ull},
      {atan, "atan 9.3", numbers::Decimal("9.3"), 0x3FFF, 0xBB59E62CC806D9CBull},
      {log, "ln 3", 3, 0x3FFF, 0x8C9F53D5681854BBull},
      {exp, "e^(ln 3)", bits(0x3FFF, 0x8C9F53D5681854BBull), 0x4000, 0xC000000000000000ull},
      {log, "ln 42.25", numbers::Decimal("42.25"), 0x4000, 0xEF9736B72FDD5313ull},
      {exp, "e^(ln 42.25 / 2)", bits(0x3FFF, 0xEF9736B72FDD5313ull), 0x4001, 0xD000000000000001ull},
      {log, "ln 7832.25", numbers::Decimal("7832.25"), 0x4002, 0x8F74C1C49917EBAEull},
      {exp, "e^(ln 7832.25 / 2)", bits(0x4001, 0x8F74C1C49917EBAEull), 0x4005,
       0xB0FFFFFFFFFFFFFDull},
      {log, "ln 10.5", numbers::Decimal("10.5"), 0x4000, 0x967CEEA58901A944ull},
      {exp, "e^(ln 10.5)", bits(0x4000, 0x967CEEA58901A944ull), 0x4002, 0xA7FFFFFFFFFFFFFFull},
      {log, "ln 7", 7, 0x3FFF, 0xF913957192D2BAA3ull},
      {exp, "e^(ln 7)", bits(0x3FFF, 0xF913957192D2BAA3ull), 0x4001, 0xDFFFFFFFFFFFFFFFull},
      // The ends of the reductions and of the range.
      {log, "ln 1e4000", numbers::Decimal("1e4000"), 0x400C, 0x8FE95C8A78A8B80Eull},
      {log, "ln 1.4142135623730951", numbers::Decimal("1.4142135623730951"), 0x3FFD,
       0xB17217F7D1CF7EE5ull},
      {log, "ln 0.70710678", numbers::Decimal("0.70710678"), 0xBFFD, 0xB17218063BD749B6ull},
      {log, "ln(1 + 2^-40)", Extended(1) + bits(16383 - 40, 0x8000000000000000ull), 0x3FD6,
       0xFFFFFFFFFF800000ull},
      {exp, "e^-11000", -11000, 0x0201, 0xA3A8BC537A427C0Full},
      {exp, "e^11000", 11000, 0x7DFC, 0xC838961A26B2ADDAull},
      {exp, "e^0.0054", numbers::Decimal("0.0054"), 0x3FFF, 0x80B16D02720D4563ull},
  };
  for (const Case& c : cases) {
    const Extended r = c.function(c.argument);
    EXPECT_EQ(r.SignExponent(), c.sign_exponent) << c.name;
    EXPECT_EQ(r.Significand(), c.significand) << c.name;
  }
}

// ln(1 - k 2^-64) and ln(1 + k 2^-63) for k = 1..4096 from their series,
// worked out in exact integers: in units of 2^-256 the terms e^n / n are
// whole numbers or nearly so up to the fourth, and the fifth is below one
// unit. Their results lie within about e^3 / 3 of a halfway point, much
// closer than the double-double's own error.
class Fixed256 {
 public:
  // v * 2^shift for shift >= 0, v < 2^64.
  static Fixed256 Of(std::uint64_t v, int shift) {
    Fixed256 r;
    r.limb_[shift / 64] = v << (shift % 64);
    if (shift % 64 != 0 && shift / 64 + 1 < 4) r.limb_[shift / 64 + 1] = v >> (64 - shift % 64);
    return r;
  }
  Fixed256& operator+=(const Fixed256& b) {
    unsigned carry = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint64_t s = limb_[i] + b.limb_[i];
      const unsigned c1 = s < limb_[i] ? 1 : 0;
      limb_[i] = s + carry;
      carry = c1 | (limb_[i] < s ? 1 : 0);
    }
    return *this;
  }
  Fixed256& operator-=(const Fixed256& b) {
    unsigned borrow = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint64_t d = limb_[i] - b.limb_[i];
      const unsigned b1 = limb_[i] < b.limb_[i] ? 1 : 0;
      const std::uint64_t e = d - borrow;
      borrow = b1 | (d < borrow ? 1 : 0);
      limb_[i] = e;
    }
    return *this;
  }
  // The value (times 2^-256) rounded to 64 bits, to nearest; the caller
  // knows that no tie and no carry across a power of two occurs.
  numbers::Extended Rounded(bool negative) const {
    int top = 3;
    while (limb_[top] == 0) --top;
    const int lead = 63 - std::countl_zero(limb_[top]);
    const int bit = 64 * top + lead;  // the leading bit's position
    std::uint64_t sig = 0;
    for (int i = 0; i < 64; ++i) sig |= std::uint64_t{Bit(bit - i)} << (63 - i);
    if (Bit(bit - 64) != 0) ++sig;
    const auto field = static_cast<std::uint16_t>(16383 + bit - 256);
    return numbers::Extended::FromBits(static_cast<std::uint16_t>(field | (negative ? 0x8000 : 0)),
                                       sig);
  }

 private:
  unsigned Bit(int i) const { return i < 0 ? 0 : (limb_[i / 64] >> (i % 64)) & 1; }
  std::uint64_t limb_[4] = {};
};

TEST(ExtendedTest, LnNearOneIsCorrectlyRounded) {
  long wrong = 0;
  for (std::uint64_t k = 1; k <= 4096; ++k) {
    // e = k 2^-64: 1 - e is exact, ln(1 - e) = -(e + e^2/2 + e^3/3 + e^4/4 + ...).
    const std::uint64_t k3 = k * k * k;
    Fixed256 below = Fixed256::Of(k, 192);
    below += Fixed256::Of(k * k, 127);
    below += Fixed256::Of(k3 / 3, 64);
    below += Fixed256::Of((k3 % 3) * 0x5555555555555555ull, 0);  // the rest of k^3 2^64 / 3
    below += Fixed256::Of(k * k3 / 4, 0);
    // d = k 2^-63: 1 + d is exact, ln(1 + d) = d - d^2/2 + d^3/3 - d^4/4 + ...
    Fixed256 above = Fixed256::Of(k, 193);
    above += Fixed256::Of(k3 / 3, 67);
    above += Fixed256::Of((k3 % 3) * 0x5555555555555555ull, 3);
    above -= Fixed256::Of(k * k, 129);
    above -= Fixed256::Of(4 * k * k3, 0);
    const numbers::Extended one = 1;
    const numbers::Extended step = numbers::Extended::FromBits(16383 - 64, 0x8000000000000000ull);
    const numbers::Extended k_step = numbers::Extended(k) * step;
    const struct {
      numbers::Extended x, expected;
    } cases[] = {{one - k_step, below.Rounded(true)},
                 {one + k_step * numbers::Extended(2), above.Rounded(false)}};
    for (const auto& c : cases) {
      const numbers::Extended r = numbers::Log(c.x);
      if (r.SignExponent() != c.expected.SignExponent() ||
          r.Significand() != c.expected.Significand()) {
        if (++wrong <= 5) {
          ADD_FAILURE() << "ln of " << ::testing::PrintToString(c.x) << " (k = " << k << ") is "
                        << ::testing::PrintToString(r) << ", not "
                        << ::testing::PrintToString(c.expected);
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// e^x = 1 + x + x^2/2 + ... for x = k 2^-64 and x = -k 2^-65: 1 + x lies on
// a halfway point of the format for every odd k, and x^2/2 > 0 decides it:
// the significand is 2^63 + ceil(k/2) above 1 and 2^64 - floor(k/2) (times
// 2^-64) below, which for k = 1 is 1 itself.
TEST(ExtendedTest, ExpNearZeroIsCorrectlyRounded) {
  const numbers::Extended step = numbers::Extended::FromBits(16383 - 64, 0x8000000000000000ull);
  long wrong = 0;
  for (std::uint64_t k = 1; k <= 4096; ++k) {
    const numbers::Extended k_step = numbers::Extended(k) * step;
    const struct {
      numbers::Extended x;
      std::uint16_t field;
      std::uint64_t significand;
    } cases[] = {
        {k_step, 16383, 0x8000000000000000ull + (k + 1) / 2},
        {-k_step / numbers::Extended(2), k > 1 ? std::uint16_t{16382} : std::uint16_t{16383},
         k > 1 ? 0 - k / 2 : 0x8000000000000000ull}};
    for (const auto& c : cases) {
      const numbers::Extended r = numbers::Exp(c.x);
      if ((r.SignExponent() != c.field || r.Significand() != c.significand) && ++wrong <= 5) {
        ADD_FAILURE() << "e^" << ::testing::PrintToString(c.x) << " (k = " << k << ") is "
                      << ::testing::PrintToString(r);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Log against its exact path alone: random arguments of every size, and
// arguments 1 +- k 2^-64 for k up to 2^40, where the double-double decides
// more and more often. KAVENT_EXTENDED_COUNT sets how many of each.
TEST(ExtendedTest, LnGivesTheExactPathsBits) {
  const char* text = std::getenv("KAVENT_EXTENDED_COUNT");
  const long n = text != nullptr ? std::atol(text) / 10 : 20000;
  std::mt19937_64 random(29);
  long wrong = 0;
  for (long i = 0; i < n; ++i) {
    const std::uint64_t bits = random() | 0x8000000000000000ull;
    const unsigned pick = static_cast<unsigned>(random() % 4);
    const int field = pick == 0 ? 1 + static_cast<int>(random() % 32766)
                                : 16383 + static_cast<int>(random() % 40) - 20;
    const numbers::Extended step = numbers::Extended::FromBits(16383 - 64, 0x8000000000000000ull);
    const numbers::Extended k = numbers::Extended(random() >> (24 + random() % 40));
    const numbers::Extended x =
        pick == 3 ? numbers::Extended(1) + (random() % 2 != 0 ? k : -k) * step
                  : numbers::Extended::FromBits(static_cast<std::uint16_t>(field), bits);
    const numbers::Extended fast = numbers::Log(x);
    const SoftExtended exact =
        numbers::LogExactPath(SoftExtended::FromBits(x.SignExponent(), x.Significand()));
    if ((fast.SignExponent() != exact.SignExponent() ||
         fast.Significand() != exact.Significand()) &&
        ++wrong <= 5) {
      ADD_FAILURE() << "ln of " << ::testing::PrintToString(x) << ": "
                    << ::testing::PrintToString(fast) << ", exactly "
                    << ::testing::PrintToString(exact);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Exp against its exact path alone, over its whole range: random arguments
// from 2^-80 to 2^14 of either sign (overflows and subnormal results among
// them), and k 2^-64 for k up to 2^40.
TEST(ExtendedTest, ExpGivesTheExactPathsBits) {
  const char* text = std::getenv("KAVENT_EXTENDED_COUNT");
  const long n = text != nullptr ? std::atol(text) / 10 : 20000;
  std::mt19937_64 random(31);
  const numbers::Extended step = numbers::Extended::FromBits(16383 - 64, 0x8000000000000000ull);
  long wrong = 0;
  for (long i = 0; i < n; ++i) {
    const std::uint64_t bits = random() | 0x8000000000000000ull;
    const auto field = static_cast<std::uint16_t>((16383 - 80 + static_cast<int>(random() % 95)) |
                                                  (random() % 2 != 0 ? 0x8000 : 0));
    const numbers::Extended k = numbers::Extended(random() >> (24 + random() % 40));
    const numbers::Extended x = i % 4 == 3 ? k * step : numbers::Extended::FromBits(field, bits);
    const numbers::Extended fast = numbers::Exp(x);
    const SoftExtended exact =
        numbers::ExpExactPath(SoftExtended::FromBits(x.SignExponent(), x.Significand()));
    if ((fast.SignExponent() != exact.SignExponent() ||
         fast.Significand() != exact.Significand()) &&
        ++wrong <= 5) {
      ADD_FAILURE() << "e^" << ::testing::PrintToString(x) << ": " << ::testing::PrintToString(fast)
                    << ", exactly " << ::testing::PrintToString(exact);
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ExtendedTest, DecimalConstantsAreCorrectlyRounded) {
  // 0.1 = 0xCCCCCCCCCCCCCCCC|CCC.. * 2^-67: rounded up.
  EXPECT_EQ(numbers::Decimal("0.1").Significand(), 0xCCCCCCCCCCCCCCCDull);
  EXPECT_EQ(numbers::Decimal("0.1").SignExponent(), 16383 - 4);
  EXPECT_EQ(numbers::Decimal("1e4932").SignExponent(), 0x7FFE);
  EXPECT_TRUE(IsNan(numbers::Decimal("1e4933")));
}

}  // namespace
