/*
 * Checks the division of the screen into areas, the status line and its texts, clearing, key
 * flushing and the beep. The drawing tests start a scripted machine, set up the colours, call
 * InitStatusTexts and then read the frame buffer pixel by pixel, comparing it with the current
 * colour slots. The drawing calls share the viewport as global state, so a test that paints on its
 * own must set the viewport first. Keys, sound and time come from the scripted machine as well.
 */
#include "screen/screen_areas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "backends/scripted/scripted.h"
#include "machine/dos/keyboard.h"
#include "machine/graphics/graphics.h"
#include "screen/colours.h"
#include "screen_fixture.h"

namespace {

using machine::GraphicsHardware;

// Starting the machine resets the colour state, so the colours are set up afterwards; the pixel
// checks compare against these slots.
void StartScreen(GraphicsHardware hardware = GraphicsHardware::kVga) {
  screen_test::StartScreenMachine(hardware);
  screen::SetupColours();
}

// The frame is stored row by row, one byte holding the colour number of each pixel. There is no
// range check, so callers must stay within the frame.
std::uint8_t PixelAt(int x, int y) { return machine::FramePixels()[y * machine::FrameWidth() + x]; }

// Both corners belong to the rectangle: rows 18 to 461 are 444 rows, not 443.
int CountColour(int x1, int y1, int x2, int y2, std::uint8_t colour) {
  int count = 0;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) count += PixelAt(x, y) == colour;
  }
  return count;
}

// Argument-dependent lookup does not find an operator declared in this namespace from inside
// EXPECT_EQ, so the test compares with EXPECT_TRUE and prints the area's index.
bool operator==(const screen::AreaRect& a, const screen::AreaRect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// The lower areas hang on the largest row: the plot ends 18 above it and the status line starts 16
// above it and ends 1 above it. For 479 that gives 461, 463 and 478; for 349 it gives 331, 333 and
// 348. The third and fourth rectangles are the same on every adapter.
TEST(ScreenAreas, FollowTheScreenSize) {
  struct Case {
    GraphicsHardware hardware;
    std::array<screen::AreaRect, 5> areas;
  };
  const Case cases[] = {
      {GraphicsHardware::kVga,
       {{{1, 1, 638, 16},
         {0, 18, 639, 461},
         {1, 1, 2, 2},
         {90, 50, 550, 180},
         {1, 463, 638, 478}}}},
      {GraphicsHardware::kEga,
       {{{1, 1, 638, 16},
         {0, 18, 639, 331},
         {1, 1, 2, 2},
         {90, 50, 550, 180},
         {1, 333, 638, 348}}}},
      {GraphicsHardware::kHercules,
       {{{1, 1, 718, 16},
         {0, 18, 719, 329},
         {1, 1, 2, 2},
         {90, 50, 550, 180},
         {1, 331, 718, 346}}}},
  };
  for (const Case& c : cases) {
    StartScreen(c.hardware);
    screen::InitScreenAreas();
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(screen::areas.ScreenAreas[k] == c.areas[k]) << k;
  }
}

TEST(ScreenAreas, StatusTextsAsTheProgramShowsThem) {
  StartScreen();
  screen::InitStatusTexts();
  const std::string_view continue_text = screen::areas.ContinueText;
  const std::string_view help = screen::areas.MouseHelpText;
  const std::string_view stop = screen::areas.StopText;
  // Lengths are in bytes, and in code page 437 an umlaut is a single byte. The same text in UTF-8
  // would be longer and shift the offsets checked below.
  EXPECT_EQ(continue_text.size(), 65u);
  EXPECT_EQ(help.size(), 78u);
  EXPECT_EQ(stop.size(), 56u);
  EXPECT_EQ(continue_text.substr(0, 13), std::string(13, ' '));
  EXPECT_EQ(continue_text.substr(31, 5), "\" + \"");
  EXPECT_EQ(continue_text.substr(56), "M E N \x9a  ");  // Ü in code page 437
  EXPECT_EQ(help.substr(0, 16), " LINKE MAUSTASTE");
  // The literal is split because a hex escape takes in every hex digit that follows it: unsplit,
  // the two letters f of the word would become part of the number.
  EXPECT_EQ(help.substr(59, 19),
            "\"Klammer\" \x94"
            "ffnet.  ");
  EXPECT_EQ(stop.substr(22), "S T O P   mit  beliebiger  Taste .");
  EXPECT_EQ(screen::CurrentStatusText(), help);
}

TEST(ScreenAreas, InitStatusTextsFramesTheBarsAndShowsTheHelp) {
  StartScreen();
  screen::InitStatusTexts();
  // Frames one pixel outside the menu-bar and status areas.
  for (int x : {0, 320, 639}) {
    EXPECT_EQ(PixelAt(x, 0), screen::colours.AreaFrameColor) << x;
    EXPECT_EQ(PixelAt(x, 17), screen::colours.AreaFrameColor) << x;
    EXPECT_EQ(PixelAt(x, 462), screen::colours.AreaFrameColor) << x;
    EXPECT_EQ(PixelAt(x, 479), screen::colours.AreaFrameColor) << x;
  }
  EXPECT_EQ(PixelAt(0, 300), 0);  // the plot area has no frame
  // The help text in its colour, inside the status line's text rows.
  EXPECT_GT(CountColour(2, 467, 637, 474, screen::colours.StatusTextColor), 200);
  EXPECT_EQ(CountColour(1, 463, 638, 466, screen::colours.StatusTextColor), 0);
  machine::ViewPortType view;
  // InitStatusTexts leaves the viewport on the status area with clipping on, so whatever draws
  // next must set its own.
  machine::GetViewSettings(view);
  EXPECT_EQ(view.x1, 1);
  EXPECT_EQ(view.y1, 463);
  EXPECT_EQ(view.x2, 638);
  EXPECT_EQ(view.y2, 478);
  EXPECT_TRUE(view.clip);
}

TEST(ScreenAreas, ShowStatusLineReplacesTheLine) {
  StartScreen();
  screen::InitStatusTexts();
  screen::ShowStatusLine(screen::areas.StopText);
  // Serves as the reference count. The longer help text is drawn in between, so any pixel of it
  // left behind would make the second count differ.
  const int stop_pixels = CountColour(1, 463, 638, 478, screen::colours.StatusTextColor);
  screen::ShowStatusLine(screen::areas.MouseHelpText);
  screen::ShowStatusLine(screen::areas.StopText);
  EXPECT_EQ(CountColour(1, 463, 638, 478, screen::colours.StatusTextColor), stop_pixels);
  EXPECT_EQ(screen::CurrentStatusText(), std::string_view(screen::areas.StopText));
  // Nothing of the line before it is left at its right end.
  EXPECT_EQ(CountColour(460, 463, 638, 478, screen::colours.StatusTextColor), 0);
  EXPECT_EQ(PixelAt(320, 462), screen::colours.AreaFrameColor);
}

TEST(ScreenAreas, ClearAreaClearsThePlotAndRedrawsTheFrames) {
  StartScreen();
  screen::InitStatusTexts();
  // The viewport still covers only the status line after InitStatusTexts; without this call the
  // bar would be clipped to it.
  machine::SetViewPort(0, 0, 639, 479, true);
  machine::SetFillStyle(machine::kSolidFill, 5);
  // Paints over the frames too, so finding them afterwards proves that ClearArea drew them again.
  machine::Bar(0, 0, 639, 479);
  screen::ClearArea(screen::PlotArea);
  EXPECT_EQ(CountColour(0, 18, 639, 461, 0), 640 * 444);
  EXPECT_EQ(PixelAt(5, 17), screen::colours.AreaFrameColor);
  EXPECT_EQ(PixelAt(5, 462), screen::colours.AreaFrameColor);
  EXPECT_EQ(PixelAt(5, 5), 5);  // inside the menu bar nothing is cleared
}

TEST(ScreenAreas, FlushTypeAheadDiscardsEveryWaitingKey) {
  StartScreen();
  for (std::uint8_t key : {'+', '+', '-'}) machine::PushKey(key);
  // An extended key is read as two codes under DOS, a zero and then the scan code, so the flush
  // must not stop halfway through it.
  machine::PushExtendedKey(machine::kScanLeft);
  ASSERT_TRUE(machine::KeyPressed());
  screen::FlushTypeAhead();
  EXPECT_FALSE(machine::KeyPressed());
}

TEST(ScreenAreas, DescendingBeep) {
  StartScreen();
  const auto start_us = scripted::VirtualTimeUs();
  screen::DescendingBeep();
  // Each tone is half the one before. The log lists the tones alone, so the silence at the end is
  // checked separately.
  EXPECT_EQ(scripted::SoundLog(), (std::vector<std::uint16_t>{880, 440, 220}));
  EXPECT_EQ(scripted::CurrentSoundHz(), 0);
  EXPECT_GE(scripted::VirtualTimeUs() - start_us, 30000u);
}

}  // namespace
