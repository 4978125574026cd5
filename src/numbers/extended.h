// The program's 80-bit extended real: sign, 15-bit exponent, 64-bit
// significand with an explicit integer bit, every operation rounded to
// nearest with ties to even. On x86 it is the hardware's `long double`; on
// every other machine (ARM64's and WebAssembly's `long double` is a 128-bit
// format) the same format is computed in software, so that every machine
// computes the same chains. `KAVENT_SOFT_EXTENDED` forces the software on
// x86 too.
//
// Exact on both paths, bit for bit: + - * /, Sqrt, comparisons, negation,
// Fabs, Trunc, NearestInteger, the conversions from the integer types, float
// and double and to float and double, and ParseDecimal. Sin, Cos, Atan, Exp
// and Log are the software's on both paths; Exp and Log are correctly
// rounded, the others but for results within about 2^-100 of a halfway point
// (docs/architecture.md);
// the C library's are not, and a result on a rounding tie of an element
// value made a different chain on x86.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace numbers {

__extension__ typedef unsigned __int128 Uint128;

// The 128-bit product high:low of two 64-bit numbers. WebAssembly has no
// wide multiplication: there the 128-bit type's product is a library call
// of four 64-bit products and more, so it is formed from 32-bit halves.
[[gnu::always_inline]] inline void WideProduct(std::uint64_t a, std::uint64_t b,
                                               std::uint64_t& high, std::uint64_t& low) {
#if defined(__wasm__)
  const std::uint64_t a1 = a >> 32;
  const std::uint64_t a0 = a & 0xFFFFFFFFu;
  const std::uint64_t b1 = b >> 32;
  const std::uint64_t b0 = b & 0xFFFFFFFFu;
  const std::uint64_t p00 = a0 * b0;
  const std::uint64_t p01 = a0 * b1;
  const std::uint64_t p10 = a1 * b0;
  const std::uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  high = a1 * b1 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  low = (mid << 32) | (p00 & 0xFFFFFFFFu);
#else
  const Uint128 p = Uint128{a} * b;
  high = static_cast<std::uint64_t>(p >> 64);
  low = static_cast<std::uint64_t>(p);
#endif
}
class SoftExtended;
SoftExtended MultiplySlow(const SoftExtended& a, const SoftExtended& b);

// The software format. Only canonical encodings are made: an integer bit
// set for every normal number, clear for subnormals and zero.
class SoftExtended {
 public:
  constexpr SoftExtended() = default;
  constexpr SoftExtended(int v) : SoftExtended(static_cast<long long>(v)) {}
  constexpr SoftExtended(long v) : SoftExtended(static_cast<long long>(v)) {}
  constexpr SoftExtended(long long v)
      : sig_(v == 0 ? 0 : Magnitude(v) << __builtin_clzll(Magnitude(v))),
        se_(v == 0 ? 0
                   : static_cast<std::uint16_t>((v < 0 ? 0x8000 : 0) |
                                                (16446 - __builtin_clzll(Magnitude(v))))) {}
  constexpr SoftExtended(unsigned v) : SoftExtended(static_cast<unsigned long long>(v)) {}
  constexpr SoftExtended(unsigned long v) : SoftExtended(static_cast<unsigned long long>(v)) {}
  constexpr SoftExtended(unsigned long long v)
      : sig_(v == 0 ? 0 : v << __builtin_clzll(v)),
        se_(v == 0 ? 0 : static_cast<std::uint16_t>(16446 - __builtin_clzll(v))) {}
  SoftExtended(float v) : SoftExtended(static_cast<double>(v)) {}
  SoftExtended(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    const auto field = static_cast<int>((bits >> 52) & 0x7FF);
    if (field == 0 || field == 0x7FF) {
      *this = FromSpecialDouble(v);
      return;
    }
    sig_ = 0x8000000000000000ull | (bits << 11);
    se_ = static_cast<std::uint16_t>(((bits >> 48) & 0x8000) |
                                     static_cast<std::uint64_t>(field - 1023 + 16383));
  }

  static constexpr SoftExtended FromBits(std::uint16_t sign_exponent, std::uint64_t significand) {
    SoftExtended x;
    x.se_ = sign_exponent;
    x.sig_ = significand;
    return x;
  }
  constexpr std::uint16_t SignExponent() const { return se_; }
  constexpr std::uint64_t Significand() const { return sig_; }

  explicit operator double() const;
  explicit operator float() const;

  friend SoftExtended operator+(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator-(const SoftExtended& a, const SoftExtended& b);
  // Normal operands with a normal product and zeros are multiplied here;
  // the rest (subnormals, overflow, infinities, NaNs) by MultiplySlow.
  friend SoftExtended operator*(const SoftExtended& a, const SoftExtended& b) {
    const int fa = a.se_ & 0x7FFF;
    const int fb = b.se_ & 0x7FFF;
    if (static_cast<unsigned>(fa - 1) < 0x7FFEu && static_cast<unsigned>(fb - 1) < 0x7FFEu) {
      std::uint64_t high;
      std::uint64_t low;
      WideProduct(a.sig_, b.sig_, high, low);
      const bool top = (high >> 63) != 0;
      if (!top) {
        // Normalise: the 64 kept bits in high, the rest left-aligned in low.
        high = (high << 1) | (low >> 63);
        low <<= 1;
      }
      int field = fa + fb - 16383 + (top ? 1 : 0);
      constexpr std::uint64_t kHalf = 0x8000000000000000ull;
      if (low > kHalf || (low == kHalf && (high & 1) != 0)) {
        if (++high == 0) {
          high = kHalf;
          ++field;
        }
      }
      const std::uint64_t sig = high;
      if (field >= 1 && field <= 0x7FFE) {
        return FromBits(static_cast<std::uint16_t>(((a.se_ ^ b.se_) & 0x8000) | field), sig);
      }
    }
    // A zero times a finite number (at-rest elements: the common case).
    if (((fa == 0 && a.sig_ == 0) && fb != 0x7FFF) || ((fb == 0 && b.sig_ == 0) && fa != 0x7FFF)) {
      return FromBits(static_cast<std::uint16_t>((a.se_ ^ b.se_) & 0x8000), 0);
    }
    return MultiplySlow(a, b);
  }
  friend SoftExtended MultiplySlow(const SoftExtended& a, const SoftExtended& b);
  friend SoftExtended operator/(const SoftExtended& a, const SoftExtended& b);
  friend constexpr SoftExtended operator-(const SoftExtended& a) {
    return FromBits(static_cast<std::uint16_t>(a.se_ ^ 0x8000u), a.sig_);
  }
  SoftExtended& operator+=(const SoftExtended& b) { return *this = *this + b; }
  SoftExtended& operator-=(const SoftExtended& b) { return *this = *this - b; }
  SoftExtended& operator*=(const SoftExtended& b) { return *this = *this * b; }
  SoftExtended& operator/=(const SoftExtended& b) { return *this = *this / b; }

  // -1, 0, 1; 2 when either is NaN.
  friend int Compare(const SoftExtended& a, const SoftExtended& b);
  friend bool operator==(const SoftExtended& a, const SoftExtended& b) {
    return Compare(a, b) == 0;
  }
  friend bool operator<(const SoftExtended& a, const SoftExtended& b) {
    return Compare(a, b) == -1;
  }
  friend bool operator>(const SoftExtended& a, const SoftExtended& b) { return Compare(a, b) == 1; }
  friend bool operator<=(const SoftExtended& a, const SoftExtended& b) {
    const int c = Compare(a, b);
    return c == -1 || c == 0;
  }
  friend bool operator>=(const SoftExtended& a, const SoftExtended& b) {
    const int c = Compare(a, b);
    return c == 1 || c == 0;
  }

 private:
  static SoftExtended FromSpecialDouble(double v);
  static constexpr std::uint64_t Magnitude(long long v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  }
  std::uint64_t sig_ = 0;
  std::uint16_t se_ = 0;
};

inline bool IsNan(const SoftExtended& x) {
  return (x.SignExponent() & 0x7FFF) == 0x7FFF && (x.Significand() << 1) != 0;
}
inline bool IsInf(const SoftExtended& x) {
  return (x.SignExponent() & 0x7FFF) == 0x7FFF && (x.Significand() << 1) == 0;
}
inline bool IsFinite(const SoftExtended& x) { return (x.SignExponent() & 0x7FFF) != 0x7FFF; }
inline SoftExtended Fabs(const SoftExtended& x) {
  return SoftExtended::FromBits(static_cast<std::uint16_t>(x.SignExponent() & 0x7FFF),
                                x.Significand());
}
SoftExtended Sqrt(const SoftExtended& x);
SoftExtended Trunc(const SoftExtended& x);  // toward zero
// Nearest integer, ties to even; INT64_MIN for NaN and beyond the range.
std::int64_t NearestInteger(const SoftExtended& x);
SoftExtended Sin(const SoftExtended& x);
SoftExtended Cos(const SoftExtended& x);
SoftExtended Atan(const SoftExtended& x);
SoftExtended Exp(const SoftExtended& x);
SoftExtended Log(const SoftExtended& x);
// Log's exact path alone (256-bit fixed point), which Log takes where its
// double-double cannot decide the rounding; for a finite x > 0. The tests
// hold Log to it.
SoftExtended LogExactPath(const SoftExtended& x);
// The same for Exp, for a finite x with 2^-80 <= |x| < 2^15.
SoftExtended ExpExactPath(const SoftExtended& x);
// Decimal text: digits with at most one point, then optionally "E", a sign
// and digits. False for other text and for a value beyond the range (an
// underflow gives the nearest value, 0 at worst).
bool ParseDecimal(const char* text, int length, SoftExtended& value);

#if LDBL_MANT_DIG == 64
#define KAVENT_HARD_EXTENDED 1

// The x87 format through the compiler's `long double`: the same interface,
// every operation one hardware instruction or C library call.
class HardExtended {
 public:
  constexpr HardExtended() = default;
  constexpr HardExtended(int v) : v_(v) {}
  constexpr HardExtended(long v) : v_(static_cast<long double>(v)) {}
  constexpr HardExtended(long long v) : v_(static_cast<long double>(v)) {}
  constexpr HardExtended(unsigned v) : v_(v) {}
  constexpr HardExtended(unsigned long v) : v_(static_cast<long double>(v)) {}
  constexpr HardExtended(unsigned long long v) : v_(static_cast<long double>(v)) {}
  constexpr HardExtended(float v) : v_(v) {}
  constexpr HardExtended(double v) : v_(v) {}

  static constexpr HardExtended FromNative(long double v) {
    HardExtended x;
    x.v_ = v;
    return x;
  }
  constexpr long double Native() const { return v_; }
  static HardExtended FromBits(std::uint16_t sign_exponent, std::uint64_t significand) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &sign_exponent, 2);
    HardExtended x;
    std::memcpy(&x.v_, bytes, sizeof bytes);
    return x;
  }
  std::uint16_t SignExponent() const {
    std::uint16_t se;
    std::memcpy(&se, reinterpret_cast<const unsigned char*>(&v_) + 8, 2);
    return se;
  }
  std::uint64_t Significand() const {
    std::uint64_t sig;
    std::memcpy(&sig, &v_, 8);
    return sig;
  }

  explicit operator double() const { return static_cast<double>(v_); }
  explicit operator float() const { return static_cast<float>(v_); }

  friend HardExtended operator+(HardExtended a, HardExtended b) { return FromNative(a.v_ + b.v_); }
  friend HardExtended operator-(HardExtended a, HardExtended b) { return FromNative(a.v_ - b.v_); }
  friend HardExtended operator*(HardExtended a, HardExtended b) { return FromNative(a.v_ * b.v_); }
  friend HardExtended operator/(HardExtended a, HardExtended b) { return FromNative(a.v_ / b.v_); }
  friend HardExtended operator-(HardExtended a) { return FromNative(-a.v_); }
  HardExtended& operator+=(HardExtended b) { return *this = *this + b; }
  HardExtended& operator-=(HardExtended b) { return *this = *this - b; }
  HardExtended& operator*=(HardExtended b) { return *this = *this * b; }
  HardExtended& operator/=(HardExtended b) { return *this = *this / b; }
  friend bool operator==(HardExtended a, HardExtended b) { return a.v_ == b.v_; }
  friend bool operator<(HardExtended a, HardExtended b) { return a.v_ < b.v_; }
  friend bool operator>(HardExtended a, HardExtended b) { return a.v_ > b.v_; }
  friend bool operator<=(HardExtended a, HardExtended b) { return a.v_ <= b.v_; }
  friend bool operator>=(HardExtended a, HardExtended b) { return a.v_ >= b.v_; }

 private:
  long double v_ = 0;
};

inline bool IsNan(HardExtended x) { return std::isnan(x.Native()); }
inline bool IsInf(HardExtended x) { return std::isinf(x.Native()); }
inline bool IsFinite(HardExtended x) { return std::isfinite(x.Native()); }
inline HardExtended Fabs(HardExtended x) { return HardExtended::FromNative(std::fabs(x.Native())); }
inline HardExtended Sqrt(HardExtended x) { return HardExtended::FromNative(std::sqrt(x.Native())); }
inline HardExtended Trunc(HardExtended x) {
  return HardExtended::FromNative(std::trunc(x.Native()));
}
// The program never leaves the default rounding (to nearest, ties to even).
inline std::int64_t NearestInteger(HardExtended x) { return std::llrint(x.Native()); }
// The software's functions, correctly rounded, not the C library's, which
// are not: every machine gives the same bits. The encodings pass unchanged
// (the hardware makes only canonical ones).
inline SoftExtended ToSoft(HardExtended x) {
  return SoftExtended::FromBits(x.SignExponent(), x.Significand());
}
inline HardExtended ToHard(const SoftExtended& x) {
  return HardExtended::FromBits(x.SignExponent(), x.Significand());
}
inline HardExtended Sin(HardExtended x) { return ToHard(Sin(ToSoft(x))); }
inline HardExtended Cos(HardExtended x) { return ToHard(Cos(ToSoft(x))); }
inline HardExtended Atan(HardExtended x) { return ToHard(Atan(ToSoft(x))); }
inline HardExtended Exp(HardExtended x) { return ToHard(Exp(ToSoft(x))); }
inline HardExtended Log(HardExtended x) { return ToHard(Log(ToSoft(x))); }
// The software conversion's result: the C library's is the same number
// (the tests compare them) but depends on the locale.
bool ParseDecimal(const char* text, int length, HardExtended& value);
#endif

#if defined(KAVENT_HARD_EXTENDED) && !defined(KAVENT_SOFT_EXTENDED)
using Extended = HardExtended;
#else
using Extended = SoftExtended;
#endif

// A decimal constant, correctly rounded (NaN for text that is no number).
Extended Decimal(std::string_view text);

// pi rounded to the format.
inline Extended Pi() { return Extended::FromBits(0x4000, 0xC90FDAA22168C235ull); }

}  // namespace numbers
