// Names for parameterised tests, so that every test has a readable name that
// is the same in every run (GoogleTest allows only letters, digits and '_').
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "machine/graphics/graphics.h"

namespace test_names {

// A text as a name: letters and digits stay, every other byte becomes a word
// ("2+3*4" gives "2_plus_3_times_4"), bytes without a word their hex code.
inline std::string ParamName(std::string_view text) {
  std::string name;
  const auto word = [&name](std::string_view w) {
    if (!name.empty() && name.back() != '_') name += '_';
    name += w;
    name += '_';
  };
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z')) {
      name += c;
      continue;
    }
    switch (c) {
      case ' ': word(""); break;
      case '+': word("plus"); break;
      case '-': word("minus"); break;
      case '*': word("times"); break;
      case '/': word("over"); break;
      case '^': word("pow"); break;
      case '(': word("lp"); break;
      case ')': word("rp"); break;
      case '.': word("point"); break;
      case ',': word("comma"); break;
      case ':': word("to"); break;
      case '@': word("at"); break;
      default: {
        char hex[4];
        std::snprintf(hex, sizeof hex, "x%02X", byte);
        word(hex);
      }
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  std::string collapsed;
  for (const char c : name) {
    if (c == '_' && !collapsed.empty() && collapsed.back() == '_') continue;
    collapsed += c;
  }
  if (collapsed.empty()) return text.empty() ? "empty" : "blanks";
  return collapsed;
}

inline std::string HardwareName(machine::GraphicsHardware hardware) {
  switch (hardware) {
    case machine::GraphicsHardware::kVga: return "vga";
    case machine::GraphicsHardware::kEga: return "ega";
    case machine::GraphicsHardware::kHercules: return "hercules";
  }
  return "unknown";
}

}  // namespace test_names
