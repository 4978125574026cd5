// Drivers, modes, defaults, registration and the error texts.
#include <array>
#include <string>

#include "machine/graphics_fixture.h"

namespace gfx_test {
namespace {

using namespace machine;

TEST_F(GraphicsTest, DetectionChoosesTheModeOfTheHardware) {
  struct Case {
    GraphicsHardware hardware;
    std::int16_t driver, mode, max_x, max_y;
    std::uint16_t max_color, x_aspect;
  };
  const Case cases[] = {
      {GraphicsHardware::kVga, 9, 2, 639, 479, 15, 10000},
      {GraphicsHardware::kEga, 3, 1, 639, 349, 15, 7750},
      {GraphicsHardware::kHercules, 7, 0, 719, 347, 1, 6600},
  };
  // Driver and mode go in by reference and come back as the pair InitGraph chose, so both are set
  // afresh in each pass. Declared outside the loop, the second pass would ask for driver 9 instead
  // of detecting. ResetGraphicsState comes first because SetUp has already opened a VGA mode.
  for (const Case& c : cases) {
    ResetGraphicsState();
    SetDetectedHardware(c.hardware);
    RegisterBGIdriver(kVgaDriver);
    RegisterBGIdriver(kHercMonoDriver);
    std::int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), grOk);
    EXPECT_EQ(driver, c.driver);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(GetMaxX(), c.max_x);
    EXPECT_EQ(GetMaxY(), c.max_y);
    // GetMaxX and GetMaxY are the last valid coordinates, so the frame is one larger each way: 719
    // by 347 stands for 720 x 348 pixels.
    EXPECT_EQ(FrameWidth(), c.max_x + 1);
    EXPECT_EQ(FrameHeight(), c.max_y + 1);
    EXPECT_EQ(GetMaxColor(), c.max_color);
    std::uint16_t xa = 0, ya = 0;
    GetAspectRatio(xa, ya);
    // The pair is a ratio against a fixed ya of 10000: 7750 is 0.775 on the EGA, 10000 is square
    // pixels on the VGA.
    EXPECT_EQ(xa, c.x_aspect);
    EXPECT_EQ(ya, 10000);
    EXPECT_TRUE(InGraphicsMode());
  }
}

TEST_F(GraphicsTest, AMissingDriverFailsWithItsFileName) {
  struct Case {
    GraphicsHardware hardware;
    std::int16_t registered;
    const char* message;
  };
  // Each row registers only the driver that the detected hardware cannot use. The file name in the
  // message follows the hardware and not the registered driver; EGA and VGA share one file.
  const Case cases[] = {
      {GraphicsHardware::kVga, kHercMonoDriver, "Device driver file not found (EGAVGA.BGI)"},
      {GraphicsHardware::kEga, kHercMonoDriver, "Device driver file not found (EGAVGA.BGI)"},
      {GraphicsHardware::kHercules, kVgaDriver, "Device driver file not found (HERC.BGI)"},
  };
  for (const Case& c : cases) {
    ResetGraphicsState();
    SetDetectedHardware(c.hardware);
    RegisterBGIdriver(c.registered);
    std::int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "");
    // The result is read once into a local, since reading it clears it: the second read below
    // gives grOk. GraphErrorMsg still finds the file name after that, so the name outlives the
    // error code.
    const std::int16_t error = GraphResult();
    EXPECT_EQ(error, grFileNotFound);
    EXPECT_EQ(GraphErrorMsg(error), c.message);
    EXPECT_FALSE(InGraphicsMode());
    EXPECT_EQ(GraphResult(), grOk) << "GraphResult resets the error";
  }
}

TEST_F(GraphicsTest, RegistrationAcceptsOnlyTheLinkedDriversAndFonts) {
  for (const std::int16_t d : {kEgaDriver, kVgaDriver, kHercMonoDriver})
    EXPECT_GE(RegisterBGIdriver(d), 0);
  for (const std::uint16_t f : {kTriplexFont, kSmallFont, kSansSerifFont})
    EXPECT_GE(RegisterBGIfont(f), 0);
  EXPECT_EQ(GraphResult(), grOk);
  // Every refused number must set its own error, because GraphResult clears the one before. A
  // single error left standing would not satisfy the later passes.
  for (const std::int16_t d : {0, 1, 8, 42, -3}) {
    EXPECT_LT(RegisterBGIdriver(d), 0) << d;
    EXPECT_LT(GraphResult(), 0);
  }
  for (const std::uint16_t f : {0, 4, 11, 999}) {
    EXPECT_LT(RegisterBGIfont(f), 0) << f;
    EXPECT_LT(GraphResult(), 0);
  }
}

TEST_F(GraphicsTest, ErrorTextsByCode) {
  // The file-name texts name the file of the last failure.
  ResetGraphicsState();
  SetDetectedHardware(GraphicsHardware::kVga);
  std::int16_t driver = kDetect, mode = 0;
  // No driver is registered after the reset, so this call fails and leaves EGAVGA.BGI as the
  // driver file name. The gothic font then leaves GOTH.CHR as the font file name. The two are kept
  // apart: codes -3 and -4 show the first, -8 and -13 the second. Both failures must come before
  // the table is checked.
  InitGraph(driver, mode, "");
  SetTextStyle(kGothicFont, kHorizDir, 1);
  // A code without a text of its own gets the general one with its number added, as -15 does,
  // while -11 is the general error itself and shows no number. The last row takes the lowest
  // 16-bit value through the same path.
  const std::pair<std::int16_t, const char*> table[] = {
      {0, "No error"},
      {-1, "(BGI) graphics not installed"},
      {-2, "Graphics hardware not detected"},
      {-3, "Device driver file not found (EGAVGA.BGI)"},
      {-4, "Invalid device driver file (EGAVGA.BGI)"},
      {-5, "Not enough memory to load driver"},
      {-6, "Out of memory in scan fill"},
      {-7, "Out of memory in flood fill"},
      {-8, "Font file not found (GOTH.CHR)"},
      {-9, "Not enough memory to load font"},
      {-10, "Invalid graphics mode for selected driver"},
      {-11, "Graphics error"},
      {-12, "Graphics I/O error"},
      {-13, "Invalid font file (GOTH.CHR)"},
      {-14, "Invalid font number"},
      {-18, "Invalid version"},
      {-15, "Graphics error (-15)"},
      {-17, "Graphics error (-17)"},
      {1, "Graphics error (1)"},
      {-32768, "Graphics error (-32768)"},
  };
  for (const auto& [code, text] : table) EXPECT_EQ(GraphErrorMsg(code), text) << code;
}

TEST_F(GraphicsTest, FontsThatAreNotRegisteredFallBackToTheDefaultFont) {
  struct Case {
    bool register_fonts;
    std::uint16_t font;
    std::int16_t error;
    const char* message;
  };
  // The gothic font fails even with fonts 1 to 3 registered, so it needs no special set-up. 77 is
  // no font number at all and gives a different error from a font that is merely absent.
  const Case cases[] = {
      {true, kGothicFont, grFontNotFound, "Font file not found (GOTH.CHR)"},
      {false, kSansSerifFont, grFontNotFound, "Font file not found (SANS.CHR)"},
      {false, kTriplexFont, grFontNotFound, "Font file not found (TRIP.CHR)"},
      {false, kSmallFont, grFontNotFound, "Font file not found (LITT.CHR)"},
      {true, 77, grInvalidFontNum, "Invalid font number"},
  };
  for (const Case& c : cases) {
    ResetGraphicsState();
    RegisterBGIdriver(kVgaDriver);
    if (c.register_fonts) {
      for (std::uint16_t f = 1; f <= 3; ++f) RegisterBGIfont(f);
    }
    std::int16_t driver = kDetect, mode = 0;
    InitGraph(driver, mode, "");
    // Only the font and the size fall back; the direction asked for is kept. Size 5 becomes 1, so
    // "abc" measures 3 * 8 = 24 pixels and not 120.
    SetTextStyle(c.font, kVertDir, 5);
    const std::int16_t error = GraphResult();
    EXPECT_EQ(error, c.error) << c.font;
    EXPECT_EQ(GraphErrorMsg(error), c.message);
    TextSettingsType t;
    GetTextSettings(t);
    EXPECT_EQ(t.font, kDefaultFont);
    EXPECT_EQ(t.char_size, 1);
    EXPECT_EQ(t.direction, kVertDir);
    EXPECT_EQ(TextWidth("abc"), 24);
  }
  // A registered font is taken as asked.
  SetTextStyle(kDefaultFont, kHorizDir, 1);
  RegisterBGIfont(kSansSerifFont);
  SetTextStyle(kSansSerifFont, kHorizDir, 4);
  EXPECT_EQ(GraphResult(), grOk);
  TextSettingsType t;
  GetTextSettings(t);
  EXPECT_EQ(t.font, kSansSerifFont);
  EXPECT_EQ(t.char_size, 4);
}

TEST_F(GraphicsTest, SetGraphModeClearsTheScreenAndRestoresTheDefaults) {
  // Each setting is first moved away from its default, and the bar leaves pixels behind, so that
  // the values read after SetGraphMode can only come from the reset.
  SetViewPort(10, 10, 100, 100, false);
  SetColor(3);
  SetLineStyle(kSolidLn, 0, kThickWidth);
  SetFillStyle(kCloseDotFill, 4);
  SetTextStyle(kSansSerifFont, kVertDir, 6);
  SetWriteMode(kXorPut);
  MoveTo(5, 6);
  Bar(0, 0, 50, 50);

  SetGraphMode(kVgaHiMode);
  EXPECT_TRUE(Lit().empty());
  ViewPortType v;
  GetViewSettings(v);
  EXPECT_EQ(v.x1, 0);
  EXPECT_EQ(v.y1, 0);
  EXPECT_EQ(v.x2, 639);
  EXPECT_EQ(v.y2, 479);
  EXPECT_TRUE(v.clip);
  EXPECT_EQ(GetColor(), 15);
  LineSettingsType l;
  GetLineSettings(l);
  EXPECT_EQ(l.line_style, kSolidLn);
  EXPECT_EQ(l.thickness, kNormWidth);
  FillSettingsType f;
  GetFillSettings(f);
  EXPECT_EQ(f.pattern, kSolidFill);
  EXPECT_EQ(f.color, 15);
  TextSettingsType t;
  GetTextSettings(t);
  EXPECT_EQ(t.font, kDefaultFont);
  EXPECT_EQ(t.direction, kHorizDir);
  EXPECT_EQ(t.char_size, 1);
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
  // Copy mode: a second line does not take the first away.
  Line(0, 0, 9, 0);
  // In XOR mode this second line would turn 15 ^ 15 into 0. Finding 15 at the end point shows that
  // the write mode was reset too, which is checked here by drawing.
  Line(0, 0, 9, 0);
  EXPECT_EQ(Px(9, 0), 15);
  // Solid fill in the highest colour.
  Bar(20, 20, 21, 21);
  // The lower right corner belongs to the bar. The colour 4 set before the mode change would show
  // here if the fill settings had survived.
  EXPECT_EQ(Px(21, 21), 15);

  // The VGA driver has modes 0 to 2 only, so 5 is refused.
  SetGraphMode(5);
  EXPECT_EQ(GraphResult(), grInvalidMode);
}

TEST_F(GraphicsTest, TextModeKeepsTheFramebufferAndGraphicsModeReturns) {
  Bar(0, 0, 3, 3);
  // Leaving for text mode hides the picture without erasing it. It is the next SetGraphMode that
  // clears the pixel from 15 to 0.
  RestoreCrtMode();
  EXPECT_FALSE(InGraphicsMode());
  EXPECT_EQ(Px(3, 3), 15);
  SetGraphMode(kVgaHiMode);
  EXPECT_TRUE(InGraphicsMode());
  EXPECT_EQ(Px(3, 3), 0);
  CloseGraph();
  EXPECT_FALSE(InGraphicsMode());
  // After RestoreCrtMode the same call succeeded, because the driver was still loaded. CloseGraph
  // gives the driver up, and only a new InitGraph can bring a mode back.
  SetGraphMode(kVgaHiMode);
  EXPECT_EQ(GraphResult(), grNoInitGraph);
}

TEST_F(GraphicsTest, HerculesDrawsInTwoColours) {
  Start(GraphicsHardware::kHercules);
  EXPECT_EQ(GetMaxColor(), 1);
  EXPECT_EQ(GetColor(), 1);
  SetColor(14);
  // x = 700 lies inside the 720 pixel width of this mode and would be off a VGA screen. Colour 14
  // must light the pixel as 1; taking its low bit would give 14 & 1 = 0, a dark one.
  PutPixel(700, 340, 14);
  Line(0, 0, 4, 0);
  EXPECT_EQ(Px(700, 340), 1);
  EXPECT_EQ(Px(4, 0), 1);
  EXPECT_EQ(PaletteRgb(0), 0x000000u);
  EXPECT_EQ(PaletteRgb(1), 0xFFFFFFu);
}

TEST_F(GraphicsTest, PaletteIsTheStandardSixteenColourSet) {
  // The values are 0xRRGGBB. Entry 6 breaks the pattern of the first eight: it is brown, 0xAA5500,
  // with half the green of a dark yellow.
  const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(PaletteRgb(i), expected[i]) << int{i};
}

TEST_F(GraphicsTest, AViewPortOffTheScreenIsRefused) {
  SetViewPort(10, 20, 30, 40, true);
  // The first three rectangles leave the screen by one pixel, at -1, 640 and 480; the last two
  // have their corners the wrong way round. A refusal must leave the viewport set above in force,
  // which is checked after the loop.
  for (const auto& r : {std::array<std::int16_t, 4>{-1, 0, 10, 10},
                        {0, 0, 640, 10},
                        {0, 0, 10, 480},
                        {20, 0, 10, 10},
                        {0, 20, 10, 10}}) {
    SetViewPort(r[0], r[1], r[2], r[3], true);
    EXPECT_EQ(GraphResult(), grError);
  }
  ViewPortType v;
  GetViewSettings(v);
  EXPECT_EQ(v.x1, 10);
  EXPECT_EQ(v.y2, 40);
}

TEST_F(GraphicsTest, DrawingMarksTheFrameChanged) {
  // The flag stays set until it is cleared here, so a reader must clear it before it can notice
  // the next drawing.
  ClearFrameChanged();
  SetColor(2);
  MoveTo(1, 1);
  EXPECT_FALSE(FrameChanged()) << "settings alone draw nothing";
  LineTo(5, 5);
  EXPECT_TRUE(FrameChanged());
  ClearFrameChanged();
  EXPECT_FALSE(FrameChanged());
  OutTextXY(0, 0, "x");
  EXPECT_TRUE(FrameChanged());
}

}  // namespace
}  // namespace gfx_test
