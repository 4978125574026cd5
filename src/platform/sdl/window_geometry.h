// Where the picture sits in the window: scaled by a whole number and centred
// (letterboxed), the way SDL's renderer places a logical size with integer
// scaling. Free of SDL types so that it can be tested on its own.
#pragma once

#include <ctime>
#include <string>

namespace platform::sdl {

// The first window: 2x when the doubled picture fits the usable display area
// (all sizes in pixels), else 1x.
int InitialScale(int picture_width, int picture_height, int usable_width, int usable_height);

// The picture's place in the renderer's output, in output pixels. The scale
// is at least 1; in an output smaller than the picture the offset is
// negative and the picture is cut at the edges.
struct Letterbox {
  int x = 0;
  int y = 0;
  int scale = 1;
};
Letterbox FitPicture(int output_width, int output_height, int picture_width, int picture_height);

// A picture pixel's centre in window coordinates, which differ from output
// pixels on high-density displays (window size in points, output in pixels).
struct WindowPoint {
  int x = 0;
  int y = 0;
};
WindowPoint PictureToWindow(int picture_x, int picture_y, const Letterbox& box, int output_width,
                            int output_height, int window_width, int window_height);

// "kavent-YYYYMMDD-HHMMSS.png" for the local time; a second screenshot in the
// same second gets "-2", "-3", ... before the extension (attempt 1 has none).
std::string ScreenshotName(const std::tm& local_time, int attempt);
// The same name without ".png": a recording's files add "-xt.png", ".csv"
// and ".gif".
std::string TimeStampedName(const std::tm& local_time, int attempt);

}  // namespace platform::sdl
