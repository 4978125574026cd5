// Where the picture sits in the window, and the way between window points
// and picture pixels both ways. Free of SDL types so that it can be tested
// on its own.
#pragma once

#include <ctime>
#include <string>

namespace machine::sdl {

// The first window: 2x when the doubled picture fits the usable display area
// (all sizes in pixels), else 1x.
int InitialScale(int picture_width, int picture_height, int usable_width, int usable_height);

// The picture's place in the renderer's output, in output pixels, centred.
// Normally it is scaled by the largest whole number that fits (at least 1;
// in an output smaller than the picture the offset is negative and the
// picture is cut at the edges). Where that number is 1 and leaves much of
// the output unused (the picture could be 9/8 as large or more), it fills
// the output instead, aspect ratio kept: scaled by a whole number first
// (nearest neighbour, sharp pixels), then smoothly to width x height
// ("sharp bilinear").
struct Letterbox {
  int x = 0;
  int y = 0;
  int width = 0;  // the picture's size on the output
  int height = 0;
  int scale = 1;        // the whole-number scale (nearest neighbour)
  bool smooth = false;  // then smoothed to width x height
};
// allow_smooth false: whole numbers only (a renderer without the means).
Letterbox FitPicture(int output_width, int output_height, int picture_width, int picture_height,
                     bool allow_smooth = true);

// Window coordinates differ from output pixels on high-density displays
// (window size in points, output in pixels). The sizes, in that order:
struct Sizes {
  int picture_width = 0;
  int picture_height = 0;
  int output_width = 0;
  int output_height = 0;
  int window_width = 0;
  int window_height = 0;
};
struct WindowPoint {
  int x = 0;
  int y = 0;
};
// The window point nearest to a picture pixel's centre.
WindowPoint PictureToWindow(int picture_x, int picture_y, const Letterbox& box, const Sizes& sizes);
// The picture pixel under a window point; outside the picture the result
// lies outside it too (negative, or beyond the size).
struct PicturePoint {
  int x = 0;
  int y = 0;
};
PicturePoint WindowToPicture(int window_x, int window_y, const Letterbox& box, const Sizes& sizes);

// "kavent-YYYYMMDD-HHMMSS.png" for the local time; a second screenshot in the
// same second gets "-2", "-3", ... before the extension (attempt 1 has none).
std::string ScreenshotName(const std::tm& local_time, int attempt);
// The same name without ".png": a recording's files add "-xt.png", ".csv"
// and ".gif".
std::string TimeStampedName(const std::tm& local_time, int attempt);

}  // namespace machine::sdl
