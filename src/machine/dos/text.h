// Text of the program: code page 437 bytes, converted from UTF-8 literals at
// compile time, and length-prefixed strings with a maximum length.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

// Unicode code point of every CP437 byte, as the 8 x 8 console font shows it.
inline constexpr char32_t kCp437ToUnicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The CP437 byte for a code point; -1 when code page 437 has none.
constexpr int Cp437FromUnicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<int>(code_point);
  for (int byte = 0; byte < 256; ++byte) {
    if (kCp437ToUnicode[byte] == code_point) return byte;
  }
  return -1;
}

// Decodes one UTF-8 sequence starting at text[pos]; advances pos. Malformed
// input yields U+FFFD, which has no CP437 byte. Only the shortest form of a
// code point up to U+10FFFF that is not a surrogate is well-formed: the
// second byte's range depends on the lead (0xE0 needs 0xA0.., 0xED ..0x9F,
// 0xF0 0x90.., 0xF4 ..0x8F), so "\xC0\xAF" is no "/" in disguise.
constexpr char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t code_point = 0;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;  // below: an overlong form
    if (lead == 0xED) second_max = 0x9F;  // above: a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;  // below: an overlong form
    if (lead == 0xF4) second_max = 0x8F;  // above: beyond U+10FFFF
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size()) return 0xFFFD;
    const auto next = static_cast<unsigned char>(text[pos++]);
    const unsigned char min = (i == 0) ? second_min : 0x80;
    const unsigned char max = (i == 0) ? second_max : 0xBF;
    if (next < min || next > max) return 0xFFFD;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return code_point;
}

// A CP437 text made from a UTF-8 literal; N bounds its length.
template <std::size_t N>
struct Cp437Text {
  std::array<char, N> bytes{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes.data(), size}; }
  constexpr operator std::string_view() const { return view(); }
};

// Converts a UTF-8 literal; a character outside code page 437 throws, which
// in a constant expression is a compile error.
template <std::size_t N>
constexpr Cp437Text<N> ConvertToCp437(const char (&utf8)[N]) {
  Cp437Text<N> result;
  const std::string_view text(utf8, N - 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const int byte = Cp437FromUnicode(DecodeUtf8(text, pos));
    if (byte < 0) throw "character not in code page 437";
    result.bytes[result.size++] = static_cast<char>(byte);
  }
  return result;
}

// Converts a UTF-8 literal at compile time; a character outside code page 437
// is a compile error.
template <std::size_t N>
consteval Cp437Text<N> Cp437(const char (&utf8)[N]) {
  return ConvertToCp437(utf8);
}

// Run-time conversions, for text from outside (script files, terminal output).
// Characters without a CP437 byte become '?'.
std::string Cp437FromUtf8(std::string_view utf8);
std::string Utf8FromCp437(std::string_view cp437);
// A CP437 text as a quoted JSON string (UTF-8, escaped), for state dumps.
std::string JsonQuoted(std::string_view cp437);

// A length-prefixed CP437 string with room for Max characters; longer texts
// are cut when stored.
template <std::size_t Max>
class PString {
 public:
  constexpr PString() = default;
  constexpr PString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose

  constexpr void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), Max));
    std::copy_n(text.begin(), length_, chars_.begin());
  }
  constexpr PString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  constexpr std::string_view view() const { return {chars_.data(), length_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  constexpr std::size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  static constexpr std::size_t capacity() { return Max; }

  // 0-based access within the current length.
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr char& operator[](std::size_t i) { return chars_[i]; }

  // Sets the length without touching the characters (cut to Max).
  constexpr void SetLength(std::size_t length) {
    length_ = static_cast<std::uint8_t>(std::min(length, Max));
  }

  friend constexpr bool operator==(const PString& a, const PString& b) {
    return a.view() == b.view();
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, Max> chars_{};
};

using String255 = PString<255>;
using String80 = PString<80>;
using String30 = PString<30>;

}  // namespace machine
