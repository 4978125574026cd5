// Lines, rectangles, polylines, circles, bars and flood fill.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "machine/graphics/graphics.h"
#include "machine/graphics/graphics_state.h"

namespace machine {
namespace gfx {

namespace {

// The twelve fill patterns, 8 x 8, one byte per row, bit 7 leftmost. A set
// bit takes the fill colour, a clear bit colour 0. Rows and columns are
// counted from the screen's corner, so neighbouring bars join seamlessly.
constexpr std::uint8_t kFillPatterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slashes
    {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1, 0x83},  // heavy slashes
    {0xE0, 0x70, 0x38, 0x1C, 0x0E, 0x07, 0x83, 0xC1},  // heavy backslashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // light backslashes
    {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},  // brick hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleaving
    {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
};

std::uint8_t* Row(int y) {
  return g.frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width);
}

std::size_t Index(int x, int y) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) +
         static_cast<std::size_t>(x);
}

// Writes the pattern row's colours into [x1, x2] of row y.
void FillSpan(int y, int x1, int x2, std::uint8_t bits, std::uint8_t ink) {
  std::uint8_t* row = Row(y);
  if (bits == 0xFF || bits == 0x00) {
    std::fill(row + x1, row + x2 + 1, bits != 0 ? ink : std::uint8_t{0});
    return;
  }
  std::uint8_t colours[8];
  for (int b = 0; b < 8; ++b) colours[b] = (bits & (0x80 >> b)) ? ink : 0;
  for (int x = x1; x <= x2; ++x) row[x] = colours[x & 7];
}

std::uint8_t PatternBits(int y) { return kFillPatterns[g.fill.pattern][y & 7]; }

std::int16_t Clamp16(int v) {
  return static_cast<std::int16_t>(std::clamp(v, int{std::numeric_limits<std::int16_t>::min()},
                                              int{std::numeric_limits<std::int16_t>::max()}));
}

// A Bresenham line along the major axis a, from a1 over da >= db >= 0 steps,
// the minor axis b moving by step (+1 or -1) whenever the error term drops
// below 0; the style pattern is indexed by the step from the line's start.
// Only the steps inside [a_lo, a_hi] x [b_lo, b_hi] are walked: the state at
// the first of them is computed, since a curve far off the screen would
// otherwise walk tens of thousands of pixels per segment.
template <typename PlotAt>
void WalkClipped(int a1, int b1, int da, int db, int step, int a_lo, int a_hi, int b_lo, int b_hi,
                 std::uint16_t pattern, PlotAt plot_at) {
  // The error term starts at da / 2 and stays in [0, da), so after i steps
  // the minor axis has moved ceil((i * db - e0) / da) times (0 while that is
  // not positive). Products reach 2^32: 64 bits.
  using Wide = long long;
  constexpr Wide kNever = std::numeric_limits<Wide>::max();
  const Wide e0 = da / 2;
  auto moves_after = [&](Wide i) -> Wide {
    const Wide t = i * db - e0;
    return t <= 0 ? 0 : (t + da - 1) / da;
  };
  // The first step after which the minor axis has moved m times.
  auto first_step_with = [&](Wide m) -> Wide {
    if (m <= 0) return 0;
    if (db == 0) return kNever;
    return ((m - 1) * da + e0) / db + 1;
  };
  const Wide enter = step > 0 ? Wide{b_lo} - b1 : Wide{b1} - b_hi;
  const Wide leave = step > 0 ? Wide{b_hi} - b1 + 1 : Wide{b1} - b_lo + 1;
  const Wide from = std::max({Wide{0}, Wide{a_lo} - a1, first_step_with(enter)});
  const Wide last_inside = first_step_with(leave);
  const Wide to =
      std::min({Wide{da}, Wide{a_hi} - a1, last_inside == kNever ? kNever : last_inside - 1});
  if (from > to) return;
  const Wide m = moves_after(from);
  int err = static_cast<int>(e0 - from * db + m * da);
  int b = b1 + step * static_cast<int>(m);
  int k = static_cast<int>(from & 15);
  const int a_end = a1 + static_cast<int>(to);
  for (int a = a1 + static_cast<int>(from); a <= a_end; ++a, k = (k + 1) & 15) {
    if (pattern & (0x8000 >> k)) plot_at(a, b);
    err -= db;
    if (err < 0) {
      b += step;
      err += da;
    }
  }
}

}  // namespace

void ThinLine(const Pen& pen, int x1, int y1, int x2, int y2, std::uint16_t pattern) {
  const ClipRect& c = pen.clip;
  if (c.x1 > c.x2 || c.y1 > c.y2) return;
  if (pattern == 0xFFFF && (x1 == x2 || y1 == y2)) {
    // Straight solid lines: cut the run at the clip, then write it.
    if (x1 == x2) {
      if (x1 < c.x1 || x1 > c.x2) return;
      const int top = std::max(std::min(y1, y2), c.y1);
      const int bottom = std::min(std::max(y1, y2), c.y2);
      if (top > bottom) return;
      std::size_t i = Index(x1, top);
      const auto stride = static_cast<std::size_t>(g.width);
      // A line over its own colour (a bar or marker drawn where it stands)
      // changes nothing, and its rows need no second look.
      std::uint8_t changed = 0;
      if (pen.xor_mode) {
        for (int y = top; y <= bottom; ++y, i += stride) {
          if (g.stamps[i] != pen.stamp) {
            g.stamps[i] = pen.stamp;
            g.frame[i] ^= pen.ink;
            changed = pen.ink;
          }
        }
      } else {
        std::uint8_t* p = g.frame.data() + i;
        for (int y = top; y <= bottom; ++y, p += stride) {
          changed |= static_cast<std::uint8_t>(*p ^ pen.ink);
          *p = pen.ink;
        }
      }
      if (changed != 0) MarkRowsWritten(top, bottom);
    } else {
      if (y1 < c.y1 || y1 > c.y2) return;
      const int left = std::max(std::min(x1, x2), c.x1);
      const int right = std::min(std::max(x1, x2), c.x2);
      if (left > right) return;
      if (pen.xor_mode) {
        const std::size_t from = Index(left, y1);
        for (std::size_t i = from; i <= from + static_cast<std::size_t>(right - left); ++i) {
          if (g.stamps[i] != pen.stamp) {
            g.stamps[i] = pen.stamp;
            g.frame[i] ^= pen.ink;
          }
        }
      } else {
        std::uint8_t* row = Row(y1);
        std::fill(row + left, row + right + 1, pen.ink);
      }
      MarkRowsWritten(y1, y1);
    }
    g.frame_changed = true;
    return;
  }
  // Bresenham along the major axis, always from the lower end of that axis,
  // so a line and its reverse cover the same pixels.
  const int dx = std::abs(x2 - x1);
  const int dy = std::abs(y2 - y1);
  if (dx >= dy) {
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    WalkClipped(x1, y1, dx, dy, y2 >= y1 ? 1 : -1, c.x1, c.x2, c.y1, c.y2, pattern,
                [&](int x, int y) { Plot(pen, x, y); });
  } else {
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    WalkClipped(y1, x1, dy, dx, x2 >= x1 ? 1 : -1, c.y1, c.y2, c.x1, c.x2, pattern,
                [&](int y, int x) { Plot(pen, x, y); });
  }
}

void StyledLine(const Pen& pen, int x1, int y1, int x2, int y2) {
  if (g.line.thickness != kThickWidth) {
    ThinLine(pen, x1, y1, x2, y2, g.line_pattern);
    return;
  }
  // Thick: three parallel lines beside each other across the major axis.
  const bool mostly_horizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
  for (int d = -1; d <= 1; ++d) {
    if (mostly_horizontal) {
      ThinLine(pen, x1, y1 + d, x2, y2 + d, g.line_pattern);
    } else {
      ThinLine(pen, x1 + d, y1, x2 + d, y2, g.line_pattern);
    }
  }
}

void FillRect(const ClipRect& clip, int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const ClipRect r = Intersect(clip, {x1, y1, x2, y2});
  if (r.x1 > r.x2 || r.y1 > r.y2) return;
  const std::uint8_t ink = Ink(g.fill.color);
  for (int y = r.y1; y <= r.y2; ++y) FillSpan(y, r.x1, r.x2, PatternBits(y), ink);
  MarkRowsWritten(r.y1, r.y2);
}

}  // namespace gfx

using gfx::g;

void MoveTo(std::int16_t x, std::int16_t y) {
  g.cp_x = x;
  g.cp_y = y;
}

std::int16_t GetX() { return g.cp_x; }
std::int16_t GetY() { return g.cp_y; }

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  const gfx::Pen pen = gfx::LinePen(true);
  gfx::StyledLine(pen, gfx::AbsX(x1), gfx::AbsY(y1), gfx::AbsX(x2), gfx::AbsY(y2));
}

void LineTo(std::int16_t x, std::int16_t y) {
  Line(g.cp_x, g.cp_y, x, y);
  g.cp_x = x;
  g.cp_y = y;
}

void LineRel(std::int16_t dx, std::int16_t dy) {
  LineTo(gfx::Clamp16(g.cp_x + dx), gfx::Clamp16(g.cp_y + dy));
}

void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  const gfx::Pen pen = gfx::LinePen(true);
  const int ax1 = gfx::AbsX(x1), ay1 = gfx::AbsY(y1), ax2 = gfx::AbsX(x2), ay2 = gfx::AbsY(y2);
  gfx::StyledLine(pen, ax1, ay1, ax2, ay1);
  gfx::StyledLine(pen, ax2, ay1, ax2, ay2);
  gfx::StyledLine(pen, ax2, ay2, ax1, ay2);
  gfx::StyledLine(pen, ax1, ay2, ax1, ay1);
}

void DrawPoly(std::uint16_t count, const PointType* points) {
  if (count == 0 || points == nullptr) return;
  const gfx::Pen pen = gfx::LinePen(true);
  if (count == 1) {
    gfx::StyledLine(pen, gfx::AbsX(points[0].x), gfx::AbsY(points[0].y), gfx::AbsX(points[0].x),
                    gfx::AbsY(points[0].y));
    return;
  }
  for (std::uint16_t i = 1; i < count; ++i) {
    gfx::StyledLine(pen, gfx::AbsX(points[i - 1].x), gfx::AbsY(points[i - 1].y),
                    gfx::AbsX(points[i].x), gfx::AbsY(points[i].y));
  }
}

void Circle(std::int16_t x, std::int16_t y, std::uint16_t radius) {
  const gfx::Pen pen = gfx::LinePen(false);
  const int cx = gfx::AbsX(x);
  const int cy = gfx::AbsY(y);
  std::uint16_t x_aspect = 10000, y_aspect = 10000;
  GetAspectRatio(x_aspect, y_aspect);
  // The aspect ratio keeps the circle round on a screen whose pixels are not
  // square: the vertical radius is radius * x_aspect / y_aspect, rounded.
  const long long rx = radius;
  const long long ry = (rx * x_aspect * 2 + y_aspect) / (2LL * y_aspect);
  auto plot4 = [&](long long px, long long py) {
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    gfx::Plot(pen, cx + ix, cy + iy);
    gfx::Plot(pen, cx - ix, cy + iy);
    gfx::Plot(pen, cx + ix, cy - iy);
    gfx::Plot(pen, cx - ix, cy - iy);
  };
  if (rx == ry) {
    // Midpoint circle: d tracks x^2 + y^2 - r^2 at the midpoint between the
    // two candidate pixels of the next column.
    long long px = 0, py = rx, d = 1 - rx;
    while (px <= py) {
      plot4(px, py);
      plot4(py, px);
      if (d < 0) {
        d += 2 * px + 3;
      } else {
        d += 2 * (px - py) + 5;
        --py;
      }
      ++px;
    }
    return;
  }
  if (ry == 0) {
    for (long long px = 0; px <= rx; ++px) plot4(px, 0);
    return;
  }
  // Midpoint ellipse, decision values scaled by 4 to stay in integers:
  // f(x, y) = ry^2 x^2 + rx^2 y^2 - rx^2 ry^2, tested at the midpoint between
  // the two candidate pixels of the next step.
  const long long a2 = rx * rx, b2 = ry * ry;
  long long px = 0, py = ry;
  long long d = 4 * b2 - 4 * a2 * ry + a2;  // 4 f(1, ry - 1/2)
  while (b2 * px < a2 * py) {               // region 1: the curve is flatter than 45 degrees
    plot4(px, py);
    ++px;
    if (d < 0) {
      d += 4 * (2 * b2 * px + b2);
    } else {
      --py;
      d += 4 * (2 * b2 * px - 2 * a2 * py + b2);
    }
  }
  d = b2 * (2 * px + 1) * (2 * px + 1) + 4 * a2 * (py - 1) * (py - 1) -
      4 * a2 * b2;   // 4 f(x + 1/2, y - 1)
  while (py >= 0) {  // region 2: steeper than 45 degrees
    plot4(px, py);
    --py;
    if (d > 0) {
      d += 4 * (a2 - 2 * a2 * py);
    } else {
      ++px;
      d += 4 * (2 * b2 * px - 2 * a2 * py + a2);
    }
  }
}

void Bar(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  gfx::FillRect(gfx::ActiveClip(), gfx::AbsX(x1), gfx::AbsY(y1), gfx::AbsX(x2), gfx::AbsY(y2));
}

void Bar3D(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t depth,
           bool top) {
  int ax1 = gfx::AbsX(x1), ay1 = gfx::AbsY(y1), ax2 = gfx::AbsX(x2), ay2 = gfx::AbsY(y2);
  if (ax1 > ax2) std::swap(ax1, ax2);
  if (ay1 > ay2) std::swap(ay1, ay2);
  gfx::FillRect(gfx::ActiveClip(), ax1, ay1, ax2, ay2);
  const gfx::Pen pen = gfx::LinePen(true);
  gfx::StyledLine(pen, ax1, ay1, ax2, ay1);
  gfx::StyledLine(pen, ax2, ay1, ax2, ay2);
  gfx::StyledLine(pen, ax2, ay2, ax1, ay2);
  gfx::StyledLine(pen, ax1, ay2, ax1, ay1);
  const int d = depth;
  gfx::StyledLine(pen, ax2, ay1, ax2 + d, ay1 - d);
  gfx::StyledLine(pen, ax2 + d, ay1 - d, ax2 + d, ay2 - d);
  gfx::StyledLine(pen, ax2 + d, ay2 - d, ax2, ay2);
  if (top) {
    gfx::StyledLine(pen, ax1, ay1, ax1 + d, ay1 - d);
    gfx::StyledLine(pen, ax1 + d, ay1 - d, ax2 + d, ay1 - d);
  }
}

// Scan-line fill of the 4-connected region around the seed that is bounded by
// the border colour (and the clip). Visited pixels are stamped, so the fill
// ends whatever colours the pattern writes.
void FloodFill(std::int16_t x, std::int16_t y, std::uint16_t border) {
  const gfx::ClipRect c = gfx::ActiveClip();
  const int sx = gfx::AbsX(x);
  const int sy = gfx::AbsY(y);
  if (sx < c.x1 || sx > c.x2 || sy < c.y1 || sy > c.y2) return;
  const std::uint8_t wall = gfx::Ink(border);
  const std::uint8_t ink = gfx::Ink(g.fill.color);
  if (g.frame[gfx::Index(sx, sy)] == wall) return;
  const std::uint32_t stamp = gfx::NewStamp();
  auto open = [&](int px, int py) {
    const std::size_t i = gfx::Index(px, py);
    return g.stamps[i] != stamp && g.frame[i] != wall;
  };
  std::vector<std::pair<int, int>> seeds;
  seeds.emplace_back(sx, sy);
  while (!seeds.empty()) {
    const auto [px, py] = seeds.back();
    seeds.pop_back();
    if (!open(px, py)) continue;
    int left = px, right = px;
    while (left > c.x1 && open(left - 1, py)) --left;
    while (right < c.x2 && open(right + 1, py)) ++right;
    const std::uint8_t bits = gfx::PatternBits(py);
    std::uint8_t* row = gfx::Row(py);
    for (int i = left; i <= right; ++i) {
      g.stamps[gfx::Index(i, py)] = stamp;
      row[i] = (bits & (0x80 >> (i & 7))) ? ink : 0;
    }
    gfx::MarkRowsWritten(py, py);
    for (const int ny : {py - 1, py + 1}) {
      if (ny < c.y1 || ny > c.y2) continue;
      bool in_run = false;
      for (int i = left; i <= right; ++i) {
        const bool o = open(i, ny);
        if (o && !in_run) seeds.emplace_back(i, ny);
        in_run = o;
      }
    }
  }
  g.frame_changed = true;
}

}  // namespace machine
