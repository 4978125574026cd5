#include "backends/sdl/window_geometry.h"

#include <algorithm>
#include <cstdio>

namespace machine::sdl {

int InitialScale(int picture_width, int picture_height, int usable_width, int usable_height) {
  if (2 * picture_width <= usable_width && 2 * picture_height <= usable_height) return 2;
  return 1;
}

Letterbox FitPicture(int output_width, int output_height, int picture_width, int picture_height,
                     bool allow_smooth) {
  Letterbox box;
  if (picture_width <= 0 || picture_height <= 0) return box;
  box.scale = std::max(1, std::min(output_width / picture_width, output_height / picture_height));
  box.width = picture_width * box.scale;
  box.height = picture_height * box.scale;
  // 1x in an output that could hold the picture 9/8 as large or more: at
  // least a fifth of it would stay black.
  const bool much_unused = box.scale == 1 && 8LL * output_width >= 9LL * picture_width &&
                           8LL * output_height >= 9LL * picture_height;
  if (allow_smooth && much_unused) {
    box.smooth = true;
    box.scale = 2;  // then reduced: the fitted size is below 2x
    const long long across = static_cast<long long>(output_width) * picture_height;
    const long long down = static_cast<long long>(output_height) * picture_width;
    if (across <= down) {  // the width limits
      box.width = output_width;
      box.height = static_cast<int>((2LL * output_width * picture_height + picture_width) /
                                    (2LL * picture_width));
    } else {
      box.height = output_height;
      box.width = static_cast<int>((2LL * output_height * picture_width + picture_height) /
                                   (2LL * picture_height));
    }
  }
  box.x = (output_width - box.width) / 2;
  box.y = (output_height - box.height) / 2;
  return box;
}

namespace {

long long FloorDiv(long long a, long long b) {
  const long long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Along one axis: the output pixel nearest to the centre of picture pixel p,
// and the picture pixel whose span holds an output pixel's centre. Since a
// picture pixel spans at least one output pixel, the second undoes the first.
int PictureToOutput(int p, int offset, int span, int size) {
  return offset + static_cast<int>(FloorDiv((2LL * p + 1) * span, 2LL * size));
}
int OutputToPicture(int o, int offset, int span, int size) {
  if (span <= 0) return 0;
  return static_cast<int>(FloorDiv((2LL * (o - offset) + 1) * size, 2LL * span));
}

}  // namespace

WindowPoint PictureToWindow(int picture_x, int picture_y, const Letterbox& box,
                            const Sizes& sizes) {
  const int out_x = PictureToOutput(picture_x, box.x, box.width, sizes.picture_width);
  const int out_y = PictureToOutput(picture_y, box.y, box.height, sizes.picture_height);
  WindowPoint point;
  if (sizes.output_width > 0) {
    point.x = static_cast<int>(
        FloorDiv(static_cast<long long>(out_x) * sizes.window_width, sizes.output_width));
  }
  if (sizes.output_height > 0) {
    point.y = static_cast<int>(
        FloorDiv(static_cast<long long>(out_y) * sizes.window_height, sizes.output_height));
  }
  return point;
}

PicturePoint WindowToPicture(int window_x, int window_y, const Letterbox& box, const Sizes& sizes) {
  // The output pixel under the window point's centre.
  int out_x = window_x;
  int out_y = window_y;
  if (sizes.window_width > 0) {
    out_x = static_cast<int>(
        FloorDiv((2LL * window_x + 1) * sizes.output_width, 2LL * sizes.window_width));
  }
  if (sizes.window_height > 0) {
    out_y = static_cast<int>(
        FloorDiv((2LL * window_y + 1) * sizes.output_height, 2LL * sizes.window_height));
  }
  return {OutputToPicture(out_x, box.x, box.width, sizes.picture_width),
          OutputToPicture(out_y, box.y, box.height, sizes.picture_height)};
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

}  // namespace machine::sdl
