#include "machine/dos/text.h"

#include <cstdio>

namespace machine {

// ASCII (below 0x80) is the same in both directions, so control characters
// such as line ends pass through; the rest goes through the code page table.
std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    const char32_t code_point = DecodeUtf8(utf8, pos);
    if (code_point == 0xFFFD && utf8.substr(start, 3) != "\xEF\xBF\xBD") {
      // A malformed byte: one '?' for it, and the bytes after it are read
      // again, so a broken sequence never swallows a good character.
      out.push_back('?');
      pos = start + 1;
      continue;
    }
    if (code_point < 0x80) {
      out.push_back(static_cast<char>(code_point));
      continue;
    }
    const int byte = Cp437FromUnicode(code_point);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

std::string Utf8FromCp437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    const char32_t cp = byte < 0x80 ? byte : kCp437ToUnicode[byte];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string JsonQuoted(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : Utf8FromCp437(cp437)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace machine
