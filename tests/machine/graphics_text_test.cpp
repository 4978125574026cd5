// Text in the 8 x 8 font (sizes, vertical) and in the stroked fonts.
#include <string>

#include "machine/dos/text.h"
#include "machine/graphics/font_tables.h"
#include "machine/graphics_fixture.h"

namespace gfx_test {
namespace {

using namespace machine;
namespace ft = machine::font_tables;

// Each glyph is eight bytes, one per row, with the leftmost pixel in the top bit: gx 0 tests 0x80
// and gx 7 tests 0x01. The row "##...##." is thus 0xC6. Both gx and gy must be 0 to 7, and ch is
// unsigned so that codes above 127 do not become negative indexes.
bool GlyphBit(unsigned char ch, int gx, int gy) {
  return ft::kDefaultGlyphs[ch][gy] & (0x80 >> gx);
}

// The console font reached through its Unicode table: the CP437 bytes of
// "ä", "√" and "█" show those characters.
TEST(DefaultFontTable, MapsCodePage437ThroughUnicode) {
  const std::string a_umlaut[8] = {"##...##.", "........", ".####...", "....##..",
                                   ".#####..", "##..##..", ".###.##.", "........"};
  const std::string root[8] = {"...#####", "...#....", "...#....", "#..#....",
                               ".#.#....", "..##....", "...#....", "........"};
  // The reference to an array of eight strings fixes the number of rows at compile time. Each
  // string must be eight characters long, as the loops index without checking.
  auto matches = [](unsigned char ch, const std::string(&rows)[8]) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        if (GlyphBit(ch, x, y) != (rows[y][static_cast<std::size_t>(x)] == '#')) return false;
      }
    }
    return true;
  };
  // Cp437 turns the two UTF-8 bytes of the letter into one code page byte, which is why element 0
  // is the whole character. The cast keeps that byte from becoming a negative glyph number where
  // char is signed.
  EXPECT_TRUE(matches(static_cast<unsigned char>(Cp437("ä").view()[0]), a_umlaut));
  EXPECT_TRUE(matches(static_cast<unsigned char>(Cp437("√").view()[0]), root));
  for (int y = 0; y < 8; ++y) {
    EXPECT_EQ(ft::kDefaultGlyphs[219][y], 0xFF);  // full block
    EXPECT_EQ(ft::kDefaultGlyphs[0][y], 0x00);
    EXPECT_EQ(ft::kDefaultGlyphs[' '][y], 0x00);
  }
}

TEST_F(GraphicsTest, DefaultFontDrawsEachGlyphPixelAsASquare) {
  const auto text = Cp437("ä√A");
  for (std::uint16_t size = 1; size <= 3; ++size) {
    SCOPED_TRACE(size);
    ClearViewPort();
    SetColor(11);
    SetTextStyle(kDefaultFont, kHorizDir, size);
    EXPECT_EQ(TextWidth(text), 24 * size);
    EXPECT_EQ(TextHeight(text), 8 * size);
    // The viewport is moved only for the drawing and put back at once. ClearViewPort in the next
    // pass clears just the current viewport, so a small one would leave old text outside it.
    SetViewPort(100, 50, 639, 479, true);
    OutTextXY(7, 9, text);  // top left at absolute (107, 59)
    SetViewPort(0, 0, 639, 479, true);
    // The scan takes in a margin around the text box, so that pixels drawn outside the box are
    // caught as well.
    for (int y = 40; y < 59 + 8 * size + 10; ++y) {
      for (int x = 90; x < 107 + 24 * size + 10; ++x) {
        const int dx = x - 107, dy = y - 59;
        const bool in_box = dx >= 0 && dy >= 0 && dx < 24 * size && dy < 8 * size;
        // in_box is tested first, so negative offsets never reach the glyph table. At size 2, dx
        // 37 and dy 5 give character 37 / 16 = 2, column (37 % 16) / 2 = 2 and row 5 / 2 = 2.
        const bool bit =
            in_box && GlyphBit(static_cast<unsigned char>(text.view()[dx / (8 * size)]),
                               (dx % (8 * size)) / size, dy / size);
        ASSERT_EQ(Px(x, y), bit ? 11 : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(GraphicsTest, VerticalTextReadsUpwardsFromTheBottom) {
  const auto text = Cp437("Aü");
  for (std::uint16_t size = 1; size <= 2; ++size) {
    SCOPED_TRACE(size);
    ClearViewPort();
    SetColor(13);
    SetTextStyle(kDefaultFont, kVertDir, size);
    OutTextXY(200, 100, text);
    const int s = size, len = 2;
    // Glyph pixel (gx, gy) of character k lands at column gy, and at row
    // (len * 8 - 1 - (8 k + gx)) counted from the box's top: the first
    // character at the bottom, the tops of the letters to the left.
    for (int y = 90; y < 100 + 16 * s + 10; ++y) {
      for (int x = 190; x < 200 + 8 * s + 10; ++x) {
        const int col = x - 200, row = y - 100;
        bool bit = false;
        if (col >= 0 && row >= 0 && col < 8 * s && row < 16 * s) {
          // At size 1 the top row, 0, gives along = 15: character 1, column 7. The bottom row, 15,
          // gives along = 0: character 0, column 0. The screen column picks the glyph row, so the
          // box is 8 wide and 16 high.
          const int along = len * 8 * s - 1 - row;  // distance from the bottom
          const int k = along / (8 * s);
          bit = GlyphBit(static_cast<unsigned char>(text.view()[static_cast<std::size_t>(k)]),
                         (along % (8 * s)) / s, col / s);
        }
        ASSERT_EQ(Px(x, y), bit ? 13 : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(GraphicsTest, TextIsClippedAtTheViewPortAndLeavesTheBackground) {
  Noise();
  const auto before = Snapshot();
  // The viewport is only 4 x 4 pixels. The text starts at absolute (296, 196), so the first block
  // covers x 296 to 303 and y 196 to 203, which fills the viewport. The other four blocks reach x
  // 335 and must be cut away entirely; the scan below goes beyond that.
  SetViewPort(300, 200, 303, 203, true);
  SetColor(1);
  OutTextXY(-4, -4, Cp437("█████"));
  for (int y = 190; y < 215; ++y) {
    for (int x = 290; x < 340; ++x) {
      const bool inside = x >= 300 && x <= 303 && y >= 200 && y <= 203;
      ASSERT_EQ(Px(x, y), inside ? 1 : before[static_cast<std::size_t>(y * W() + x)])
          << x << "," << y;
    }
  }
  // A blank draws nothing: the text is transparent.
  SetViewPort(0, 0, 639, 479, true);
  OutTextXY(10, 10, "   ");
  EXPECT_EQ(Snapshot()[10 * 640 + 10], before[10 * 640 + 10]);
}

// Bounds of the lit pixels, edges included, so a height is bottom - top + 1. The start values lie
// beyond any screen: the first pixel replaces all four, and an empty picture keeps count 0 with
// left greater than right.
struct Box {
  int left = 100000, top = 100000, right = -100000, bottom = -100000;
  int count = 0;
};

// Scans the whole frame for pixels that are not 0, whoever drew them, so the screen must be
// cleared before the drawing to be measured.
Box Ink() {
  Box b;
  const int w = machine::FrameWidth(), h = machine::FrameHeight();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (machine::FramePixels()[y * w + x] == 0) continue;
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      ++b.count;
    }
  }
  return b;
}

class StrokedFontTest : public GraphicsTest {
 protected:
  // Leaves the font, size and direction selected, and the callers rely on it: TextWidth and
  // TextHeight after a Draw measure in the same style. The check of GraphResult stops a fallback
  // to the 8 x 8 font from being measured unnoticed.
  Box Draw(std::uint16_t font, std::uint16_t size, std::string_view text,
           std::uint16_t dir = kHorizDir) {
    ClearViewPort();
    SetColor(1);
    SetTextStyle(font, dir, size);
    EXPECT_EQ(GraphResult(), grOk);
    OutTextXY(40, 40, text);
    return Ink();
  }
};

TEST_F(StrokedFontTest, DrawsWithinItsTextBox) {
  // Small letters with accents stay in the box; the marks of capitals stand
  // above it.
  const auto sentence = Cp437("Wärme, gqjpy ß");
  for (const std::uint16_t font : {kTriplexFont, kSmallFont, kSansSerifFont}) {
    for (const std::uint16_t size : {1, 2, 4, 7}) {
      SCOPED_TRACE(std::to_string(font) + " size " + std::to_string(size));
      const Box b = Draw(font, size, sentence);
      ASSERT_GT(b.count, 0);
      // Width and height are those of the upright box. They are used for the vertical text below
      // with their roles exchanged, height along x and width along y.
      const int w = TextWidth(sentence), h = TextHeight(sentence);
      EXPECT_GE(b.left, 40);
      EXPECT_LT(b.right, 40 + w);
      EXPECT_EQ(b.top, 40) << "the top of the j's dot stands at the point";
      EXPECT_EQ(b.bottom, 40 + h - 1) << "the descenders reach the bottom of the box";
      // Vertical: the same box turned, the first character at the bottom.
      const Box v = Draw(font, size, sentence, kVertDir);
      EXPECT_EQ(v.left, 40);
      EXPECT_EQ(v.right, 40 + h - 1);
      EXPECT_GE(v.top, 40);
      EXPECT_LT(v.bottom, 40 + w);
      // The tolerance grows with the picture: 500 lit pixels may differ by 500 / 50 + 2 = 12.
      EXPECT_NEAR(v.count, b.count, b.count / 50 + 2) << "about the same strokes";
    }
  }
}

TEST_F(StrokedFontTest, SansSerifAtSizeFourHasTheOpeningTextsProportions) {
  const Box caps = Draw(kSansSerifFont, 4, "KAVENT HELD");
  EXPECT_GE(caps.top, 40);
  EXPECT_LE(caps.top, 41) << "the capitals' top stands at the point";
  const int cap_height = caps.bottom - caps.top + 1;
  EXPECT_GE(cap_height, 20);
  EXPECT_LE(cap_height, 24);
  const auto line = Cp437("Longitudinalwellen und Wärmeleitung im Unterricht");
  // The view holds one byte per character, 49 here, where UTF-8 would count the umlaut twice. The
  // limits therefore allow a line between 539 and 661.5 pixels wide. The cast comes before the
  // division to keep the fraction.
  const double per_char = double(TextWidth(line)) / line.view().size();
  EXPECT_GT(per_char, 11.0);
  EXPECT_LT(per_char, 13.5);
  // Sizes scale proportionally.
  const int w4 = TextWidth(line), h4 = TextHeight(line);
  SetTextStyle(kSansSerifFont, kHorizDir, 8);
  EXPECT_NEAR(TextWidth(line), 2 * w4, 1);
  EXPECT_NEAR(TextHeight(line), 2 * h4, 2);
  SetTextStyle(kSansSerifFont, kHorizDir, 1);
  EXPECT_LT(TextWidth(line), w4 / 3);
}

TEST_F(StrokedFontTest, UmlautsAndSharpSAreDrawn) {
  for (const std::uint16_t font : {kTriplexFont, kSmallFont, kSansSerifFont}) {
    SCOPED_TRACE(font);
    const Box plain = Draw(font, 4, "a");
    const Box umlaut = Draw(font, 4, Cp437("ä"));
    EXPECT_GT(umlaut.count, plain.count);
    EXPECT_LT(umlaut.top, plain.top) << "the dots stand above the letter";
    // An equal bottom shows that the letter itself stays where it was and the dots are added above
    // it.
    EXPECT_EQ(umlaut.bottom, plain.bottom);
    const Box cap = Draw(font, 4, "O");
    const Box cap_umlaut = Draw(font, 4, Cp437("Ö"));
    EXPECT_LT(cap_umlaut.top, cap.top);
    EXPECT_GT(Draw(font, 4, Cp437("ß")).count, 0);
    SetTextStyle(font, kHorizDir, 4);
    // The dots add nothing to the advance, so a line keeps its width whether or not its vowels
    // carry them.
    EXPECT_EQ(TextWidth(Cp437("ü")), TextWidth("u"));
  }
}

TEST_F(GraphicsTest, GothicFallsBackToTheDefaultFont) {
  SetColor(2);
  OutTextXY(10, 10, "Start mit beliebiger Taste!");
  // This picture is drawn in the default style of a fresh mode. The refused font must fall back to
  // exactly that style, and clearing must keep colour 2, for the two frames to be equal.
  const auto expected = Snapshot();
  ClearViewPort();
  SetTextStyle(kGothicFont, kHorizDir, 1);
  EXPECT_EQ(GraphResult(), grFontNotFound);
  OutTextXY(10, 10, "Start mit beliebiger Taste!");
  EXPECT_EQ(Snapshot(), expected);
}

}  // namespace
}  // namespace gfx_test
