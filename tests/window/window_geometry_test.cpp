#include "platform/sdl/window_geometry.h"

#include <gtest/gtest.h>

namespace platform::sdl {
namespace {

TEST(InitialScale, DoublesOnlyWhenTheDoubledPictureFits) {
  EXPECT_EQ(InitialScale(640, 480, 1280, 1024), 2);
  EXPECT_EQ(InitialScale(640, 480, 1280, 960), 2);
  EXPECT_EQ(InitialScale(640, 480, 1279, 1024), 1);
  EXPECT_EQ(InitialScale(640, 480, 1366, 768), 1);
  EXPECT_EQ(InitialScale(720, 348, 1440, 700), 2);
}

struct FitCase {
  int output_width, output_height;
  int x, y, scale;
};

class FitPictureTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPictureTest, ScalesByWholeNumbersAndCentres) {
  const FitCase& c = GetParam();
  const Letterbox box = FitPicture(c.output_width, c.output_height, 640, 480);
  EXPECT_EQ(box.x, c.x);
  EXPECT_EQ(box.y, c.y);
  EXPECT_EQ(box.scale, c.scale);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FitPictureTest,
    ::testing::Values(FitCase{1280, 960, 0, 0, 2}, FitCase{1400, 1000, 60, 20, 2},
                      FitCase{1280, 1024, 0, 32, 2}, FitCase{1919, 1440, 319, 240, 2},
                      FitCase{1920, 1440, 0, 0, 3}, FitCase{700, 500, 30, 10, 1},
                      // Smaller than the picture: cut, never below 1x.
                      FitCase{600, 400, -20, -40, 1}),
    [](const auto& info) {
      return std::to_string(info.param.output_width) + "x" +
             std::to_string(info.param.output_height);
    });

// SDL maps a window position back to the picture by removing the offset and
// dividing by the scale, truncating; a warp must survive that way back.
TEST(PictureToWindow, LandsOnTheSamePicturePixelOnTheWayBack) {
  for (const auto& [out_w, out_h] : {std::pair{1280, 960}, {1400, 1000}, {1925, 1447}, {640, 480}}) {
    const Letterbox box = FitPicture(out_w, out_h, 640, 480);
    for (int x = 0; x < 640; ++x) {
      const WindowPoint p = PictureToWindow(x, 479 - x % 480, box, out_w, out_h, out_w, out_h);
      ASSERT_EQ((p.x - box.x) / box.scale, x) << out_w << "x" << out_h;
      ASSERT_EQ((p.y - box.y) / box.scale, 479 - x % 480) << out_w << "x" << out_h;
    }
  }
}

TEST(PictureToWindow, ConvertsOutputPixelsToWindowPointsOnDenseDisplays) {
  // A 1280 x 960 point window drawn with 2560 x 1920 pixels: 4x in pixels.
  const Letterbox box = FitPicture(2560, 1920, 640, 480);
  ASSERT_EQ(box.scale, 4);
  const WindowPoint p = PictureToWindow(10, 20, box, 2560, 1920, 1280, 960);
  EXPECT_EQ(p.x, 21);  // pixel 42 of the output
  EXPECT_EQ(p.y, 41);  // pixel 82
}

TEST(ScreenshotName, StampsTheLocalTimeAndCountsRepeats) {
  std::tm t{};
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
}  // namespace platform::sdl
