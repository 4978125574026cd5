// Lines, XOR drawing, rectangles, polylines, viewports, bars, flood fill and
// circles, checked pixel by pixel.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "machine/graphics_fixture.h"

namespace gfx_test {
namespace {

using namespace machine;

// Draws shapes with the graphics calls and compares the pixels that end up lit with sets or frames
// worked out separately. Lit() gives the lit pixels to set against Rect, an inclusive block that
// is empty if its corners are reversed; Snapshot() gives whole frames for comparing before and
// after. Px takes screen coordinates, while the drawing calls and GetPixel are relative to the
// viewport. Tests that draw several shapes blank the screen between them with ClearViewPort, or
// with SetGraphMode when settings must go back to their defaults too.
std::set<Point> Rect(int x1, int y1, int x2, int y2) {
  std::set<Point> s;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) s.insert({x, y});
  }
  return s;
}

TEST_F(GraphicsTest, LinesIncludeBothEndsAndOnePixelPerStep) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {{10, 10, 30, 10}, {30, 10, 10, 10}, {5, 5, 5, 25}, {0, 0, 10, 3},
                        {10, 3, 0, 0},    {0, 20, 7, 0},    {3, 3, 3, 3},  {100, 100, 60, 140}};
  for (const Case& c : cases) {
    ClearViewPort();
    SetColor(9);
    Line(c.x1, c.y1, c.x2, c.y2);
    const std::set<Point> lit = Lit();
    const int dx = std::abs(c.x2 - c.x1), dy = std::abs(c.y2 - c.y1);
    // One pixel per step of the longer axis plus the start: (0,0)-(10,3) lights 11, and the single
    // point (3,3) lights 1.
    EXPECT_EQ(lit.size(), static_cast<std::size_t>(std::max(dx, dy) + 1));
    EXPECT_TRUE(lit.count({c.x1, c.y1}) && lit.count({c.x2, c.y2}));
    EXPECT_EQ(Px(c.x1, c.y1), 9);
    // Every pixel lies within half a pixel of the ideal line, across its
    // minor axis.
    for (const auto& [x, y] : lit) {
      // t is the fraction of the way along the major axis. The single point has dx = dy = 0, hence
      // the test of dx before dividing; the other branch needs none, as dy > dx there.
      const double t =
          dx >= dy ? (dx ? double(x - c.x1) / (c.x2 - c.x1) : 0) : double(y - c.y1) / (c.y2 - c.y1);
      const double ideal = dx >= dy ? c.y1 + t * (c.y2 - c.y1) : c.x1 + t * (c.x2 - c.x1);
      // 1e-9 lets exact halves through after rounding: at x = 5 on (0,0)-(10,3) the ideal row is
      // 1.5, and rows 1 and 2 are both accepted.
      EXPECT_LE(std::abs((dx >= dy ? y : x) - ideal), 0.5 + 1e-9) << x << "," << y;
    }
  }
  // A line and its reverse cover the same pixels.
  ClearViewPort();
  Line(3, 4, 50, 21);
  const auto forward = Lit();
  ClearViewPort();
  Line(50, 21, 3, 4);
  EXPECT_EQ(Lit(), forward);
}

TEST_F(GraphicsTest, ThickLinesAreThreeParallelLinesAcrossTheMajorAxis) {
  SetLineStyle(kSolidLn, 0, kThickWidth);
  Line(10, 20, 40, 20);
  EXPECT_EQ(Lit(), Rect(10, 19, 40, 21));
  ClearViewPort();
  Line(50, 10, 50, 30);
  EXPECT_EQ(Lit(), Rect(49, 10, 51, 30));
  // Steep: offsets in x, each row holds three pixels side by side.
  ClearViewPort();
  Line(100, 100, 105, 120);
  const auto lit = Lit();
  EXPECT_EQ(lit.size(), 3u * 21u);
  for (int y = 100; y <= 120; ++y) {
    int n = 0;
    for (int x = 95; x <= 110; ++x) n += lit.count({x, y});
    EXPECT_EQ(n, 3) << y;
  }
}

TEST_F(GraphicsTest, LineStylesLeaveGaps) {
  SetLineStyle(1, 0, kNormWidth);  // dotted: 1100 1100 ...
  Line(0, 0, 15, 0);
  // Bit 1 of x is clear for 0, 1, 4, 5 and so on, the lit pairs. The pattern argument of 0 must
  // not count for a built-in style, or the line would be blank.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Px(x, 0) != 0, (x & 2) == 0) << x;
  SetLineStyle(4, 0x8000, kNormWidth);  // user pattern: one pixel in sixteen
  Line(0, 5, 40, 5);
  for (int x = 0; x <= 40; ++x) EXPECT_EQ(Px(x, 5) != 0, x % 16 == 0) << x;
  LineSettingsType l;
  GetLineSettings(l);
  EXPECT_EQ(l.line_style, 4);
  EXPECT_EQ(l.pattern, 0x8000);
}

// XOR drawing toggles each pixel of one call exactly once, however its lines
// overlap, and a second drawing restores the screen.
TEST_F(GraphicsTest, XorDrawingTogglesEveryPixelOnceAndTwiceRestores) {
  // The two diagonals cross at (320,280) and the last point repeats the first, so pixels are
  // shared at the crossing and at each corner.
  const PointType zigzag[] = {{300, 300}, {340, 260}, {300, 260}, {340, 300}, {300, 300}};
  // The second segment runs straight back over the first, so toggling per segment would erase it
  // again.
  const PointType spike[] = {{50, 400}, {90, 400}, {50, 400}, {50, 440}};
  struct Case {
    const char* name;
    std::uint16_t thickness;
    std::function<void()> draw;
  };
  const Case cases[] = {
      {"thick line", kThickWidth, [] { Line(20, 30, 200, 60); }},
      {"thick vertical", kThickWidth, [] { Line(20, 100, 20, 200); }},
      {"rectangle", kNormWidth, [] { Rectangle(100, 100, 180, 150); }},
      {"thick rectangle", kThickWidth, [] { Rectangle(400, 100, 480, 150); }},
      {"flat rectangle", kNormWidth, [] { Rectangle(10, 10, 60, 10); }},
      {"closed polyline", kNormWidth, [&] { DrawPoly(5, zigzag); }},
      {"polyline over itself", kThickWidth, [&] { DrawPoly(4, spike); }},
      {"line to", kThickWidth,
       [] {
         MoveTo(500, 400);
         LineTo(600, 450);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shape's pixels, from a copy-mode drawing on a blank screen.
    SetGraphMode(kVgaHiMode);
    // SetGraphMode also has to bring back copy mode, since the previous case left XOR on.
    SetLineStyle(kSolidLn, 0, c.thickness);
    c.draw();
    const std::set<Point> shape = Lit();
    ASSERT_FALSE(shape.empty());

    SetGraphMode(kVgaHiMode);
    Noise();
    const auto before = Snapshot();
    SetLineStyle(kSolidLn, 0, c.thickness);
    SetWriteMode(kXorPut);
    SetColor(5);
    c.draw();
    auto want = before;
    // shape is a set, so each pixel is flipped once in the expected frame however many strokes
    // cover it.
    for (const auto& [x, y] : shape) want[static_cast<std::size_t>(y * W() + x)] ^= 5;
    const auto after = Snapshot();
    const auto diff = std::mismatch(after.begin(), after.end(), want.begin());
    ASSERT_TRUE(diff.first == after.end())
        << "first wrong pixel " << (diff.first - after.begin()) % W() << ","
        << (diff.first - after.begin()) / W();
    c.draw();
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(GraphicsTest, RectangleIsAnOutlineWithInclusiveCorners) {
  SetColor(4);
  Rectangle(30, 40, 10, 20);  // corners in either order
  std::set<Point> outline;
  // The corners go in twice and the set merges them. Comparing for equality also proves that the
  // interior stays dark.
  for (int x = 10; x <= 30; ++x) outline.insert({x, 20}), outline.insert({x, 40});
  for (int y = 20; y <= 40; ++y) outline.insert({10, y}), outline.insert({30, y});
  EXPECT_EQ(Lit(), outline);
}

TEST_F(GraphicsTest, ViewPortMovesTheOriginAndClips) {
  SetColor(7);
  SetViewPort(100, 50, 199, 149, true);
  Line(-20, 10, 150, 10);  // cut at both sides
  PutPixel(0, 0, 3);
  // On the screen the line runs from x = 80 to 250 and is cut to 100..199, which is 100 pixels;
  // the pixel at the origin makes 101.
  EXPECT_EQ(Lit().size(), 101u);
  EXPECT_EQ(Px(100, 60), 7);
  EXPECT_EQ(Px(199, 60), 7);
  EXPECT_EQ(Px(100, 50), 3);
  EXPECT_EQ(GetPixel(0, 0), 3);
  EXPECT_EQ(GetPixel(-100, -50), Px(0, 0));

  // Without clipping only the screen's edge cuts.
  SetViewPort(100, 50, 199, 149, false);
  ClearViewPort();
  EXPECT_TRUE(Lit().empty());
  Line(-500, 10, 1000, 10);
  EXPECT_EQ(Lit(), Rect(0, 60, 639, 60));
}

TEST_F(GraphicsTest, ClearViewPortBlanksTheWholeViewPortAndGoesHome) {
  Noise();
  const auto before = Snapshot();
  // Clipping is off, yet ClearViewPort must blank just the rectangle and not the whole screen.
  SetViewPort(10, 10, 20, 30, false);
  MoveTo(5, 5);
  ClearViewPort();
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x <= 20 && y >= 10 && y <= 30;
      EXPECT_EQ(Px(x, y), inside ? 0 : before[static_cast<std::size_t>(y * W() + x)])
          << x << "," << y;
    }
  }
}

TEST_F(GraphicsTest, ExtremeCoordinatesStayOnTheScreen) {
  // The origin lies near the bottom right corner, so adding it to 32767 gives 33367, past what 16
  // bits hold; drawing code has to do its sums in a wider type.
  SetViewPort(600, 440, 639, 479, false);
  SetLineStyle(kSolidLn, 0, kThickWidth);
  const std::int16_t lo = -32768, hi = 32767;
  Line(lo, lo, hi, hi);
  Line(hi, lo, lo, hi);
  Rectangle(lo, lo, hi, hi);
  Bar(lo, lo, hi, hi);
  Bar3D(hi - 5, hi - 5, hi, hi, 65535, true);
  Circle(hi, hi, 65535);
  Circle(0, 0, 700);
  FloodFill(hi, hi, 3);
  FloodFill(-600, -440, 3);
  OutTextXY(lo, hi, "Text");
  SetTextStyle(kSansSerifFont, kVertDir, 10);
  OutTextXY(30, 30, "Text");
  MoveTo(hi, hi);
  LineRel(hi, hi);
  // 32767 + 32767 must stop at the 16-bit limit; wrapping would leave the position at -2.
  EXPECT_EQ(GetX(), hi);
  DrawPoly(2, std::array<PointType, 2>{{{lo, 0}, {hi, 0}}}.data());
  PutPixel(lo, hi, 1);
  EXPECT_EQ(GetPixel(lo, hi), 0);
  SUCCEED() << "no write outside the framebuffer (the sanitizer build checks)";
}

// Random calls with random arguments in every mode: nothing is written
// outside the framebuffer (the sanitizer build watches) and every pixel keeps
// a colour of the mode.
TEST_F(GraphicsTest, RandomCallsKeepTheFramebufferSound) {
  std::uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // One draw in four spans the 16-bit range, one stays within 40 of the origin and half fall on or
  // near a screen. The subtraction wraps in unsigned arithmetic and the cast brings the sign back:
  // 0 - 32768 becomes -32768.
  auto coord = [&]() -> std::int16_t {
    switch (next() % 4) {
      case 0: return static_cast<std::int16_t>(next() % 65536 - 32768);
      case 1: return static_cast<std::int16_t>(next() % 80 - 40);
      default: return static_cast<std::int16_t>(next() % 800 - 40);
    }
  };
  for (const auto hw :
       {GraphicsHardware::kVga, GraphicsHardware::kEga, GraphicsHardware::kHercules}) {
    Start(hw);
    for (int i = 0; i < 1500; ++i) {
      const std::int16_t a = coord(), b = coord(), c = coord(), d = coord();
      // Values up to 19 go past the 16 colours, and on Hercules past 1, so the check at the end
      // covers out-of-range colours.
      SetColor(static_cast<std::uint16_t>(next() % 20));
      switch (next() % 14) {
        case 0:
          SetViewPort(a, b, c, d, next() % 2);
          GraphResult();
          break;
        case 1:
          // This viewport is always valid: x stays in 0..599 with x1 < x2, and y in 0..339 with y1
          // < y2, inside the screens of all three adapters.
          SetViewPort(static_cast<std::int16_t>(next() % 300),
                      static_cast<std::int16_t>(next() % 200),
                      static_cast<std::int16_t>(300 + next() % 300),
                      static_cast<std::int16_t>(200 + next() % 140), next() % 2);
          break;
        case 2:
          SetLineStyle(static_cast<std::uint16_t>(next() % 5), static_cast<std::uint16_t>(next()),
                       next() % 2 ? kThickWidth : kNormWidth);
          SetWriteMode(static_cast<std::int16_t>(next() % 2));
          break;
        case 3: Line(a, b, c, d); break;
        case 4: Rectangle(a, b, c, d); break;
        case 5:
          SetFillStyle(static_cast<std::uint16_t>(next() % 12),
                       static_cast<std::uint16_t>(next() % 16));
          Bar(a, b, c, d);
          break;
        case 6: Bar3D(a, b, c, d, static_cast<std::uint16_t>(next() % 100), next() % 2); break;
        case 7: Circle(a, b, static_cast<std::uint16_t>(next() % 500)); break;
        case 8: FloodFill(a, b, static_cast<std::uint16_t>(next() % 16)); break;
        case 9:
          SetTextStyle(static_cast<std::uint16_t>(next() % 5),
                       static_cast<std::uint16_t>(next() % 2),
                       static_cast<std::uint16_t>(next() % 11));
          GraphResult();
          OutTextXY(a, b, "Wärme ß√");
          break;
        case 10: {
          // ImageSize may be 0 for a block it refuses, and then there is no buffer to pass on.
          // GetImage has to get the same corners, so that the buffer fits.
          std::vector<std::uint8_t> img(ImageSize(a, b, a + 30, b + 20));
          if (!img.empty()) {
            GetImage(a, b, a + 30, b + 20, img.data());
            PutImage(c, d, img.data(), static_cast<std::int16_t>(next() % 5));
          }
          break;
        }
        case 11: {
          const PointType pts[3] = {{a, b}, {c, d}, {b, c}};
          DrawPoly(3, pts);
          break;
        }
        case 12:
          MoveTo(a, b);
          LineRel(c, d);
          LineTo(d, a);
          break;
        default:
          PutPixel(a, b, static_cast<std::uint16_t>(next() % 16));
          ClearViewPort();
          break;
      }
    }
    for (const std::uint8_t v : Snapshot()) ASSERT_LE(v, GetMaxColor());
  }
}

TEST_F(GraphicsTest, BarFillsInclusiveCornersWithoutOutline) {
  SetColor(1);
  SetFillStyle(kSolidFill, 6);
  Bar(20, 15, 10, 5);
  EXPECT_EQ(Lit(), Rect(10, 5, 20, 15));
  EXPECT_EQ(Px(10, 5), 6);
  EXPECT_EQ(Px(20, 15), 6);

  SetFillStyle(kEmptyFill, 6);
  Bar(12, 7, 13, 8);
  // These pixels were colour 6 a moment ago, so 0 shows that an empty fill paints the background
  // instead of leaving pixels alone.
  EXPECT_EQ(Px(12, 7), 0);
  EXPECT_EQ(Px(13, 8), 0);
}

TEST_F(GraphicsTest, FillPatternsAreAlignedToTheScreen) {
  for (std::uint16_t pattern = 2; pattern <= kCloseDotFill; ++pattern) {
    SCOPED_TRACE(pattern);
    Noise();
    SetFillStyle(pattern, 12);
    SetViewPort(0, 0, 639, 479, true);
    Bar(0, 0, 31, 31);
    // 37 and 21 both leave 5 over a multiple of 8, so a pattern aligned to the viewport would come
    // out shifted.
    SetViewPort(37, 21, 639, 479, true);
    Bar(0, 0, 31, 31);  // absolute 37..68, 21..52
    SetViewPort(0, 0, 639, 479, true);
    int set = 0, clear = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const std::uint8_t v = Px(x, y);
        // The gaps are painted too: noise left under the bar would fail here.
        ASSERT_TRUE(v == 0 || v == 12);
        (v == 12 ? set : clear)++;
        // Same pattern 8 pixels on, and at the same absolute place in the
        // other bar (37..68 x 21..52 overlaps 40..63 x 24..47 here).
        EXPECT_EQ(v, Px(x + 8 < 32 ? x + 8 : x - 8, y));
        // 40 and 24 are multiples of 8, so (x + 40, y + 24) has the same phase as (x, y). The
        // limits 68 and 52 are the second bar's last column and row.
        const int ax = x + 40, ay = y + 24;
        if (ax <= 68 && ay <= 52) {
          EXPECT_EQ(Px(ax, ay), v);
        }
      }
    }
    EXPECT_GT(set, 0);
    EXPECT_GT(clear, 0);
  }
  // Wide dots are sparser than close dots.
  auto density = [&](std::uint16_t pattern) {
    ClearViewPort();
    SetFillStyle(pattern, 1);
    Bar(0, 0, 63, 63);
    return Lit().size();
  };
  EXPECT_LT(density(kWideDotFill), density(kCloseDotFill));
}

TEST_F(GraphicsTest, Bar3DFillsTheFaceAndOutlinesItWithDepth) {
  SetFillStyle(kSolidFill, 2);
  SetColor(15);
  Bar3D(100, 100, 150, 130, 10, true);
  EXPECT_EQ(Px(125, 115), 2);  // face
  for (int x = 100; x <= 150; ++x) {
    EXPECT_EQ(Px(x, 100), 15);
    EXPECT_EQ(Px(x, 130), 15);
  }
  for (int y = 100; y <= 130; ++y) {
    EXPECT_EQ(Px(100, y), 15);
    EXPECT_EQ(Px(150, y), 15);
  }
  for (int d = 0; d <= 10; ++d) {
    EXPECT_EQ(Px(150 + d, 100 - d), 15) << d;  // upper right edge
    EXPECT_EQ(Px(150 + d, 130 - d), 15) << d;  // lower right edge
    EXPECT_EQ(Px(100 + d, 100 - d), 15) << d;  // top's left edge
  }
  for (int y = 90; y <= 120; ++y) EXPECT_EQ(Px(160, y), 15) << y;  // back edge
  for (int x = 110; x <= 160; ++x) EXPECT_EQ(Px(x, 90), 15) << x;  // top's back edge
  EXPECT_EQ(Px(130, 95), 0) << "the top face is not filled";
  EXPECT_EQ(Px(155, 115), 0) << "nor the side";

  // Without the top: no line from the top left corner, none along the back.
  SetGraphMode(kVgaHiMode);
  Bar3D(100, 100, 150, 130, 10, false);
  EXPECT_EQ(Px(105, 95), 0);
  EXPECT_EQ(Px(130, 90), 0);
  // The right side keeps its upper edge even without the top: this is the point d = 5 on it.
  EXPECT_EQ(Px(155, 95), 15);
}

class FloodFillTest : public GraphicsTest {
 protected:
  // A box outlined in colour 14 with some junk inside.
  void Box() {
    SetColor(14);
    Rectangle(100, 100, 200, 160);
    SetColor(5);
    Line(120, 120, 180, 140);
    PutPixel(150, 110, 3);
  }
};

TEST_F(FloodFillTest, FillsTheBoundedRegionOnly) {
  Box();
  SetFillStyle(kSolidFill, 9);
  FloodFill(110, 150, 14);
  for (int y = 95; y <= 165; ++y) {
    for (int x = 95; x <= 205; ++x) {
      const bool border = (x == 100 || x == 200) && y >= 100 && y <= 160;
      const bool border2 = (y == 100 || y == 160) && x >= 100 && x <= 200;
      const bool inside = x > 100 && x < 200 && y > 100 && y < 160;
      // The line in 5 and the pixel in 3 turn to 9 as well: only colour 14 stops the fill. The
      // scan goes five pixels past the box, so a leak would show.
      const std::uint8_t want = border || border2 ? 14 : inside ? 9 : 0;
      ASSERT_EQ(Px(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(FloodFillTest, EndsWhenTheFillColourIsAlreadyInsideOrThePatternLeavesHoles) {
  // The fill colour equals the inner line's, so a fill that took colour 5 for finished would stop
  // at the line; and the pattern's holes must not be entered again without end.
  for (const std::uint16_t pattern : {kSolidFill, kWideDotFill, kEmptyFill}) {
    SCOPED_TRACE(pattern);
    SetGraphMode(kVgaHiMode);
    Box();
    SetFillStyle(pattern, 5);  // 5 is the colour of the line inside
    FloodFill(101, 101, 14);
    for (int y = 101; y < 160; ++y) {
      for (int x = 101; x < 200; ++x) {
        // The expected dots use screen coordinates: (104,104) and (108,108) are lit, (104,108) is
        // not.
        const bool bit =
            pattern == kSolidFill ||
            (pattern == kWideDotFill && ((y % 8 == 0 && x % 8 == 0) || (y % 8 == 4 && x % 8 == 4)));
        ASSERT_EQ(Px(x, y), bit ? 5 : 0) << x << "," << y;
      }
    }
    EXPECT_EQ(Px(99, 130), 0);
    EXPECT_EQ(Px(100, 130), 14);
  }
}

TEST_F(FloodFillTest, DoesNotLeakThroughADiagonalWall) {
  // A diagonal line cuts the box in two; its pixels touch only at corners.
  SetColor(14);
  Rectangle(0, 0, 60, 60);
  Line(0, 0, 60, 60);
  SetFillStyle(kSolidFill, 2);
  FloodFill(40, 10, 14);  // above the diagonal
  EXPECT_EQ(Px(59, 1), 2);
  EXPECT_EQ(Px(1, 59), 0);
  // (30,31) and (31,30) touch only across the wall's corner between (30,30) and (31,31), so a fill
  // that also stepped diagonally would get through.
  EXPECT_EQ(Px(30, 31), 0);
  EXPECT_EQ(Px(31, 30), 2);
}

TEST_F(FloodFillTest, StopsAtTheViewPortWhenClippingAndNotOnTheBorder) {
  SetFillStyle(kSolidFill, 4);
  SetViewPort(50, 50, 99, 99, true);
  FloodFill(10, 10, 14);  // nothing bounds the region but the viewport
  EXPECT_EQ(Lit(), Rect(50, 50, 99, 99));

  SetGraphMode(kVgaHiMode);
  Box();
  const auto before = Snapshot();
  SetFillStyle(kSolidFill, 4);
  FloodFill(100, 130, 14);  // the seed is on the border
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(GraphicsTest, CirclesAreSymmetricAndHaveTheRadius) {
  for (const int r : {0, 1, 5, 8, 37}) {
    SCOPED_TRACE(r);
    ClearViewPort();
    SetColor(10);
    Circle(300, 200, static_cast<std::uint16_t>(r));
    const auto lit = Lit();
    for (const auto& [x, y] : lit) {
      const int dx = x - 300, dy = y - 200;
      // Left-right, up-down and swapped axes: holding for each lit pixel, these three together
      // give all eight symmetries of the circle. Swapping works as long as the mode's pixels are
      // square.
      for (const Point& m :
           {Point{300 - dx, 200 + dy}, Point{300 + dx, 200 - dy}, Point{300 + dy, 200 + dx}})
        EXPECT_TRUE(lit.count(m)) << dx << "," << dy;
      EXPECT_LT(std::abs(std::hypot(dx, dy) - r), 0.75);
    }
    for (const Point& p :
         {Point{300 + r, 200}, Point{300 - r, 200}, Point{300, 200 + r}, Point{300, 200 - r}})
      EXPECT_TRUE(lit.count(p));
    // A closed ring: every column of the circle holds a pixel above and below.
    for (int x = 300 - r; x <= 300 + r; ++x) {
      // At the outermost columns and for radius 0 one pixel on row 200 serves as both above and
      // below.
      bool above = false, below = false;
      for (const auto& [px, py] : lit) {
        if (px == x) above |= py <= 200, below |= py >= 200;
      }
      EXPECT_TRUE(above && below) << x;
    }
  }
}

TEST_F(GraphicsTest, CirclesFollowTheAspectRatio) {
  Start(GraphicsHardware::kEga);
  Circle(300, 170, 40);  // vertical radius 40 * 7750 / 10000 = 31
  const auto lit = Lit();
  int top = 1000, bottom = -1000, left = 1000, right = -1000;
  for (const auto& [x, y] : lit) {
    top = std::min(top, y), bottom = std::max(bottom, y);
    left = std::min(left, x), right = std::max(right, x);
  }
  EXPECT_EQ(left, 260);
  EXPECT_EQ(right, 340);
  EXPECT_EQ(top, 170 - 31);
  EXPECT_EQ(bottom, 170 + 31);
  // Reflection through the centre: 600 and 340 are twice 300 and 170. Swapping axes would fail
  // here, as the radii are 40 and 31.
  for (const auto& [x, y] : lit) EXPECT_TRUE(lit.count({600 - x, 340 - y}));
}

TEST_F(GraphicsTest, CurrentPositionFollowsLineToAndLineRel) {
  SetColor(3);
  SetViewPort(10, 10, 300, 300, true);
  MoveTo(5, 5);
  LineTo(25, 5);
  LineRel(0, 10);
  EXPECT_EQ(GetX(), 25);
  EXPECT_EQ(GetY(), 15);
  // Px wants screen coordinates, so the viewport's 10 is added: (5,5) becomes (15,15) and (25,15)
  // becomes (35,25).
  EXPECT_EQ(Px(15, 15), 3);
  EXPECT_EQ(Px(35, 25), 3);
  Line(0, 0, 1, 1);
  EXPECT_EQ(GetX(), 25) << "Line leaves the current position";
}

}  // namespace
}  // namespace gfx_test
