// The built-in PNG encoder, checked by decoding its files with libpng.
#include "machine/encode/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "golden.h"
#include "machine/backend.h"
#include "machine/encode/deflate.h"

namespace {

namespace fs = std::filesystem;

// The name becomes both the test's name and the file's name, so it must be unique and made of
// letters, digits or underscores. The plain function pointer takes only lambdas without a capture.
struct PngCase {
  const char* name;
  int width;
  int height;
  std::uint32_t (*pixel)(int x, int y);
};

// Long runs, runs longer than the window, noise (no matches at all),
// repeated rows, and near-misses that end matches one byte short.
const PngCase kCases[] = {
    {"OnePixel", 1, 1, [](int, int) -> std::uint32_t { return 0x123456; }},
    {"FlatScreen", 640, 480, [](int, int) -> std::uint32_t { return 0x0000AA; }},
    {"Noise", 97, 61,
     [](int x, int y) -> std::uint32_t {
       // The sum stays within int, at most 96 * 7919 + 60 * 104729 = 7043964; the multiplication
       // is unsigned, so its overflow wraps around as defined.
       std::uint32_t v = static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761u;
       v ^= v >> 13;
       return v & 0xFFFFFF;
     }},
    {"Stripes", 640, 350,
     [](int x, int y) -> std::uint32_t { return ((x / 3 + y) % 5) == 0 ? 0xFFFFFF : 0x55FF55; }},
    {"NearMisses", 300, 40,
     [](int x, int y) -> std::uint32_t {
       // In a row of 300 only x = 0 and x = 259 get the extra 1.
       return static_cast<std::uint32_t>((x % 259 == 0 ? 1 : 0) + (y % 7) * 0x010100);
     }},
    {"Tall", 3, 20000,
     [](int x, int y) -> std::uint32_t {
       // The largest factor is 19, and 19 * 0x0C + 2 = 230 still fits the low byte, so no channel
       // carries into the next.
       return static_cast<std::uint32_t>((y / 1000) * 0x0A0B0C + x);
     }},
};

class PngEncoderTest : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngEncoderTest, DecodesToThePixelsWritten) {
  const PngCase& c = GetParam();
  std::vector<std::uint32_t> rgb;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) rgb.push_back(c.pixel(x, y));
  }
  const fs::path dir = fs::path(KAVENT_BINARY_DIR) / "png_test";
  fs::create_directories(dir);
  const std::string path = (dir / (std::string(c.name) + ".png")).string();
  ASSERT_TRUE(machine::WritePng(path, rgb, c.width, c.height));
  const auto image = golden::ReadPng(path);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
  EXPECT_TRUE(image->rgb == rgb);
  EXPECT_EQ(machine::EncodePng(rgb, c.width, c.height), machine::EncodePng(rgb, c.width, c.height));
}

INSTANTIATE_TEST_SUITE_P(Images, PngEncoderTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngEncoder, AFlatScreenIsSmall) {
  const std::vector<std::uint32_t> rgb(640 * 480, 0xAAAAAA);
  EXPECT_LT(machine::EncodePng(rgb, 640, 480).size(), 8000u);
}

TEST(PngEncoder, RefusesAMismatchedSize) {
  const std::vector<std::uint32_t> rgb(10, 0);
  EXPECT_TRUE(machine::EncodePng(rgb, 4, 3).empty());
  EXPECT_TRUE(machine::EncodePng({}, 0, 0).empty());
  EXPECT_FALSE(machine::WritePng((fs::path(KAVENT_BINARY_DIR) / "png_test" / "bad.png").string(),
                                 rgb, 4, 3));
}

}  // namespace

// Compressed in pieces of any size, the data give the bytes of one go: the
// matches, the bits and the checksum carry over from piece to piece.
TEST(ZlibStreamTest, PiecesGiveTheBytesOfOneGo) {
  std::vector<std::uint8_t> data;
  std::uint32_t v = 1;
  for (int i = 0; i < 150000; ++i) {
    v = v * 1103515245u + 12345u;
    // Flat stretches, repeats further apart than the window, and noise.
    const int part = (i / 20000) % 3;
    data.push_back(static_cast<std::uint8_t>(part == 0   ? (i / 700) % 4
                                             : part == 1 ? (i % 40000) / 9
                                                         : v >> 24));
  }
  const std::vector<std::uint8_t> whole = machine::ZlibCompress(data);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{3}, std::size_t{257}, std::size_t{40000}, data.size()}) {
    machine::ZlibStream stream(data);
    int pieces = 1;
    while (!stream.Step(piece)) ++pieces;
    EXPECT_EQ(stream.Take(), whole) << piece << "-byte pieces";
    if (piece == 257) {
      EXPECT_GT(pieces, 100);
    }
  }
}
