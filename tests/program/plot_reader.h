// Reads the text of a worksheet plot back from its PNG: the plots write in
// the program's own 8 x 8 font, so a glyph on paper is found pixel for pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "golden.h"
#include "machine/graphics/font_tables.h"

namespace plot_reader {

struct Placed {
  int x = 0;
  int y = 0;
  std::string text;  // CP437
};

// Whether the character stands with its top left at (x, y): its set pixels
// in ink, the others not.
inline bool GlyphAt(const golden::Image& image, int x, int y, unsigned char c, std::uint32_t ink) {
  if (x < 0 || y < 0 || x + 8 > image.width || y + 8 > image.height) return false;
  const auto& glyph = machine::font_tables::kDefaultGlyphs[c];
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) {
      const bool set = (glyph[row] & (0x80 >> col)) != 0;
      const std::uint32_t pixel =
          image.rgb[static_cast<std::size_t>(y + row) * static_cast<std::size_t>(image.width) +
                    static_cast<std::size_t>(x + col)];
      if (set != (pixel == ink)) return false;
    }
  }
  return true;
}

// Every place where the text stands.
inline std::vector<Placed> Find(const golden::Image& image, std::string_view cp437,
                                std::uint32_t ink = 0x000000) {
  std::vector<Placed> found;
  for (int y = 0; y + 8 <= image.height; ++y) {
    for (int x = 0; x + 8 * static_cast<int>(cp437.size()) <= image.width; ++x) {
      bool all = true;
      for (std::size_t i = 0; i < cp437.size() && all; ++i) {
        all = GlyphAt(image, x + 8 * static_cast<int>(i), y, static_cast<unsigned char>(cp437[i]),
                      ink);
      }
      if (all) found.push_back({x, y, std::string(cp437)});
    }
  }
  return found;
}

// The characters of the set that follow one another from (x, y) on.
inline std::string ReadFrom(const golden::Image& image, int x, int y, std::string_view set) {
  std::string text;
  for (;; x += 8) {
    bool any = false;
    for (const char c : set) {
      if (GlyphAt(image, x, y, static_cast<unsigned char>(c), 0x000000)) {
        text += c;
        any = true;
        break;
      }
    }
    if (!any) return text;
  }
}

// Every run of the set's characters inside the rectangle, read left to
// right (a run is found once, at its first character).
inline std::vector<Placed> Words(const golden::Image& image, int x1, int y1, int x2, int y2,
                                 std::string_view set) {
  std::vector<Placed> words;
  for (int y = y1; y <= y2 - 7; ++y) {
    for (int x = x1; x <= x2 - 7; ++x) {
      bool continues = false;
      for (const Placed& w : words) {
        continues =
            continues || (w.y == y && x >= w.x && x < w.x + 8 * static_cast<int>(w.text.size()));
      }
      if (continues) continue;
      std::string text = ReadFrom(image, x, y, set);
      if (!text.empty()) words.push_back({x, y, std::move(text)});
    }
  }
  return words;
}

inline golden::Image FromPlot(int width, int height, std::vector<std::uint32_t> rgb) {
  golden::Image image;
  image.width = width;
  image.height = height;
  image.rgb = std::move(rgb);
  return image;
}

}  // namespace plot_reader
