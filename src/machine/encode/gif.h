// Animated GIF files (through giflib): frames of colour indices drawn over one
// another on a fixed palette, looping for ever.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace machine {

// One frame: a rectangle of the picture that replaces what the frames before
// left there; the rest stays. Shown for delay_cs hundredths of a second.
struct GifFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  const std::uint8_t* pixels = nullptr;  // width * height colour indices 0..15
  int delay_cs = 4;
};

// Encodes an animation frame by frame into memory; the caller writes the
// bytes where they belong. The first frame must cover the whole picture.
class GifWriter {
 public:
  GifWriter();
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // palette: 0xRRGGBB for the colour indices 0..15.
  bool Open(int width, int height, const std::array<std::uint32_t, 16>& palette);
  bool Add(const GifFrame& frame);
  bool Finish();
  // The whole file, after a successful Finish.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Why the last call failed.
  const std::string& Error() const { return error_; }

 private:
  struct File;
  std::unique_ptr<File> file_;
  std::vector<std::uint8_t> bytes_;
  std::string error_;
};

}  // namespace machine
