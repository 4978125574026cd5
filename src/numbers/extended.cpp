// The 80-bit format in software. A finite nonzero number is unpacked into a
// sign, a significand with its top bit set and an exponent, value =
// significand * 2^exponent; results are formed exactly or with the bits
// below kept as a sticky bit, and rounded once (RoundPack).
#include "numbers/extended.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace numbers {

namespace {

__extension__ typedef __int128 Int128;

constexpr int kExponentBias = 16383;
constexpr std::uint16_t kMaxExponent = 0x7FFF;
constexpr std::uint64_t kIntegerBit = 0x8000000000000000ull;
constexpr std::uint64_t kQuietBit = 0x4000000000000000ull;
// The encoding's exponent field for value = significand * 2^exponent.
constexpr int kFieldOffset = kExponentBias + 63;
constexpr int kSubnormalExponent = 1 - kFieldOffset;  // 2^-16445, the smallest step

enum class Kind { kZero, kFinite, kInf, kNan };

struct Unpacked {
  Kind kind;
  bool negative;
  int exponent;
  std::uint64_t significand;  // top bit set when finite
};

int LeadingZeros64(std::uint64_t v) { return __builtin_clzll(v); }

Unpacked Unpack(const SoftExtended& x) {
  const bool negative = (x.SignExponent() & 0x8000) != 0;
  const int field = x.SignExponent() & kMaxExponent;
  const std::uint64_t sig = x.Significand();
  if (field == kMaxExponent) return {(sig << 1) == 0 ? Kind::kInf : Kind::kNan, negative, 0, sig};
  if (field == 0) {
    if (sig == 0) return {Kind::kZero, negative, 0, 0};
    const int shift = LeadingZeros64(sig);
    return {Kind::kFinite, negative, kSubnormalExponent - shift, sig << shift};
  }
  return {Kind::kFinite, negative, field - kFieldOffset, sig};
}

std::uint16_t SignBit(bool negative) { return negative ? 0x8000 : 0; }

SoftExtended Zero(bool negative) { return SoftExtended::FromBits(SignBit(negative), 0); }
SoftExtended Infinity(bool negative) {
  return SoftExtended::FromBits(static_cast<std::uint16_t>(SignBit(negative) | kMaxExponent),
                                kIntegerBit);
}
// What an invalid operation gives on x87: the negative "indefinite".
SoftExtended DefaultNan() { return SoftExtended::FromBits(0xFFFF, kIntegerBit | kQuietBit); }
SoftExtended Quiet(const SoftExtended& x) {
  return SoftExtended::FromBits(x.SignExponent(), x.Significand() | kQuietBit);
}

// x87's choice between two NaN operands: a quiet one before a signalling
// one, otherwise the larger significand (the first operand when equal).
SoftExtended PropagateNan(const SoftExtended& a, const SoftExtended& b) {
  const bool a_nan = IsNan(a);
  const bool b_nan = IsNan(b);
  if (a_nan && b_nan) {
    const bool a_quiet = (a.Significand() & kQuietBit) != 0;
    const bool b_quiet = (b.Significand() & kQuietBit) != 0;
    if (a_quiet != b_quiet) return a_quiet ? a : b;
    const std::uint64_t sa = a.Significand() | kQuietBit;
    const std::uint64_t sb = b.Significand() | kQuietBit;
    if (sa != sb) return Quiet(sa > sb ? a : b);
    return Quiet((a.SignExponent() & 0x8000) == 0 ? a : b);
  }
  return Quiet(a_nan ? a : b);
}

// Drops the low `shift` (> 0) bits of m, to nearest with ties to even;
// `sticky`: nonzero bits below m. Gives the kept bits and whether they
// round up.
template <typename T>
bool DropBits(T m, int shift, bool sticky, T& kept) {
  constexpr int kWidth = sizeof(T) * 8;
  if (shift >= kWidth) {
    kept = 0;
    const T half = T{1} << (kWidth - 1);
    return shift == kWidth && (m > half || (m == half && sticky));
  }
  kept = m >> shift;
  const T rest = m & ((T{1} << shift) - 1);
  const T half = T{1} << (shift - 1);
  return rest > half || (rest == half && (sticky || (kept & 1) != 0));
}

// Rounds value = m * 2^exponent (m != 0; `sticky`: nonzero bits below m) to
// the format, to nearest with ties to even, into a subnormal or an infinity
// where the exponent leaves the normal range.
SoftExtended RoundPack(bool negative, int exponent, Uint128 m, bool sticky) {
  // Normalised in 64-bit halves: WebAssembly has no 128-bit shifts, its
  // shifts by a variable amount are library calls.
  auto high = static_cast<std::uint64_t>(m >> 64);
  auto low = static_cast<std::uint64_t>(m);
  int lead = 0;
  if (high == 0) {
    high = low;
    low = 0;
    lead = 64;
  }
  const int z = LeadingZeros64(high);
  if (z != 0) {
    high = (high << z) | (low >> (64 - z));
    low <<= z;
  }
  lead += z;
  exponent -= lead;
  // Now value = 1.f * 2^(exponent + 127).
  int field = exponent + 127 + kExponentBias;
  if (field > 0) {
    // A normal result: the high half is kept, the low half rounds it.
    const bool up = low > kIntegerBit || (low == kIntegerBit && (sticky || (high & 1) != 0));
    std::uint64_t sig = high;
    if (up && ++sig == 0) {
      sig = kIntegerBit;
      ++field;
    }
    if (field >= kMaxExponent) return Infinity(negative);
    return SoftExtended::FromBits(static_cast<std::uint16_t>(SignBit(negative) | field), sig);
  }
  m = (Uint128{high} << 64) | low;
  int shift = 64;
  if (field <= 0) {
    shift += 1 - field;
    field = 0;
  }
  Uint128 kept = 0;
  const bool up = DropBits(m, shift, sticky, kept);
  auto sig = static_cast<std::uint64_t>(kept);
  if (up) {
    ++sig;
    if (sig == 0) {
      sig = kIntegerBit;
      ++field;
    }
  }
  if (field == 0 && (sig & kIntegerBit) != 0) field = 1;
  if (field >= kMaxExponent) return Infinity(negative);
  return SoftExtended::FromBits(static_cast<std::uint16_t>(SignBit(negative) | field), sig);
}

// The exact sum of two finite nonzero numbers times 2^scale, rounded once.
SoftExtended AddFinite(const Unpacked& a, const Unpacked& b, int scale) {
  const Unpacked& x = a.exponent >= b.exponent ? a : b;
  const Unpacked& y = a.exponent >= b.exponent ? b : a;
  const int distance = x.exponent - y.exponent;
  // Two bits of headroom above, 62 guard bits below the significand.
  const Uint128 wx = Uint128{x.significand} << 62;
  Uint128 wy;
  if (distance >= 127) {
    wy = 1;  // only its stickiness counts
  } else {
    // y shifted right in 64-bit halves (see RoundPack), the bits lost kept
    // as a sticky bit.
    std::uint64_t high = y.significand >> 2;
    std::uint64_t low = y.significand << 62;
    bool lost = false;
    if (distance >= 64) {
      lost = low != 0;
      low = high;
      high = 0;
    }
    const int d = distance & 63;
    if (d != 0) {
      lost = lost || (low << (64 - d)) != 0;
      low = (low >> d) | (high << (64 - d));
      high >>= d;
    }
    wy = (Uint128{high} << 64) | low | (lost ? 1 : 0);
  }
  Uint128 sum;
  bool negative = x.negative;
  if (x.negative == y.negative) {
    sum = wx + wy;
  } else if (wx >= wy) {
    sum = wx - wy;
  } else {
    sum = wy - wx;
    negative = y.negative;
  }
  if (sum == 0) return Zero(false);
  return RoundPack(negative, x.exponent - 62 + scale, sum, false);
}

SoftExtended Add(const SoftExtended& a, const SoftExtended& b) {
  const Unpacked x = Unpack(a);
  const Unpacked y = Unpack(b);
  if (x.kind == Kind::kFinite && y.kind == Kind::kFinite) return AddFinite(x, y, 0);
  if (x.kind == Kind::kNan || y.kind == Kind::kNan) return PropagateNan(a, b);
  if (x.kind == Kind::kInf) {
    if (y.kind == Kind::kInf && x.negative != y.negative) return DefaultNan();
    return a;
  }
  if (y.kind == Kind::kInf) return b;
  if (x.kind == Kind::kZero) return y.kind == Kind::kZero ? Zero(x.negative && y.negative) : b;
  return a;
}

bool IsZero(const SoftExtended& x) {
  return (x.SignExponent() & kMaxExponent) == 0 && x.Significand() == 0;
}

// The transcendental functions work in double-double: an unevaluated sum
// hi + lo with |lo| <= ulp(hi) / 2, about 106 bits, in plain IEEE double
// arithmetic, which every machine has.
struct DoubleDouble {
  double hi;
  double lo;
};

DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}
DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}
DoubleDouble Split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}
DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
  const DoubleDouble x = Split(a);
  const DoubleDouble y = Split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}
DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}
DoubleDouble operator-(DoubleDouble a) { return {-a.hi, -a.lo}; }
DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return a + -b; }
DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = TwoProduct(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}
DoubleDouble operator*(DoubleDouble a, double b) {
  DoubleDouble p = TwoProduct(a.hi, b);
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}
DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
  const double q1 = a.hi / b.hi;
  DoubleDouble r = a - b * q1;
  const double q2 = r.hi / b.hi;
  r = r - b * q2;
  const double q3 = r.hi / b.hi;
  return FastTwoSum(q1, q2) + DoubleDouble{q3, 0};
}
DoubleDouble Sqrt(DoubleDouble a) {
  if (a.hi <= 0) return {0, 0};
  const double s = __builtin_sqrt(a.hi);
  const DoubleDouble r = a - TwoProduct(s, s);
  return FastTwoSum(s, r.hi / (2 * s));
}

double Ldexp(double v, int e) {
  // Scales by a power of two built from its bits; |e| stays within 1000.
  std::uint64_t bits = static_cast<std::uint64_t>(1023 + e) << 52;
  double p;
  std::memcpy(&p, &bits, 8);
  return v * p;
}

// x = (hi + lo) * 2^scale for a finite nonzero x: hi + lo in [1, 2), exact.
DoubleDouble Mantissa(const Unpacked& x, int& scale) {
  scale = x.exponent + 63;
  const double hi = Ldexp(static_cast<double>(x.significand & ~std::uint64_t{0x7FF}), -63);
  const double lo = Ldexp(static_cast<double>(x.significand & 0x7FF), -63);
  const double sign = x.negative ? -1.0 : 1.0;
  return {sign * hi, sign * lo};
}

// A finite x with |x| within 2^+-900 as a double-double, exactly.
DoubleDouble ToDoubleDouble(const Unpacked& x) {
  int scale = 0;
  const DoubleDouble m = Mantissa(x, scale);
  return {Ldexp(m.hi, scale), Ldexp(m.lo, scale)};
}

Unpacked UnpackDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  const bool negative = (bits >> 63) != 0;
  const int field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) {
    return {fraction == 0 ? Kind::kInf : Kind::kNan, negative, 0, kIntegerBit | (fraction << 11)};
  }
  if (field == 0) {
    if (fraction == 0) return {Kind::kZero, negative, 0, 0};
    const int shift = LeadingZeros64(fraction);
    return {Kind::kFinite, negative, -1074 - shift, fraction << shift};
  }
  return {Kind::kFinite, negative, field - 1075 - 11, (kIntegerBit | (fraction << 11))};
}

// (hi + lo) * 2^scale rounded once to the format.
SoftExtended FromDoubleDouble(DoubleDouble v, int scale) {
  const Unpacked hi = UnpackDouble(v.hi);
  const Unpacked lo = UnpackDouble(v.lo);
  if (hi.kind != Kind::kFinite) return Zero(false);
  if (lo.kind != Kind::kFinite)
    return RoundPack(hi.negative, hi.exponent + scale, hi.significand, false);
  return AddFinite(hi, lo, scale);
}

// sum of c[i] * x^i for i = 0..n-1, Horner's scheme.
template <std::size_t N>
DoubleDouble Polynomial(const DoubleDouble (&c)[N], DoubleDouble x) {
  DoubleDouble s = c[N - 1];
  for (std::size_t i = N - 1; i-- > 0;) s = s * x + c[i];
  return s;
}

constexpr DoubleDouble kPiDd{3.141592653589793116, 1.2246467991473532072e-16};
constexpr DoubleDouble kLn2Dd{0.6931471805599452862, 2.3190468138462995584e-17};

// 1/i as a double-double.
DoubleDouble Reciprocal(int i) {
  return DoubleDouble{1, 0} / DoubleDouble{static_cast<double>(i), 0};
}

// Taylor coefficients (-1)^i / (2i+1)! and (-1)^i / (2i)!, and 1/i!.
struct Series {
  DoubleDouble sine[16];
  DoubleDouble cosine[16];
  DoubleDouble exponential[28];
  Series() {
    DoubleDouble f{1, 0};  // 1/k!
    DoubleDouble all[34];
    for (int k = 0; k < 34; ++k) {
      if (k > 0) f = f / DoubleDouble{static_cast<double>(k), 0};
      all[k] = f;
    }
    for (int i = 0; i < 16; ++i) {
      sine[i] = i % 2 == 0 ? all[2 * i + 1] : -all[2 * i + 1];
      cosine[i] = i % 2 == 0 ? all[2 * i] : -all[2 * i];
    }
    for (int i = 0; i < 28; ++i) exponential[i] = all[i];
  }
};
const Series& Coefficients() {
  static const Series series;
  return series;
}

// e^r for |r| <= ln 2 / 128: the first 12 Taylor terms (the next is below
// 2^-118); and 2^(j / 64) for j = 0..63 from the whole series (28 terms are
// enough up to ln 2).
struct ExpTable {
  DoubleDouble exponential[12];
  DoubleDouble power_of_two[64];
  ExpTable() {
    for (int i = 0; i < 12; ++i) exponential[i] = Coefficients().exponential[i];
    for (int j = 0; j < 64; ++j) {
      power_of_two[j] = Polynomial(Coefficients().exponential, kLn2Dd * (j / 64.0));
    }
  }
};
const ExpTable& ExpTables() {
  static const ExpTable table;
  return table;
}

// ln(j / 64) for the j of [sqrt(1/2), sqrt(2)] in 64ths, as 2 atanh((c - 1)
// / (c + 1)) with 24 terms, and the 7 odd terms 1 / (2i + 1) the reduced
// argument needs.
struct LogTable {
  static constexpr int kFirst = 45;  // 64 sqrt(1/2) = 45.25
  static constexpr int kLast = 91;   // 64 sqrt(2) = 90.51
  DoubleDouble of_64ths[kLast - kFirst + 1];
  DoubleDouble odd[7];
  LogTable() {
    DoubleDouble all[24];
    for (int i = 0; i < 24; ++i) all[i] = Reciprocal(2 * i + 1);
    for (int i = 0; i < 7; ++i) odd[i] = all[i];
    const DoubleDouble one{1, 0};
    for (int j = kFirst; j <= kLast; ++j) {
      const DoubleDouble c{j / 64.0, 0};
      const DoubleDouble t = (c - one) / (c + one);
      of_64ths[j - kFirst] = Polynomial(all, t * t) * t * 2.0;
    }
  }
};
const LogTable& LogTables() {
  static const LogTable table;
  return table;
}

DoubleDouble SinSeries(DoubleDouble r) { return Polynomial(Coefficients().sine, r * r) * r; }
DoubleDouble CosSeries(DoubleDouble r) { return Polynomial(Coefficients().cosine, r * r); }

// Natural numbers of any size, 32-bit limbs from the lowest.
class BigNumber {
 public:
  explicit BigNumber(std::uint64_t v) {
    while (v != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }
  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t t = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  void MultiplyBy(const BigNumber& o) {
    std::vector<std::uint32_t> product(limbs_.size() + o.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < o.limbs_.size(); ++j) {
        const std::uint64_t t = std::uint64_t{limbs_[i]} * o.limbs_[j] + product[i + j] + carry;
        product[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      product[i + o.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    limbs_ = std::move(product);
    Trim();
  }
  void MultiplyBySmallPowerOfTen(int n) {
    for (; n >= 9; n -= 9) MultiplyAdd(1000000000u, 0);
    static constexpr std::uint32_t kSmall[] = {1,      10,      100,      1000,     10000,
                                               100000, 1000000, 10000000, 100000000};
    if (n > 0) MultiplyAdd(kSmall[n], 0);
  }
  int BitLength() const {
    if (limbs_.empty()) return 0;
    return static_cast<int>(limbs_.size()) * 32 - __builtin_clz(limbs_.back());
  }
  bool Bit(int i) const {
    const auto limb = static_cast<std::size_t>(i / 32);
    return limb < limbs_.size() && ((limbs_[limb] >> (i % 32)) & 1) != 0;
  }
  // The bits from `low` upwards (at most 128 of them) and whether any bit
  // below `low` is set.
  Uint128 BitsFrom(int low, bool& below) const {
    Uint128 v = 0;
    for (int j = 3; j >= 0; --j) v = (v << 32) | Word(low + 32 * j);
    const auto first = static_cast<std::size_t>(low / 32);
    const int bits = low % 32;
    below = bits != 0 && first < limbs_.size() && (limbs_[first] & ((1u << bits) - 1)) != 0;
    for (std::size_t i = 0; i < first && i < limbs_.size() && !below; ++i) below = limbs_[i] != 0;
    return v;
  }
  // The 32 bits from bit `low` on.
  std::uint32_t Word(int low) const {
    const auto i = static_cast<std::size_t>(low / 32);
    const int bits = low % 32;
    const std::uint64_t pair = (i < limbs_.size() ? std::uint64_t{limbs_[i]} : 0) |
                               (i + 1 < limbs_.size() ? std::uint64_t{limbs_[i + 1]} << 32 : 0);
    return static_cast<std::uint32_t>(pair >> bits);
  }
  // The top 64 bits from bit `low` on (this < 2^(low + 64)).
  std::uint64_t Top64(int low) const {
    bool below = false;
    return static_cast<std::uint64_t>(BitsFrom(low, below));
  }
  // this = this * 2^32 + limb
  void PushLow(std::uint32_t limb) {
    if (limbs_.empty() && limb == 0) return;
    limbs_.insert(limbs_.begin(), limb);
  }
  // this -= factor * o, which must not go below zero.
  void SubtractMultiple(const BigNumber& o, std::uint32_t factor) {
    std::uint64_t carry = 0;
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t product =
          (i < o.limbs_.size() ? std::uint64_t{o.limbs_[i]} * factor : 0) + carry;
      carry = product >> 32;
      std::int64_t t = std::int64_t{limbs_[i]} - static_cast<std::uint32_t>(product) - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      limbs_[i] = static_cast<std::uint32_t>(t);
    }
    Trim();
  }
  void ShiftLeft(int n) {
    const auto words = static_cast<std::size_t>(n / 32);
    const int bits = n % 32;
    limbs_.insert(limbs_.begin(), words, 0);
    if (bits != 0) {
      std::uint32_t carry = 0;
      for (std::size_t i = words; i < limbs_.size(); ++i) {
        const std::uint32_t v = limbs_[i];
        limbs_[i] = (v << bits) | carry;
        carry = v >> (32 - bits);
      }
      if (carry != 0) limbs_.push_back(carry);
    }
  }
  void ShiftRight(int n) {
    const auto words = static_cast<std::size_t>(n / 32);
    if (words >= limbs_.size()) {
      limbs_.clear();
      return;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(words));
    const int bits = n % 32;
    if (bits != 0) {
      for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const std::uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
        limbs_[i] = (limbs_[i] >> bits) | (next << (32 - bits));
      }
    }
    Trim();
  }
  // this = 2 * this + bit
  void Double(bool bit) {
    std::uint32_t carry = bit ? 1 : 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint32_t v = limb;
      limb = (v << 1) | carry;
      carry = v >> 31;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  bool AtLeast(const BigNumber& o) const {
    if (limbs_.size() != o.limbs_.size()) return limbs_.size() > o.limbs_.size();
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      if (limbs_[i] != o.limbs_[i]) return limbs_[i] > o.limbs_[i];
    }
    return true;
  }
  void Subtract(const BigNumber& o) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t t =
          std::int64_t{limbs_[i]} - borrow - (i < o.limbs_.size() ? std::int64_t{o.limbs_[i]} : 0);
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      limbs_[i] = static_cast<std::uint32_t>(t);
    }
    Trim();
  }
  bool IsZero() const { return limbs_.empty(); }
  void DivideSmall(std::uint32_t divisor) {
    std::uint64_t rest = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      const std::uint64_t t = (rest << 32) | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(t / divisor);
      rest = t % divisor;
    }
    Trim();
  }
  void Add(const BigNumber& o) {
    if (limbs_.size() < o.limbs_.size()) limbs_.resize(o.limbs_.size(), 0);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t t =
          std::uint64_t{limbs_[i]} + (i < o.limbs_.size() ? o.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// 10^n for the decimal conversion: 10^(64 j) are kept once worked out (the
// program has one thread), the rest is multiplied in.
constexpr int kPowerStep = 64;
BigNumber PowerOfTen(int n) {
  static std::vector<BigNumber> steps{BigNumber(1)};
  const auto j = static_cast<std::size_t>(n / kPowerStep);
  while (steps.size() <= j) {
    BigNumber next = steps.back();
    next.MultiplyBySmallPowerOfTen(kPowerStep);
    steps.push_back(std::move(next));
  }
  BigNumber p = steps[j];
  p.MultiplyBySmallPowerOfTen(n % kPowerStep);
  return p;
}

// Unsigned fixed-point numbers of 320 bits, limbs from the lowest.
struct Wide {
  std::uint64_t limb[5] = {};
};

Wide ShiftedUp(const Wide& a, int bits) {
  Wide r;
  const int words = bits / 64;
  const int rest = bits % 64;
  for (int i = 4; i >= words; --i) {
    const std::uint64_t v = a.limb[i - words];
    const std::uint64_t below =
        rest != 0 && i - words - 1 >= 0 ? a.limb[i - words - 1] >> (64 - rest) : 0;
    r.limb[i] = (rest != 0 ? v << rest : v) | below;
  }
  return r;
}
bool AtLeast(const Wide& a, const Wide& b) {
  for (int i = 4; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] > b.limb[i];
  }
  return true;
}
Wide Minus(const Wide& a, const Wide& b) {
  Wide r;
  std::uint64_t borrow = 0;
  for (int i = 0; i < 5; ++i) {
    const Uint128 t = Uint128{a.limb[i]} - b.limb[i] - borrow;
    r.limb[i] = static_cast<std::uint64_t>(t);
    borrow = static_cast<std::uint64_t>(t >> 64) != 0 ? 1 : 0;
  }
  return r;
}
int BitLength(const Wide& a) {
  for (int i = 4; i >= 0; --i) {
    if (a.limb[i] != 0) return 64 * i + 64 - LeadingZeros64(a.limb[i]);
  }
  return 0;
}

// The 128 bits of a from bit `low` (>= 0) on.
Uint128 BitsAt(const Wide& a, int low) {
  const int i = low / 64;
  const int offset = low % 64;
  const auto limb = [&a](int j) { return j < 5 ? a.limb[j] : std::uint64_t{0}; };
  if (offset == 0) return (Uint128{limb(i + 1)} << 64) | limb(i);
  const std::uint64_t low_half = (limb(i) >> offset) | (limb(i + 1) << (64 - offset));
  const std::uint64_t high_half = (limb(i + 1) >> offset) | (limb(i + 2) << (64 - offset));
  return (Uint128{high_half} << 64) | low_half;
}

// The fixed-point number a * 2^-fraction (length: its bit length, > 0),
// negated when asked, to its top 106 bits as a double-double.
DoubleDouble ToDoubleDouble(const Wide& a, int length, int fraction, bool negative) {
  const int low = length - 106;
  const Uint128 bits = low >= 0 ? BitsAt(a, low) : BitsAt(ShiftedUp(a, -low), 0);
  const int scale = low - fraction;
  const double sign = negative ? -1.0 : 1.0;
  const auto hi = static_cast<double>(static_cast<std::uint64_t>(bits >> 53));
  const auto lo =
      static_cast<double>(static_cast<std::uint64_t>(bits & ((std::uint64_t{1} << 53) - 1)));
  return FastTwoSum(sign * Ldexp(Ldexp(hi, 53), scale), sign * Ldexp(lo, scale));
}

// pi / 2 * 2^250, rounded: 251 bits.
constexpr Wide kHalfPi{{0xA0105DF531D89CD9ull, 0x8948127044533E63ull, 0xA62633145C06E0E6ull,
                        0x06487ED5110B4611ull, 0}};
constexpr int kHalfPiFraction = 250;

// x = r + k pi / 2 with |r| <= pi / 4 (|x| < 2^63): r as a double-double, k
// modulo 4. The remainder is exact but for the 2^-251 of the constant.
DoubleDouble ReduceByHalfPi(const Unpacked& x, int& quadrant) {
  quadrant = 0;
  if (x.exponent + 63 < -1) return ToDoubleDouble(x);  // below 1/2
  // X = |x| * 2^250 < 2^313.
  Wide rest;
  rest.limb[0] = x.significand;
  rest = ShiftedUp(rest, x.exponent + kHalfPiFraction);
  std::uint64_t k = 0;
  for (int bit = std::max(0, BitLength(rest) - BitLength(kHalfPi)); bit >= 0; --bit) {
    const Wide part = ShiftedUp(kHalfPi, bit);
    if (AtLeast(rest, part)) {
      rest = Minus(rest, part);
      k |= std::uint64_t{1} << bit;
    }
  }
  bool negative = x.negative;
  if (AtLeast(ShiftedUp(rest, 1), kHalfPi)) {
    ++k;
    rest = Minus(kHalfPi, rest);
    negative = !negative;
  }
  quadrant = static_cast<int>(k & 3);
  if (x.negative) quadrant = (4 - quadrant) & 3;
  const int length = BitLength(rest);
  if (length == 0) return {0, 0};
  return ToDoubleDouble(rest, length, kHalfPiFraction, negative);
}

// 2 / pi with kTwoOverPiFraction bits below the point, for arguments up to
// the largest of the format; worked out once, when first needed.
constexpr int kTwoOverPiFraction = 16384 + 320;
const BigNumber& TwoOverPi() {
  static const BigNumber value = [] {
    // pi = 16 atan(1/5) - 4 atan(1/239) with 64 guard bits.
    constexpr int bits = kTwoOverPiFraction + 64;
    const auto atan_of_reciprocal = [](std::uint32_t n, BigNumber& sum, BigNumber& minus) {
      BigNumber term(1);
      term.ShiftLeft(bits);
      term.DivideSmall(n);
      for (std::uint32_t k = 1; !term.IsZero(); k += 2) {
        BigNumber part = term;
        part.DivideSmall(k);
        ((k / 2) % 2 == 0 ? sum : minus).Add(part);
        term.DivideSmall(n * n);
      }
    };
    BigNumber plus5(0), minus5(0), plus239(0), minus239(0);
    atan_of_reciprocal(5, plus5, minus5);
    atan_of_reciprocal(239, plus239, minus239);
    // pi * 2^bits = 16 (plus5 - minus5) - 4 (plus239 - minus239)
    plus5.MultiplyAdd(16, 0);
    minus5.MultiplyAdd(16, 0);
    plus239.MultiplyAdd(4, 0);
    minus239.MultiplyAdd(4, 0);
    plus5.Add(minus239);
    minus5.Add(plus239);
    plus5.Subtract(minus5);
    const BigNumber& pi = plus5;
    // 2 / pi * 2^fraction = 2^(fraction + 1 + bits) / (pi * 2^bits), bit by bit.
    // The dividend's top part 2^(bits + 1) is below pi * 2^bits.
    BigNumber quotient(0);
    BigNumber rest(1);
    rest.ShiftLeft(bits + 1);
    for (int i = 0; i < kTwoOverPiFraction; ++i) {
      rest.Double(false);
      quotient.Double(false);
      if (rest.AtLeast(pi)) {
        rest.Subtract(pi);
        quotient.MultiplyAdd(1, 1);
      }
    }
    return quotient;
  }();
  return value;
}

// The reduction above 2^63: the fraction of x * 2 / pi from a window of
// 250 bits of the constant.
DoubleDouble ReduceLarge(const Unpacked& x, int& quadrant) {
  const BigNumber& t = TwoOverPi();
  // Bits [low, low + 250) of t, x = m * 2^e: position p of m * t * 2^e is
  // worth 2^(p + e - fraction).
  const int low = kTwoOverPiFraction - x.exponent - 248;
  Wide window;
  for (int i = 0; i < 250; ++i) {
    if (t.Bit(low + i)) window.limb[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  // y = m * window, in units of 2^-248.
  Wide y;
  Uint128 carry = 0;
  for (int i = 0; i < 5; ++i) {
    const Uint128 t2 = Uint128{window.limb[i]} * x.significand + carry;
    y.limb[i] = static_cast<std::uint64_t>(t2);
    carry = t2 >> 64;
  }
  quadrant = static_cast<int>((y.limb[3] >> (248 - 192)) & 3);
  // The fraction: bits below 248, as a number of 248 bits.
  y.limb[3] &= (std::uint64_t{1} << (248 - 192)) - 1;
  y.limb[4] = 0;
  bool negative = x.negative;
  Wide one;
  one.limb[3] = std::uint64_t{1} << (248 - 192);
  if (AtLeast(ShiftedUp(y, 1), one)) {
    quadrant = (quadrant + 1) & 3;
    y = Minus(one, y);
    negative = !negative;
  }
  if (x.negative) quadrant = (4 - quadrant) & 3;
  const int length = BitLength(y);
  if (length == 0) return {0, 0};
  const DoubleDouble r =
      ToDoubleDouble(y, length, 248, false) * DoubleDouble{kPiDd.hi / 2, kPiDd.lo / 2};
  return negative ? -r : r;
}

SoftExtended SinOrCos(const SoftExtended& a, bool cosine) {
  Unpacked x = Unpack(a);
  if (x.kind == Kind::kNan) return Quiet(a);
  if (x.kind == Kind::kInf) return DefaultNan();
  if (x.kind == Kind::kZero) return cosine ? SoftExtended(1) : a;
  if (x.exponent + 63 < -500) return cosine ? SoftExtended(1) : a;
  int quadrant = 0;
  const DoubleDouble r =
      x.exponent + 63 >= 63 ? ReduceLarge(x, quadrant) : ReduceByHalfPi(x, quadrant);
  if (cosine) quadrant = (quadrant + 1) & 3;
  DoubleDouble v = (quadrant & 1) != 0 ? CosSeries(r) : SinSeries(r);
  if ((quadrant & 2) != 0) v = -v;
  if (v.hi == 0) return Zero(false);
  return FromDoubleDouble(v, 0);
}

// The logarithm's slow path, for the few arguments whose double-double
// result lies too near a halfway point to round: fixed point with 256 bits
// below the point (a Wide's top limb is the whole part), truncated.
constexpr int kLogFraction = 256;

Wide Plus(const Wide& a, const Wide& b) {
  Wide r;
  std::uint64_t carry = 0;
  for (int i = 0; i < 5; ++i) {
    const Uint128 t = Uint128{a.limb[i]} + b.limb[i] + carry;
    r.limb[i] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
  }
  return r;
}
// a * b for fractions a, b < 1.
Wide TimesFraction(const Wide& a, const Wide& b) {
  std::uint64_t product[8] = {};
  for (int i = 0; i < 4; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < 4; ++j) {
      const Uint128 t = Uint128{a.limb[i]} * b.limb[j] + product[i + j] + carry;
      product[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    product[i + 4] = carry;
  }
  return Wide{{product[4], product[5], product[6], product[7], 0}};
}
Wide TimesSmall(const Wide& a, std::uint32_t k) {
  Wide r;
  std::uint64_t carry = 0;
  for (int i = 0; i < 5; ++i) {
    const Uint128 t = Uint128{a.limb[i]} * k + carry;
    r.limb[i] = static_cast<std::uint64_t>(t);
    carry = static_cast<std::uint64_t>(t >> 64);
  }
  return r;
}
Wide OverSmall(const Wide& a, std::uint32_t d) {
  Wide r;
  std::uint64_t rest = 0;
  for (int i = 4; i >= 0; --i) {
    const Uint128 t = (Uint128{rest} << 64) | a.limb[i];
    r.limb[i] = static_cast<std::uint64_t>(t / d);
    rest = static_cast<std::uint64_t>(t % d);
  }
  return r;
}
// n / d for n < d < 2^100.
Wide Quotient(Uint128 n, Uint128 d) {
  Wide r;
  for (int bit = kLogFraction - 1; bit >= 0; --bit) {
    n <<= 1;
    if (n >= d) {
      n -= d;
      r.limb[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
  return r;
}
// atanh s = s + s^3/3 + s^5/5 + ... for 0 <= s < 1/2: every term is cut
// by at most one unit, the powers by one more each.
Wide AtanhSeries(const Wide& s) {
  const Wide square = TimesFraction(s, s);
  Wide sum;
  Wide power = s;
  for (std::uint32_t i = 1; BitLength(power) != 0; i += 2) {
    sum = Plus(sum, OverSmall(power, i));
    power = TimesFraction(power, square);
  }
  return sum;
}
const Wide& Ln2Fixed() {
  static const Wide ln2 = [] {
    const Wide third = Quotient(1, 3);
    const Wide half = AtanhSeries(third);
    return Plus(half, half);  // ln 2 = 2 atanh(1/3)
  }();
  return ln2;
}

// ln x for a finite x > 0, x != 1, correctly rounded: x = M 2^(scale - 64)
// with M / 2^64 in [sqrt(1/2), sqrt(2)), ln x = scale ln 2 + 2 atanh s,
// s = (M - 2^64) / (M + 2^64).
SoftExtended LogExact(const Unpacked& x) {
  int scale = x.exponent + 64;
  Uint128 m = Uint128{x.significand};
  if (x.significand <= 0xB504F333F9DE6484ull) {  // below sqrt(2) 2^63
    m <<= 1;
    --scale;
  }
  const Uint128 one = Uint128{1} << 64;
  const bool below_one = m < one;
  Wide atanh = AtanhSeries(Quotient(below_one ? one - m : m - one, m + one));
  atanh = Plus(atanh, atanh);
  const auto whole = static_cast<std::uint32_t>(scale < 0 ? -scale : scale);
  const Wide multiple = TimesSmall(Ln2Fixed(), whole);
  // scale ln 2 and 2 atanh s, each with its sign.
  bool negative = scale < 0;
  Wide magnitude;
  if (whole == 0 || negative == below_one) {
    magnitude = Plus(multiple, atanh);
    negative = whole == 0 ? below_one : negative;
  } else if (AtLeast(multiple, atanh)) {
    magnitude = Minus(multiple, atanh);
  } else {
    magnitude = Minus(atanh, multiple);
    negative = !negative;
  }
  // Each series is off by about two units of 2^-256 per term, ln 2 times
  // scale: some 2^-230 in all, against |ln x| >= 2^-64. The nearest of all
  // results to a halfway point, those of 1 - k 2^-64 for a small k, lie
  // 2^-130 of their value from it; one within 2^-160 is not to be expected
  // among the format's 2^79 arguments.
  const int length = BitLength(magnitude);
  if (length == 0) return Zero(false);
  const int low = length - 128;  // >= 65
  bool sticky = false;
  for (int i = 0; i < 5 && 64 * i < low; ++i) {
    const std::uint64_t below =
        64 * i + 64 <= low ? magnitude.limb[i]
                           : magnitude.limb[i] & ((std::uint64_t{1} << (low - 64 * i)) - 1);
    sticky |= below != 0;
  }
  return RoundPack(negative, low - kLogFraction, BitsAt(magnitude, low), sticky);
}

// e^x for a finite x with 2^-80 <= |x| < 2^15, correctly rounded, in the same
// fixed point: x = n ln 2 + r with |r| <= ln 2 / 2 (and a little), e^r by its
// series, every term cut by at most two units, about 50 of them; n ln 2 off
// by n units. Some 2^-235 in all against e^r >= 1/2, where the nearest
// results to a halfway point, those of k 2^-64 for a small k, miss it by
// 2^-130 of their value.
SoftExtended ExpExact(const Unpacked& x) {
  Wide magnitude;
  magnitude.limb[0] = x.significand;
  magnitude = ShiftedUp(magnitude, kLogFraction + x.exponent);
  const auto n = static_cast<std::int32_t>(__builtin_nearbyint(
      __builtin_ldexp(static_cast<double>(x.significand), x.exponent) / kLn2Dd.hi));
  const Wide multiple = TimesSmall(Ln2Fixed(), static_cast<std::uint32_t>(n));
  // r = (x < 0 ? -1 : 1) (|x| - n ln 2), n taking the sign of x.
  bool negative = x.negative;
  Wide r;
  if (AtLeast(magnitude, multiple)) {
    r = Minus(magnitude, multiple);
  } else {
    r = Minus(multiple, magnitude);
    negative = !negative;
  }
  Wide even;
  even.limb[4] = 1;  // the term 1
  Wide odd = r;
  Wide term = r;
  for (std::uint32_t i = 2; BitLength(term) != 0; ++i) {
    term = OverSmall(TimesFraction(term, r), i);
    Wide& sum = i % 2 == 0 ? even : odd;
    sum = Plus(sum, term);
  }
  const Wide e = negative ? Minus(even, odd) : Plus(even, odd);
  const int length = BitLength(e);
  const int low = length - 128;
  bool sticky = false;
  for (int i = 0; i < 5 && 64 * i < low; ++i) {
    const std::uint64_t below =
        64 * i + 64 <= low ? e.limb[i] : e.limb[i] & ((std::uint64_t{1} << (low - 64 * i)) - 1);
    sticky |= below != 0;
  }
  const int scale = x.negative ? -n : n;
  return RoundPack(false, low - kLogFraction + scale, BitsAt(e, low), sticky);
}

// An IEEE binary format with `precision` significand bits (the hidden one
// included) and `exponent_bits`: the bits of x rounded to it.
std::uint64_t ToBinary(const SoftExtended& a, int precision, int exponent_bits) {
  const Unpacked x = Unpack(a);
  const int fraction_bits = precision - 1;
  const int field_max = (1 << exponent_bits) - 1;
  const int bias = field_max / 2;
  const std::uint64_t sign = std::uint64_t{x.negative} << (fraction_bits + exponent_bits);
  const std::uint64_t inf = std::uint64_t(field_max) << fraction_bits;
  switch (x.kind) {
    case Kind::kZero: return sign;
    case Kind::kInf: return sign | inf;
    case Kind::kNan:
      return sign | inf | ((x.significand & ~kIntegerBit) >> (64 - precision)) |
             (std::uint64_t{1} << (fraction_bits - 1));
    case Kind::kFinite: break;
  }
  const int top = x.exponent + 63;  // value = 1.f * 2^top
  int field = top + bias;
  int shift = 64 - precision;
  if (field <= 0) {
    shift += 1 - field;
    field = 0;
  }
  std::uint64_t m = 0;
  if (DropBits(x.significand, shift, false, m)) ++m;
  if (m >> precision) {
    m >>= 1;
    ++field;
  }
  if (field == 0 && (m >> fraction_bits) != 0) field = 1;
  if (field >= field_max) return sign | inf;
  return sign | (std::uint64_t(field) << fraction_bits) |
         (m & ((std::uint64_t{1} << fraction_bits) - 1));
}

}  // namespace

SoftExtended SoftExtended::FromSpecialDouble(double v) {
  const Unpacked x = UnpackDouble(v);
  switch (x.kind) {
    case Kind::kZero: return Zero(x.negative);
    case Kind::kInf: return Infinity(x.negative);
    case Kind::kNan:
      return FromBits(static_cast<std::uint16_t>(SignBit(x.negative) | kMaxExponent),
                      x.significand | kQuietBit);
    case Kind::kFinite: break;
  }
  return FromBits(static_cast<std::uint16_t>(SignBit(x.negative) | (x.exponent + kFieldOffset)),
                  x.significand);
}

SoftExtended::operator double() const {
  const std::uint64_t bits = ToBinary(*this, 53, 11);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

SoftExtended::operator float() const {
  const auto bits = static_cast<std::uint32_t>(ToBinary(*this, 24, 8));
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

SoftExtended operator+(const SoftExtended& a, const SoftExtended& b) { return Add(a, b); }
SoftExtended operator-(const SoftExtended& a, const SoftExtended& b) {
  if (IsNan(b)) return PropagateNan(a, b);
  return Add(a, -b);
}

SoftExtended MultiplySlow(const SoftExtended& a, const SoftExtended& b) {
  const Unpacked x = Unpack(a);
  const Unpacked y = Unpack(b);
  const bool negative = x.negative != y.negative;
  if (x.kind == Kind::kFinite && y.kind == Kind::kFinite) {
    return RoundPack(negative, x.exponent + y.exponent, Uint128{x.significand} * y.significand,
                     false);
  }
  if (x.kind == Kind::kNan || y.kind == Kind::kNan) return PropagateNan(a, b);
  if (x.kind == Kind::kInf || y.kind == Kind::kInf) {
    if (x.kind == Kind::kZero || y.kind == Kind::kZero) return DefaultNan();
    return Infinity(negative);
  }
  return Zero(negative);
}

SoftExtended operator/(const SoftExtended& a, const SoftExtended& b) {
  const Unpacked x = Unpack(a);
  const Unpacked y = Unpack(b);
  const bool negative = x.negative != y.negative;
  if (x.kind == Kind::kFinite && y.kind == Kind::kFinite) {
    const Uint128 n = Uint128{x.significand} << 64;
    Uint128 q = n / y.significand;
    const auto r = static_cast<std::uint64_t>(n - q * y.significand);
    if ((q >> 64) != 0) return RoundPack(negative, x.exponent - y.exponent - 64, q, r != 0);
    // One more quotient bit for the rounding.
    const Uint128 r2 = Uint128{r} << 1;
    const bool bit = r2 >= y.significand;
    q = (q << 1) | Uint128{bit};
    return RoundPack(negative, x.exponent - y.exponent - 65, q,
                     r2 != (bit ? Uint128{y.significand} : 0));
  }
  if (x.kind == Kind::kNan || y.kind == Kind::kNan) return PropagateNan(a, b);
  if (x.kind == Kind::kInf) return y.kind == Kind::kInf ? DefaultNan() : Infinity(negative);
  if (y.kind == Kind::kInf) return Zero(negative);
  if (y.kind == Kind::kZero) return x.kind == Kind::kZero ? DefaultNan() : Infinity(negative);
  return Zero(negative);
}

int Compare(const SoftExtended& a, const SoftExtended& b) {
  if (IsNan(a) || IsNan(b)) return 2;
  // Canonical encodings order as their magnitudes.
  const auto key = [](const SoftExtended& x) -> Int128 {
    if (IsZero(x)) return 0;
    const Int128 magnitude =
        (static_cast<Int128>(x.SignExponent() & kMaxExponent) << 64) | x.Significand();
    return (x.SignExponent() & 0x8000) != 0 ? -magnitude : magnitude;
  };
  const Int128 ka = key(a);
  const Int128 kb = key(b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

SoftExtended Sqrt(const SoftExtended& a) {
  const Unpacked x = Unpack(a);
  if (x.kind == Kind::kNan) return Quiet(a);
  if (x.kind == Kind::kZero) return a;
  if (x.negative) return DefaultNan();
  if (x.kind == Kind::kInf) return a;
  // An even exponent; the root of n in [2^126, 2^128) has 64 bits.
  const bool odd = (x.exponent & 1) != 0;
  const Uint128 n = Uint128{x.significand} << (odd ? 63 : 64);
  const int exponent = (x.exponent - (odd ? 63 : 64)) / 2;
  // The double's root is within 2^11 of the integer root; one Newton step
  // brings it within one, the comparisons make it exact.
  // The Newton step's quotient is formed in doubles: WebAssembly divides
  // 128 bits by a library call.
  const auto n_high = static_cast<std::uint64_t>(n >> 64);
  const auto n_low = static_cast<std::uint64_t>(n);
  const double estimate = __builtin_sqrt(static_cast<double>(n_high) * 18446744073709551616.0 +
                                         static_cast<double>(n_low));
  std::uint64_t root =
      estimate >= 18446744073709551615.0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(estimate);
  const auto square = [](std::uint64_t r) {
    std::uint64_t high;
    std::uint64_t low;
    WideProduct(r, r, high, low);
    return (Uint128{high} << 64) | low;
  };
  const Uint128 first = square(root);
  const bool above = first > n;
  const Uint128 error = above ? first - n : n - first;
  const double step =
      (static_cast<double>(static_cast<std::uint64_t>(error >> 64)) * 18446744073709551616.0 +
       static_cast<double>(static_cast<std::uint64_t>(error))) /
      (2 * static_cast<double>(root));
  const auto correction = static_cast<std::uint64_t>(step);
  if (above) {
    root -= correction;
  } else {
    root = correction > ~std::uint64_t{0} - root ? ~std::uint64_t{0} : root + correction;
  }
  while (square(root) > n) --root;
  while (root < ~std::uint64_t{0} && square(root + 1) <= n) ++root;
  const Uint128 rest = n - square(root);
  // The next bit is set when rest > root; the root is never exactly halfway.
  const bool next = rest > root;
  return RoundPack(false, exponent - 1, (Uint128{root} << 1) | Uint128{next}, rest != 0);
}

SoftExtended Trunc(const SoftExtended& a) {
  const Unpacked x = Unpack(a);
  if (x.kind == Kind::kNan) return Quiet(a);
  if (x.kind != Kind::kFinite || x.exponent >= 0) return a;
  if (x.exponent <= -64) return Zero(x.negative);
  const std::uint64_t kept = x.significand & ~((std::uint64_t{1} << -x.exponent) - 1);
  return SoftExtended::FromBits(a.SignExponent(), kept);
}

std::int64_t NearestInteger(const SoftExtended& a) {
  constexpr std::int64_t kIndefinite = INT64_MIN;
  const Unpacked x = Unpack(a);
  if (x.kind == Kind::kZero) return 0;
  if (x.kind != Kind::kFinite) return kIndefinite;
  if (x.exponent >= 0) return kIndefinite;  // -2^63 included: it is the indefinite value too
  std::uint64_t whole = 0;
  bool up = false;
  if (x.exponent <= -65) {
    whole = 0;
  } else if (x.exponent == -64) {
    up = x.significand > kIntegerBit;
  } else {
    const int shift = -x.exponent;
    whole = x.significand >> shift;
    const std::uint64_t rest = x.significand & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    up = rest > half || (rest == half && (whole & 1) != 0);
  }
  if (up) ++whole;
  if (x.negative) {
    if (whole > std::uint64_t{1} << 63) return kIndefinite;
    return static_cast<std::int64_t>(0 - whole);
  }
  if (whole >= std::uint64_t{1} << 63) return kIndefinite;
  return static_cast<std::int64_t>(whole);
}

SoftExtended Sin(const SoftExtended& x) { return SinOrCos(x, false); }
SoftExtended Cos(const SoftExtended& x) { return SinOrCos(x, true); }

SoftExtended Atan(const SoftExtended& a) {
  const Unpacked x = Unpack(a);
  if (x.kind == Kind::kNan) return Quiet(a);
  if (x.kind == Kind::kZero) return a;
  const DoubleDouble half_pi{kPiDd.hi / 2, kPiDd.lo / 2};
  if (x.kind == Kind::kInf || x.exponent + 63 >= 100) {
    return FromDoubleDouble(x.negative ? -half_pi : half_pi, 0);
  }
  if (x.exponent + 63 < -100) return a;
  DoubleDouble v = ToDoubleDouble(x);
  const bool negative = v.hi < 0;
  if (negative) v = -v;
  const bool inverted = v.hi > 1;
  if (inverted) v = DoubleDouble{1, 0} / v;
  // atan v = 2 atan(v / (1 + sqrt(1 + v^2))), twice: |v| <= tan(pi/16).
  for (int i = 0; i < 2; ++i) v = v / (DoubleDouble{1, 0} + Sqrt(DoubleDouble{1, 0} + v * v));
  static const auto odd = [] {
    struct Terms {
      DoubleDouble c[26];
    } t;
    for (int i = 0; i < 26; ++i) {
      const DoubleDouble r = Reciprocal(2 * i + 1);
      t.c[i] = i % 2 == 0 ? r : -r;
    }
    return t;
  }();
  DoubleDouble s = Polynomial(odd.c, v * v) * v * 4.0;
  if (inverted) s = half_pi - s;
  if (negative) s = -s;
  return FromDoubleDouble(s, 0);
}

SoftExtended Exp(const SoftExtended& a) {
  const Unpacked x = Unpack(a);
  if (x.kind == Kind::kNan) return Quiet(a);
  if (x.kind == Kind::kZero) return SoftExtended(1);
  if (x.kind == Kind::kInf) return x.negative ? Zero(false) : a;
  if (x.exponent + 63 >= 15) return x.negative ? Zero(false) : Infinity(false);
  if (x.exponent + 63 < -80) return SoftExtended(1) + a;
  const DoubleDouble v = ToDoubleDouble(x);
  // e^v = 2^(n / 64) e^r with r = v - n ln 2 / 64, |r| <= ln 2 / 128: the
  // series needs 12 terms there instead of 28 for |r| <= ln 2 / 2.
  const double n = __builtin_nearbyint(v.hi * (64 / kLn2Dd.hi));
  if (n > 16400 * 64) return Infinity(false);
  if (n < -16500 * 64) return Zero(false);
  const DoubleDouble r = v - kLn2Dd * (n / 64);
  const auto whole = static_cast<int>(n);
  const DoubleDouble e =
      ExpTables().power_of_two[whole & 63] * Polynomial(ExpTables().exponential, r);
  // whole = 64 (whole >> 6) + (whole & 63). As in Log: when the ends of the
  // error interval round apart, the exact path decides; by the series that
  // is most arguments k 2^-64 near 0, whose e^x lies next to a halfway
  // point above 1.
  const double error = __builtin_fabs(e.hi) * 0x1p-90;
  const SoftExtended upper = FromDoubleDouble({e.hi, e.lo + error}, whole >> 6);
  const SoftExtended lower = FromDoubleDouble({e.hi, e.lo - error}, whole >> 6);
  if (upper.SignExponent() == lower.SignExponent() && upper.Significand() == lower.Significand()) {
    return upper;
  }
  return ExpExact(x);
}

SoftExtended Log(const SoftExtended& a) {
  const Unpacked x = Unpack(a);
  if (x.kind == Kind::kNan) return Quiet(a);
  if (x.kind == Kind::kZero) return Infinity(true);
  if (x.negative) return DefaultNan();
  if (x.kind == Kind::kInf) return a;
  int scale = 0;
  DoubleDouble m = Mantissa(x, scale);  // [1, 2)
  if (m.hi > 1.4142135623730951) {
    m = {m.hi / 2, m.lo / 2};
    ++scale;
  }
  // ln m = ln c + 2 atanh s with c = j / 64 nearest m and
  // s = (m - c) / (m + c), |s| <= 1/181: 7 terms (the next is below
  // 2^-108 of the sum) instead of 24 for ln m = 2 atanh((m - 1) / (m + 1)).
  // Near 1, c is 1 and ln c 0: no cancellation.
  const int j = static_cast<int>(__builtin_nearbyint(m.hi * 64));
  const DoubleDouble c{j / 64.0, 0};
  const DoubleDouble s = (m - c) / (m + c);
  const DoubleDouble ln_m =
      LogTables().of_64ths[j - LogTable::kFirst] + Polynomial(LogTables().odd, s * s) * s * 2.0;
  const DoubleDouble result = kLn2Dd * static_cast<double>(scale) + ln_m;
  if (result.hi == 0) return Zero(false);
  // The double-double is within 2^-100 of its value of ln x (2^-90 with a
  // margin): when both ends of that interval round alike, so does ln x.
  // Otherwise, for about one argument in 2^25 at random but for most just
  // below and above 1, where ln x lies near a halfway point by its series,
  // the exact path decides.
  const double error = __builtin_fabs(result.hi) * 0x1p-90;
  const SoftExtended upper = FromDoubleDouble({result.hi, result.lo + error}, 0);
  const SoftExtended lower = FromDoubleDouble({result.hi, result.lo - error}, 0);
  if (upper.SignExponent() == lower.SignExponent() && upper.Significand() == lower.Significand()) {
    return upper;
  }
  return LogExact(x);
}

SoftExtended LogExactPath(const SoftExtended& x) { return LogExact(Unpack(x)); }
SoftExtended ExpExactPath(const SoftExtended& x) { return ExpExact(Unpack(x)); }

bool ParseDecimal(const char* text, int length, SoftExtended& value) {
  // The digits as one big number times 10^scale.
  std::uint64_t head = 0;
  int head_digits = 0;
  BigNumber digits(0);
  bool any_digit = false;
  bool point = false;
  int significant = 0;
  int scale = 0;
  int i = 0;
  for (; i < length && text[i] != 'E' && text[i] != 'e'; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    any_digit = true;
    if (significant == 0 && c == '0') {
      if (point) --scale;
      continue;
    }
    ++significant;
    if (point) --scale;
    head = head * 10 + static_cast<std::uint64_t>(c - '0');
    if (++head_digits == 9) {
      digits.MultiplyAdd(1000000000u, static_cast<std::uint32_t>(head));
      head = 0;
      head_digits = 0;
    }
  }
  if (!any_digit) return false;
  if (head_digits > 0) {
    digits.MultiplyBySmallPowerOfTen(head_digits);
    digits.MultiplyAdd(1, static_cast<std::uint32_t>(head));
  }
  if (i < length) {
    ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == length) return false;
    int exponent = 0;
    for (; i < length; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    scale += negative ? -exponent : exponent;
  }
  if (significant == 0) {
    value = Zero(false);
    return true;
  }
  const int magnitude = significant + scale;  // value < 10^magnitude
  if (magnitude > 4934) return false;
  if (magnitude < -4952) {
    value = Zero(false);
    return true;
  }
  if (scale >= 0) {
    digits.MultiplyBy(PowerOfTen(scale));
    const int low = std::max(0, digits.BitLength() - 128);
    bool below = false;
    const Uint128 top = digits.BitsFrom(low, below);
    value = RoundPack(false, low, top, below);
    return IsFinite(value);
  }
  // digits / 10^-scale, 127 or 128 quotient bits and a sticky remainder.
  BigNumber divisor = PowerOfTen(-scale);
  const int shift = divisor.BitLength() + 127 - digits.BitLength();
  if (shift >= 0) {
    digits.ShiftLeft(shift);
  } else {
    divisor.ShiftLeft(-shift);
  }
  if (divisor.BitLength() < 64) {
    // Both longer, so that the divisor's top 32 bits are whole.
    const int more = 64 - divisor.BitLength();
    digits.ShiftLeft(more);
    divisor.ShiftLeft(more);
  }
  // Long division in 32-bit steps: each quotient digit is estimated from the
  // top bits (short by at most a few) and then corrected.
  const int divisor_length = divisor.BitLength();
  const std::uint64_t divisor_top = divisor.Top64(divisor_length - 32) + 1;
  bool unused = false;
  const Uint128 low_part = digits.BitsFrom(0, unused);
  BigNumber rest = digits;
  rest.ShiftRight(128);
  Uint128 quotient = 0;
  for (int chunk = 3; chunk >= 0; --chunk) {
    rest.PushLow(static_cast<std::uint32_t>(low_part >> (32 * chunk)));
    std::uint64_t digit = 0;
    if (rest.BitLength() >= divisor_length) {
      digit = rest.Top64(divisor_length - 32) / divisor_top;
      rest.SubtractMultiple(divisor, static_cast<std::uint32_t>(digit));
    }
    while (rest.AtLeast(divisor)) {
      rest.Subtract(divisor);
      ++digit;
    }
    quotient = (quotient << 32) | digit;
  }
  if (quotient == 0) {
    value = Zero(false);
    return true;
  }
  value = RoundPack(false, -shift, quotient, !rest.IsZero());
  return IsFinite(value);
}

Extended Decimal(std::string_view text) {
  Extended value;
  if (!ParseDecimal(text.data(), static_cast<int>(text.size()), value)) {
    return Extended::FromBits(0x7FFF, kIntegerBit | kQuietBit);
  }
  return value;
}

#if defined(KAVENT_HARD_EXTENDED)
bool ParseDecimal(const char* text, int length, HardExtended& value) {
  SoftExtended soft;
  if (!ParseDecimal(text, length, soft)) return false;
  value = HardExtended::FromBits(soft.SignExponent(), soft.Significand());
  return true;
}
#endif

}  // namespace numbers
