/*
 * Checks how a picture is placed in a window and how points are carried between the two. The table
 * of fit cases pairs an output size with the rectangle a 640 x 480 picture must get in it. The
 * conversion tests pass such a rectangle, with the sizes of picture, output and window, through
 * both directions and compare the result with the starting pixel. The tests hand in plain values
 * and open no window.
 */
#include "backends/sdl/window_geometry.h"

#include <gtest/gtest.h>

namespace machine::sdl {
namespace {

// An exact fit counts (960 rows of 960), while one missing column (1279 of 1280) gives 1. Both
// directions must fit: 1366 x 768 is wide enough but too low for 960 rows.
TEST(InitialScale, DoublesOnlyWhenTheDoubledPictureFits) {
  EXPECT_EQ(InitialScale(640, 480, 1280, 1024), 2);
  EXPECT_EQ(InitialScale(640, 480, 1280, 960), 2);
  EXPECT_EQ(InitialScale(640, 480, 1279, 1024), 1);
  EXPECT_EQ(InitialScale(640, 480, 1366, 768), 1);
  EXPECT_EQ(InitialScale(720, 348, 1440, 700), 2);
}

struct FitCase {
  const char* name;
  int output_width, output_height;
  int x, y, width, height, scale;
  bool smooth;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name; without it the
// struct would be printed as raw bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitPictureTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPictureTest, ScalesByWholeNumbersOrFillsTheOutput) {
  const FitCase& c = GetParam();
  const Letterbox box = FitPicture(c.output_width, c.output_height, 640, 480);
  EXPECT_EQ(box.x, c.x);
  EXPECT_EQ(box.y, c.y);
  EXPECT_EQ(box.width, c.width);
  EXPECT_EQ(box.height, c.height);
  EXPECT_EQ(box.scale, c.scale);
  EXPECT_EQ(box.smooth, c.smooth);
}

// Margins are half the unused space with the fraction dropped: AlmostThree leaves 1919 - 1280 =
// 639 columns, so x is 319. Smoothing begins at 9/8 of the picture, 720 x 540. Laptop is bound by
// its height: 768 / 480 = 1.6 makes the picture 1024 wide, with 171 columns on each side.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FitPictureTest,
    ::testing::Values(FitCase{"Exactly2x", 1280, 960, 0, 0, 1280, 960, 2, false},
                      FitCase{"Letterboxed2x", 1400, 1000, 60, 20, 1280, 960, 2, false},
                      FitCase{"Wide2x", 1280, 1024, 0, 32, 1280, 960, 2, false},
                      FitCase{"AlmostThree", 1919, 1440, 319, 240, 1280, 960, 2, false},
                      FitCase{"Exactly3x", 1920, 1440, 0, 0, 1920, 1440, 3, false},
                      FitCase{"LittleUnused", 700, 500, 30, 10, 640, 480, 1, false},
                      FitCase{"JustBelowNineEighths", 719, 540, 39, 30, 640, 480, 1, false},
                      // Smaller than the picture: cut, never below 1x.
                      FitCase{"Smaller", 600, 400, -20, -40, 640, 480, 1, false},
                      // A projector and a laptop: the full height, smoothed.
                      FitCase{"Projector", 1024, 768, 0, 0, 1024, 768, 2, true},
                      FitCase{"Laptop", 1366, 768, 171, 0, 1024, 768, 2, true},
                      FitCase{"NineEighths", 720, 540, 0, 0, 720, 540, 2, true},
                      FitCase{"TallWindow", 800, 1000, 0, 200, 800, 600, 2, true}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The same output is filled when smoothing is allowed; without it the picture stays at 1x, and
// (1024 - 640) / 2 = 192 columns remain on the left.
TEST(FitPicture, WholeNumbersOnlyWhereSmoothingIsNotAvailable) {
  const Letterbox box = FitPicture(1024, 768, 640, 480, /*allow_smooth=*/false);
  EXPECT_FALSE(box.smooth);
  EXPECT_EQ(box.scale, 1);
  EXPECT_EQ(box.x, 192);
  EXPECT_EQ(box.width, 640);
}

// Every picture pixel's window point leads back to the same pixel, and the
// window points around the picture lead outside it: a warp of the real
// pointer comes back unchanged, and the mouse reaches every pixel.
TEST(PictureToWindow, LandsOnTheSamePicturePixelOnTheWayBack) {
  for (const auto& [out_w, out_h] : {std::pair{1280, 960},
                                     {1400, 1000},
                                     {1925, 1447},
                                     {640, 480},
                                     {1024, 768},
                                     {1366, 768},
                                     {800, 1000},
                                     {719, 540}}) {
    const Letterbox box = FitPicture(out_w, out_h, 640, 480);
    const Sizes sizes{640, 480, out_w, out_h, out_w, out_h};
    for (int x = 0; x < 640; ++x) {
      // One pass over the columns also visits each row: y falls from 479 to 0, then starts again
      // at 479 for x = 480.
      const int y = 479 - x % 480;
      const WindowPoint p = PictureToWindow(x, y, box, sizes);
      const PicturePoint back = WindowToPicture(p.x, p.y, box, sizes);
      ASSERT_EQ(back.x, x) << out_w << "x" << out_h;
      ASSERT_EQ(back.y, y) << out_w << "x" << out_h;
    }
    // A point just outside must turn negative; a division that rounds toward zero would put it on
    // pixel 0.
    const PicturePoint before = WindowToPicture(box.x - 1, box.y - 1, box, sizes);
    EXPECT_LT(before.x, 0) << out_w << "x" << out_h;
    EXPECT_LT(before.y, 0) << out_w << "x" << out_h;
    const PicturePoint after = WindowToPicture(box.x + box.width, box.y + box.height, box, sizes);
    EXPECT_EQ(after.x, 640) << out_w << "x" << out_h;
    EXPECT_EQ(after.y, 480) << out_w << "x" << out_h;
  }
}

TEST(PictureToWindow, ConvertsOutputPixelsToWindowPointsOnDenseDisplays) {
  // A 1280 x 960 point window drawn with 2560 x 1920 pixels: 4x in pixels.
  const Letterbox box = FitPicture(2560, 1920, 640, 480);
  ASSERT_EQ(box.scale, 4);
  const Sizes sizes{640, 480, 2560, 1920, 1280, 960};
  const WindowPoint p = PictureToWindow(10, 20, box, sizes);
  // Picture column 10 covers output pixels 40 to 43; its middle, 42, is halved to point 21.
  EXPECT_EQ(p.x, 21);  // pixel 42 of the output
  EXPECT_EQ(p.y, 41);  // pixel 82
  const PicturePoint back = WindowToPicture(p.x, p.y, box, sizes);
  EXPECT_EQ(back.x, 10);
  EXPECT_EQ(back.y, 20);
}

TEST(ScreenshotName, StampsTheLocalTimeAndCountsRepeats) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 2 is March.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ(ScreenshotName(t, 1), "kavent-20240305-070809.png");
  EXPECT_EQ(ScreenshotName(t, 2), "kavent-20240305-070809-2.png");
}

}  // namespace
}  // namespace machine::sdl
