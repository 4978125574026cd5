// The font tables that tools/fontgen generates at build time from the
// installed console font and Hershey fonts. Indexed by CP437 byte.
#pragma once

#include <cstdint>

namespace machine::font_tables {

// 8 x 8 bitmaps, one byte per row from the top, bit 7 the leftmost pixel.
// Byte 0 and characters the console font lacks are blank (or its fallback).
extern const std::uint8_t kDefaultGlyphs[256][8];

// A stroke glyph is a run of points in font units (x to the right, y down,
// origin on the glyph's centre line; the capitals stand on the baseline). A point with x == kPenUp
// lifts the pen before the next point.
inline constexpr std::int8_t kPenUp = -128;

struct StrokePoint {
  std::int8_t x;
  std::int8_t y;
};

struct StrokeGlyph {
  std::uint16_t first;  // index of the first point in the font's points
  std::uint16_t count;  // 0: nothing drawn, only the advance
  std::int8_t left;     // the cell runs from left to right; advance = right - left
  std::int8_t right;
};

struct StrokeFont {
  const StrokeGlyph* glyphs;  // 256 entries
  const StrokePoint* points;
  std::int8_t top;       // highest ink of the letters and digits: the cell's top
  std::int8_t baseline;  // bottom of the capitals
  std::int8_t bottom;    // lowest descender: the cell's bottom
};

// Fonts 1 (Triplex), 2 (Small) and 3 (SansSerif), at index font - 1.
extern const StrokeFont kStrokeFonts[3];

}  // namespace machine::font_tables
