// Lines reaching far beyond the clip: the kernel starts its walk at the first
// pixel inside, so it is compared pixel for pixel, and row mark for row mark,
// with a plain walk over every pixel of the line that tests the clip at each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics_fixture.h"
#include "machine/graphics/graphics.h"

namespace gfx_test {
namespace {

using namespace machine;

// Draws random and extreme lines with Line and compares the whole frame after each one with
// ModelFrame, a slow model that starts from a Snapshot taken before the call. Endpoints are
// relative to the viewport and come from RandomSegment or a fixed table; the viewport's origin is
// added for the model, which works in screen coordinates, but not for Line. Style and colour have
// to be set and the model built before Line runs. The parameterised test also holds the range of
// rows reported since a mark against the rows the model wrote and changed.
struct Clip {
  int x1, y1, x2, y2;
};

// What one drawing call does to a copy of the frame.
class ModelFrame {
 public:
  // A model stands for one drawing call: toggled_ and the row sets are not reset, so the next call
  // needs a new model. The clip has to lie inside the frame, since Plot checks coordinates against
  // nothing else.
  ModelFrame(std::vector<std::uint8_t> pixels, int width, Clip clip, std::uint8_t ink,
             bool xor_mode)
      : pixels_(std::move(pixels)), width_(width), clip_(clip), ink_(ink), xor_mode_(xor_mode) {}

  // Every pixel of the line from its lower end along the major axis, the
  // clip tested at each.
  void ThinLine(int x1, int y1, int x2, int y2, std::uint16_t pattern) {
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    int k = 0;
    if (dx >= dy) {
      // The ends swap as pairs, so a line and its reverse give the same pixels and the pattern
      // starts at the left end either way.
      if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
      const int step = y2 >= y1 ? 1 : -1;
      // Starting at half of dx rounds to the nearest row. For (0,0)-(10,3) err starts at 5 and
      // falls below zero after x = 1, 5 and 8, so the rows are 0,0,1,1,1,1,2,2,2,3,3.
      int err = dx / 2;
      int y = y1;
      for (int x = x1; x <= x2; ++x, ++k) {
        // k counts clipped pixels too, so the pattern's phase belongs to the line and not to the
        // part that shows. Bit 15 is the first pixel, and k = 16 comes back to it.
        if (pattern & (0x8000 >> (k & 15))) Plot(x, y);
        err -= dy;
        if (err < 0) {
          y += step;
          err += dx;
        }
      }
    } else {
      if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
      const int step = x2 >= x1 ? 1 : -1;
      int err = dy / 2;
      int x = x1;
      for (int y = y1; y <= y2; ++y, ++k) {
        if (pattern & (0x8000 >> (k & 15))) Plot(x, y);
        err -= dx;
        if (err < 0) {
          x += step;
          err += dy;
        }
      }
    }
  }

  void StyledLine(int x1, int y1, int x2, int y2, std::uint16_t pattern, bool thick) {
    if (!thick) {
      ThinLine(x1, y1, x2, y2, pattern);
      return;
    }
    // The same tie rule as in ThinLine: an exact diagonal counts as horizontal and is shifted in
    // y. The shift leaves dx and dy alone, so the three strokes take the same branch and each
    // starts the pattern afresh, which lines their gaps up.
    const bool mostly_horizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
    for (int d = -1; d <= 1; ++d) {
      if (mostly_horizontal) {
        ThinLine(x1, y1 + d, x2, y2 + d, pattern);
      } else {
        ThinLine(x1 + d, y1, x2 + d, y2, pattern);
      }
    }
  }

  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  // The rows a pixel was written in, and those whose pixels changed.
  const std::set<int>& RowsWritten() const { return rows_written_; }
  const std::set<int>& RowsChanged() const { return rows_changed_; }

 private:
  void Plot(int x, int y) {
    if (x < clip_.x1 || x > clip_.x2 || y < clip_.y1 || y > clip_.y2) return;
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(x);
    // XOR toggles a pixel once per call, however many of its lines cross it.
    if (xor_mode_ && !toggled_.insert(i).second) return;
    const std::uint8_t was = pixels_[i];
    pixels_[i] = xor_mode_ ? static_cast<std::uint8_t>(was ^ ink_) : ink_;
    rows_written_.insert(y);
    // Copying ink over a pixel that already has it counts as written but not as changed, so
    // rows_changed_ is a subset of rows_written_.
    if (pixels_[i] != was) rows_changed_.insert(y);
  }

  std::vector<std::uint8_t> pixels_;
  int width_;
  Clip clip_;
  std::uint8_t ink_;
  bool xor_mode_;
  std::set<std::size_t> toggled_;
  std::set<int> rows_written_;
  std::set<int> rows_changed_;
};

// A fixed sequence, the same with every standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : s_(seed) {}
  std::uint32_t Next() {
    s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(s_ >> 33);
  }
  int In(int lo, int hi) {  // lo..hi inclusive
    return lo + static_cast<int>(Next() % static_cast<std::uint32_t>(hi - lo + 1));
  }

 private:
  std::uint64_t s_;
};

// Clamps instead of wrapping, so a far end stays on its own side: 42000 becomes 32767, where a
// plain cast would give -23536.
std::int16_t To16(long long v) {
  return static_cast<std::int16_t>(std::clamp(v, -32768LL, 32767LL));
}

struct Segment {
  std::int16_t x1, y1, x2, y2;
};

// Endpoints in the viewport's own coordinates: anywhere from the 16-bit
// limits to just beside the clip's edges, and lines through the clip whose
// both ends lie far outside.
Segment RandomSegment(Random& r, const Clip& view) {
  const int w = view.x2 - view.x1, h = view.y2 - view.y1;
  // Cases 0 to 3 come up once in six each, and the default, inside the viewport, twice in six.
  // extent is the far edge's own coordinate, 0 for a view one pixel wide.
  auto coordinate = [&](int extent) -> std::int16_t {
    switch (r.In(0, 5)) {
      case 0: return To16(r.In(-32768, 32767));
      case 1: return To16(r.In(0, 1) ? r.In(-32768, -32700) : r.In(32700, 32767));
      case 2: return To16(r.In(-3, 3) + (r.In(0, 1) ? 0 : extent));  // beside an edge
      case 3: return To16(r.In(-2000, extent + 2000));
      default: return To16(r.In(0, extent));
    }
  };
  if (r.In(0, 2) == 0) {
    // Through a point inside, reaching out both ways.
    const int px = r.In(0, w), py = r.In(0, h);
    // Up to 60 steps of up to 700 reach 42000 away, so To16 may clamp an end; the line then has
    // another slope and can miss the chosen point.
    const int ddx = r.In(-700, 700), ddy = r.In(-700, 700);
    const int t1 = r.In(0, 60), t2 = r.In(0, 60);
    return {To16(px - 1LL * ddx * t1), To16(py - 1LL * ddy * t1), To16(px + 1LL * ddx * t2),
            To16(py + 1LL * ddy * t2)};
  }
  if (r.In(0, 9) == 0) {
    const std::int16_t x = coordinate(w), y = coordinate(h);
    return {x, y, x, y};
  }
  return {coordinate(w), coordinate(h), coordinate(w), coordinate(h)};
}

// name seeds the random lines and becomes the test's suffix, so it has to be unique and made of
// letters, digits or underscores; renaming a style also changes the lines it draws.
struct Style {
  std::string name;
  bool patterned;
  bool thick;
  bool xor_mode;
  GraphicsHardware hardware = GraphicsHardware::kVga;
};

void PrintTo(const Style& s, std::ostream* out) { *out << s.name; }

class ClippedLines : public GraphicsTest, public ::testing::WithParamInterface<Style> {};

TEST_P(ClippedLines, DrawTheSamePixelsAsAWalkOverEveryPixel) {
  const Style& style = GetParam();
  Start(style.hardware);
  const int mx = GetMaxX(), my = GetMaxY();
  struct View {
    Clip rect;
    bool clip;
  };
  const View views[] = {
      {{0, 0, mx, my}, true},
      {{0, 40, mx, my - 25}, true},  // the chain's plot area
      {{100, 50, 300, 200}, true},
      {{100, 50, 300, 200}, false},  // offset, but the whole screen draws
      {{mx - 20, my - 10, mx, my}, true},
      {{37, 210, 37, 210}, true},  // one pixel
      {{5, 100, 6, my - 20}, true},
      {{0, 300, mx, 301}, true},
  };
  std::uint64_t seed = 1469598103934665603ull;
  for (const char ch : style.name)
    seed = (seed ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  Random r(seed);
  // 0x8000 and 0x0001 light just the first or last pixel of each sixteen, and 0x0000 lights none,
  // so no row may be reported for it.
  const std::uint16_t fixed_patterns[] = {0xF878, 0x8000, 0x0001, 0xCCCC, 0x0000};
  Noise();
  for (const View& v : views) {
    SetViewPort(static_cast<std::int16_t>(v.rect.x1), static_cast<std::int16_t>(v.rect.y1),
                static_cast<std::int16_t>(v.rect.x2), static_cast<std::int16_t>(v.rect.y2), v.clip);
    ASSERT_EQ(GraphResult(), grOk);
    // Without clipping the viewport still moves the origin, but pixels are cut only at the
    // screen's edges.
    const Clip clip = v.clip ? v.rect : Clip{0, 0, mx, my};
    for (int n = 0; n < 250; ++n) {
      const Segment s = RandomSegment(r, v.rect);
      std::uint16_t pattern = 0xFFFF;
      if (style.patterned) {
        pattern = r.In(0, 1) ? fixed_patterns[r.In(0, 4)] : static_cast<std::uint16_t>(r.Next());
        SetLineStyle(kUserBitLn, pattern, style.thick ? kThickWidth : kNormWidth);
      } else {
        SetLineStyle(kSolidLn, 0, style.thick ? kThickWidth : kNormWidth);
      }
      SetWriteMode(style.xor_mode ? kXorPut : kCopyPut);
      const auto colour = static_cast<std::uint16_t>(r.In(1, static_cast<int>(GetMaxColor())));
      SetColor(colour);

      ModelFrame model(Snapshot(), W(), clip,
                       static_cast<std::uint8_t>(GetMaxColor() == 1 ? 1 : colour), style.xor_mode);
      model.StyledLine(v.rect.x1 + s.x1, v.rect.y1 + s.y1, v.rect.x1 + s.x2, v.rect.y1 + s.y2,
                       pattern, style.thick);
      const std::uint32_t mark = RowWriteMark();
      Line(s.x1, s.y1, s.x2, s.y2);

      std::ostringstream what;
      what << "line (" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ") in viewport "
           << v.rect.x1 << "," << v.rect.y1 << "," << v.rect.x2 << "," << v.rect.y2
           << (v.clip ? " clipped" : " unclipped") << ", pattern 0x" << std::hex << pattern
           << std::dec << ", line " << n;
      const std::vector<std::uint8_t> drawn = Snapshot();
      if (drawn != model.Pixels()) {
        const auto [got, want] = std::mismatch(drawn.begin(), drawn.end(), model.Pixels().begin());
        // FAIL returns from the test at the first line that differs. The offset is turned back
        // into a column by % W() and a row by / W().
        const auto at = got - drawn.begin();
        FAIL() << what.str() << ": first differing pixel (" << at % W() << "," << at / W()
               << ") is " << int{*got} << ", the walk gives " << int{*want};
      }
      // The reported range may lie anywhere between the changed rows and the written ones. If a
      // line writes rows 10 to 20 and alters only 12 to 18, first may be 10 to 12 and last 18 to
      // 20.
      int first = -1, last = -1;
      const bool any = RowsWrittenSince(mark, first, last);
      if (!model.RowsChanged().empty()) {
        ASSERT_TRUE(any) << what.str();
        EXPECT_LE(first, *model.RowsChanged().begin()) << what.str();
        EXPECT_GE(last, *model.RowsChanged().rbegin()) << what.str();
      }
      if (any) {
        // No row is reported that the line did not write in.
        ASSERT_FALSE(model.RowsWritten().empty()) << what.str();
        EXPECT_GE(first, *model.RowsWritten().begin()) << what.str();
        EXPECT_LE(last, *model.RowsWritten().rbegin()) << what.str();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, ClippedLines,
                         ::testing::Values(Style{"SolidThinCopy", false, false, false},
                                           Style{"SolidThinXor", false, false, true},
                                           Style{"SolidThickCopy", false, true, false},
                                           Style{"SolidThickXor", false, true, true},
                                           Style{"PatternedThinCopy", true, false, false},
                                           Style{"PatternedThinXor", true, false, true},
                                           Style{"PatternedThickCopy", true, true, false},
                                           Style{"PatternedThickXor", true, true, true},
                                           Style{"HerculesPatternedThickXor", true, true, true,
                                                 GraphicsHardware::kHercules}),
                         [](const ::testing::TestParamInfo<Style>& info) {
                           return info.param.name;
                         });

// The extremes the walk's arithmetic must hold: ends at the 16-bit limits
// with the viewport's offset added, differences near 2^16, lines exactly on
// the diagonals, and lines entering the clip at its corners.
TEST_F(GraphicsTest, ClippedLinesAtTheCoordinateLimits) {
  const int mx = GetMaxX(), my = GetMaxY();
  // (-32768,-32768) to itself is a single point off the screen in each view, so nothing may be
  // drawn; (-5000,479)-(5000,-9521) has dx = dy = 10000 and follows an exact diagonal upwards.
  const Segment cases[] = {
      {-32768, -32768, 32767, 32767},   {32767, -32768, -32768, 32767},
      {-32768, 100, 32767, 101},        {100, -32768, 101, 32767},
      {-32768, 32767, 32767, -32767},   {-32768, 0, 32767, 200},
      {-32768, -32768, -32768, -32768}, {-1, -1, 1, 1},
      {-5000, 479, 5000, -9521},        {-32768, -32767, 32767, 32766},
      {0, -32768, 639, 32767},          {639, -32768, 0, 32767},
  };
  const Clip views[] = {{0, 0, mx, my}, {0, 40, mx, my - 25}, {200, 100, 201, 101}};
  // 0x8001 lights pixels 0, 15, 16, 31 and so on, so a start that is off by one in the pattern's
  // phase shows up.
  const std::uint16_t patterns[] = {0xFFFF, 0x8001, 0xF878};
  for (const Clip& view : views) {
    for (const std::uint16_t pattern : patterns) {
      for (const Segment& s : cases) {
        SetViewPort(0, 0, static_cast<std::int16_t>(mx), static_cast<std::int16_t>(my), true);
        Noise();
        SetViewPort(static_cast<std::int16_t>(view.x1), static_cast<std::int16_t>(view.y1),
                    static_cast<std::int16_t>(view.x2), static_cast<std::int16_t>(view.y2), true);
        SetLineStyle(kUserBitLn, pattern, kNormWidth);
        SetColor(9);
        ModelFrame model(Snapshot(), W(), view, 9, false);
        model.ThinLine(view.x1 + s.x1, view.y1 + s.y1, view.x1 + s.x2, view.y1 + s.y2, pattern);
        Line(s.x1, s.y1, s.x2, s.y2);
        // EXPECT_TRUE on the comparison keeps a failure from printing both frames, and the
        // remaining cases still run.
        EXPECT_TRUE(Snapshot() == model.Pixels())
            << "line (" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ") in " << view.x1
            << "," << view.y1 << "," << view.x2 << "," << view.y2 << ", pattern 0x" << std::hex
            << pattern;
      }
    }
  }
}

}  // namespace
}  // namespace gfx_test
