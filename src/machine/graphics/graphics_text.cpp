// Text in the 8 x 8 bitmap font and in the stroked fonts, horizontal and
// vertical.
#include <algorithm>
#include <cstddef>

#include "machine/graphics/font_tables.h"
#include "machine/graphics/graphics.h"
#include "machine/graphics/graphics_state.h"

namespace machine {
namespace gfx {
namespace {

namespace ft = font_tables;

// a / b rounded down and up, for b > 0.
long FloorDiv(long a, long b) {
  long q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}
long CeilDiv(long a, long b) { return -FloorDiv(-a, b); }

// Font units to pixels at a size: x * xn / xd, y * yn / yd. Size 4 is the
// fonts' natural height (capitals 22 pixels); their widths are narrowed so
// that an average character is about 12 pixels wide at that size. The text's
// cell runs from the font's top (the capitals, or the dot of an i) to its
// lowest descender. Points are placed by rounding down and the width is
// rounded up, so ink inside the glyphs' cells stays inside the text's box.
struct StrokeScale {
  long xn, xd, yn, yd;
};

StrokeScale ScaleOf(std::uint16_t font, std::uint16_t size) {
  if (font == kTriplexFont) return {size, 6, size, 4};
  return {3L * size, 16, size, 4};
}

const ft::StrokeFont& StrokeFontOf(std::uint16_t font) { return ft::kStrokeFonts[font - 1]; }

long AdvanceUnits(const ft::StrokeFont& f, std::string_view text) {
  long units = 0;
  for (const char ch : text) {
    const ft::StrokeGlyph& glyph = f.glyphs[static_cast<unsigned char>(ch)];
    units += glyph.right - glyph.left;
  }
  return units;
}

// Maps a point of the horizontal text box (dx along the text, dy down) to the
// screen; vertical text turns the box a quarter counter-clockwise.
struct Placement {
  int x0, y0;
  bool vertical;
  int box_width;  // the text's width along its direction
  int ScreenX(int dx, int dy) const { return vertical ? x0 + dy : x0 + dx; }
  int ScreenY(int dx, int dy) const { return vertical ? y0 + box_width - 1 - dx : y0 + dy; }
};

void DrawBitmapText(const Pen& pen, const Placement& at, std::string_view text, int size) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const std::uint8_t* rows = ft::kDefaultGlyphs[static_cast<unsigned char>(text[k])];
    const int cell_x = static_cast<int>(k) * 8 * size;
    for (int gy = 0; gy < 8; ++gy) {
      const std::uint8_t bits = rows[gy];
      if (bits == 0) continue;
      for (int gx = 0; gx < 8; ++gx) {
        if (!(bits & (0x80 >> gx))) continue;
        const int dx = cell_x + gx * size;
        const int dy = gy * size;
        for (int i = 0; i < size; ++i) {
          for (int j = 0; j < size; ++j)
            Plot(pen, at.ScreenX(dx + i, dy + j), at.ScreenY(dx + i, dy + j));
        }
      }
    }
  }
}

void DrawStrokeText(const Pen& pen, const Placement& at, std::string_view text, std::uint16_t font,
                    std::uint16_t size) {
  const ft::StrokeFont& f = StrokeFontOf(font);
  const StrokeScale s = ScaleOf(font, size);
  long pos = 0;  // the glyph's left edge, in font units from the text's start
  for (const char ch : text) {
    const ft::StrokeGlyph& glyph = f.glyphs[static_cast<unsigned char>(ch)];
    bool pen_down = false;
    int last_x = 0, last_y = 0;
    for (std::uint16_t i = 0; i < glyph.count; ++i) {
      const ft::StrokePoint& p = f.points[glyph.first + i];
      if (p.x == ft::kPenUp) {
        pen_down = false;
        continue;
      }
      const int dx = static_cast<int>(FloorDiv((pos + p.x - glyph.left) * s.xn, s.xd));
      const int dy = static_cast<int>(FloorDiv(static_cast<long>(p.y - f.top) * s.yn, s.yd));
      const int sx = at.ScreenX(dx, dy), sy = at.ScreenY(dx, dy);
      const bool lone =
          !pen_down && (i + 1 == glyph.count || f.points[glyph.first + i + 1].x == ft::kPenUp);
      if (pen_down) {
        ThinLine(pen, last_x, last_y, sx, sy, 0xFFFF);
      } else if (lone) {
        Plot(pen, sx, sy);
      }
      last_x = sx;
      last_y = sy;
      pen_down = true;
    }
    pos += glyph.right - glyph.left;
  }
}

}  // namespace
}  // namespace gfx

using gfx::g;

void SetTextStyle(std::uint16_t font, std::uint16_t direction, std::uint16_t size) {
  g.text.direction = direction == kVertDir ? kVertDir : kHorizDir;
  g.text.char_size = std::clamp<std::uint16_t>(size, 1, 10);
  g.text.font = font;
  const bool linked = font >= kTriplexFont && font <= kSansSerifFont && g.font_registered[font];
  if (font == kDefaultFont || linked) return;
  const std::string file = gfx::FontFile(font);
  if (file.empty()) {
    gfx::SetError(grInvalidFontNum);
  } else {
    g.error_font_file = file;
    gfx::SetError(grFontNotFound);
  }
  gfx::ResetTextFont();
}

void GetTextSettings(TextSettingsType& settings) { settings = g.text; }

std::uint16_t TextWidth(std::string_view cp437_text) {
  const std::uint16_t size = g.text.char_size;
  long width = 0;
  if (g.text.font == kDefaultFont) {
    width = 8L * size * static_cast<long>(cp437_text.size());
  } else {
    const gfx::StrokeScale s = gfx::ScaleOf(g.text.font, size);
    width =
        gfx::CeilDiv(gfx::AdvanceUnits(gfx::StrokeFontOf(g.text.font), cp437_text) * s.xn, s.xd);
  }
  return static_cast<std::uint16_t>(std::min(width, 65535L));
}

std::uint16_t TextHeight(std::string_view /*cp437_text*/) {
  const std::uint16_t size = g.text.char_size;
  if (g.text.font == kDefaultFont) return static_cast<std::uint16_t>(8 * size);
  const auto& f = gfx::StrokeFontOf(g.text.font);
  const gfx::StrokeScale s = gfx::ScaleOf(g.text.font, size);
  return static_cast<std::uint16_t>(
      gfx::FloorDiv(static_cast<long>(f.bottom - f.top) * s.yn, s.yd) + 1);
}

void OutTextXY(std::int16_t x, std::int16_t y, std::string_view cp437_text) {
  if (cp437_text.empty()) return;
  const gfx::Pen pen = gfx::LinePen(false);
  const gfx::Placement at{gfx::AbsX(x), gfx::AbsY(y), g.text.direction == kVertDir,
                          TextWidth(cp437_text)};
  if (g.text.font == kDefaultFont) {
    gfx::DrawBitmapText(pen, at, cp437_text, g.text.char_size);
  } else {
    gfx::DrawStrokeText(pen, at, cp437_text, g.text.font, g.text.char_size);
  }
}

}  // namespace machine
