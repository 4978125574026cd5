/*
 * Writes a picture of 0xRRGGBB pixels to a PNG file through libpng, one row at a time. A wrong
 * size is refused before the file is opened, so an existing file survives it. Later failures all
 * meet at one clean-up, which removes the incomplete file.
 */
#include <png.h>

#include <cstdio>
#include <memory>

#include "platform/backend.h"

namespace platform {

// RGB, 8 bits a channel, no time stamp: the same pixels give the same bytes.
bool WritePng(const std::string& path, const std::vector<std::uint32_t>& rgb, int width,
              int height) {
  if (width <= 0 || height <= 0 ||
      rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  bool ok = png != nullptr && info != nullptr;
  // libpng reports errors by jumping back here, where setjmp then returns non-zero. The row buffer
  // is created before this point, so the jump skips no destructor and the buffer is still freed on
  // return.
  if (ok && setjmp(png_jmpbuf(png)) != 0) {
    ok = false;
  } else if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(x)];
        png_byte* out = &row[static_cast<std::size_t>(x) * 3];
        out[0] = static_cast<png_byte>((p >> 16) & 0xFF);
        out[1] = static_cast<png_byte>((p >> 8) & 0xFF);
        out[2] = static_cast<png_byte>(p & 0xFF);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only now, so a failed close counts as a failed write.
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
