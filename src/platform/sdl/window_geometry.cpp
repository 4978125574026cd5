/*
 * Computes the picture's scale and place in the window, maps picture pixels to window points, and
 * builds file names from a time. It keeps no state: a Letterbox from FitPicture is handed to
 * PictureToWindow, which must get the same output size.
 */
#include "platform/sdl/window_geometry.h"

#include <algorithm>
#include <cstdio>

namespace platform::sdl {

int InitialScale(int picture_width, int picture_height, int usable_width, int usable_height) {
  if (2 * picture_width <= usable_width && 2 * picture_height <= usable_height) return 2;
  return 1;
}

Letterbox FitPicture(int output_width, int output_height, int picture_width, int picture_height) {
  Letterbox box;
  if (picture_width <= 0 || picture_height <= 0) return box;
  // The tighter direction decides. A 640 x 480 picture in 1400 x 1000 gets scale 2 and offsets 60
  // and 20; in 600 x 400 the divisions give 0, raised to 1, with offsets -20 and -40.
  box.scale = std::max(1, std::min(output_width / picture_width, output_height / picture_height));
  box.x = (output_width - picture_width * box.scale) / 2;
  box.y = (output_height - picture_height * box.scale) / 2;
  return box;
}

WindowPoint PictureToWindow(int picture_x, int picture_y, const Letterbox& box, int output_width,
                            int output_height, int window_width, int window_height) {
  // The centre of the pixel's block, so that the way back (truncating
  // division by the scale) lands on the same pixel.
  const long long out_x = box.x + static_cast<long long>(picture_x) * box.scale + box.scale / 2;
  const long long out_y = box.y + static_cast<long long>(picture_y) * box.scale + box.scale / 2;
  WindowPoint point;
  // Multiplied before dividing, in 64 bits, to keep precision without overflow: output 21 of 1280
  // in a 640-point window gives 10.
  point.x = output_width > 0 ? static_cast<int>(out_x * window_width / output_width) : 0;
  point.y = output_height > 0 ? static_cast<int>(out_y * window_height / output_height) : 0;
  return point;
}

std::string TimeStampedName(const std::tm& local_time, int attempt) {
  char name[96];
  std::snprintf(name, sizeof name, "kavent-%04d%02d%02d-%02d%02d%02d", local_time.tm_year + 1900,
                local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour, local_time.tm_min,
                local_time.tm_sec);
  std::string result = name;
  if (attempt > 1) {
    result += '-';
    result += std::to_string(attempt);
  }
  return result;
}

std::string ScreenshotName(const std::tm& local_time, int attempt) {
  return TimeStampedName(local_time, attempt) + ".png";
}

}  // namespace platform::sdl
