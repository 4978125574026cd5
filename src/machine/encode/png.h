// PNG files from RGB pixels, with an encoder of the program's own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace machine {

// RGB pixels as PNG bytes (empty when the size does not match); the same
// pixels give the same bytes in every build.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint32_t>& rgb, int width, int height);
// EncodePng a piece at a time, for a program that must go on drawing
// meanwhile: the pieces give the bytes of one go.
class ZlibStream;
class PngEncoder {
 public:
  PngEncoder(std::vector<std::uint32_t> rgb, int width, int height);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // A piece of the work; true once the bytes are complete.
  bool Step();
  // The PNG, once complete (empty when the size does not match).
  std::vector<std::uint8_t> Take() { return std::move(png_); }

 private:
  std::vector<std::uint32_t> rgb_;
  int width_ = 0;
  int height_ = 0;
  int row_ = 0;
  bool done_ = false;
  std::vector<std::uint8_t> raw_;
  std::unique_ptr<ZlibStream> zlib_;
  std::vector<std::uint8_t> png_;
};

// Writes RGB pixels as a PNG; false on failure.
bool WritePng(const std::string& path, const std::vector<std::uint32_t>& rgb, int width,
              int height);

}  // namespace machine
