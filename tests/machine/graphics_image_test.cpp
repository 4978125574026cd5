// Save-under images: ImageSize, GetImage and PutImage.
#include <vector>

#include "machine/graphics_fixture.h"

namespace gfx_test {
namespace {

using namespace machine;

TEST(ImageSizeTest, FourBytesPlusOnePerPixelUnder64K) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    std::uint16_t bytes;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 5},         {0, 0, 9, 9, 104},        {9, 9, 0, 0, 104},
      {0, 0, 240, 167, 40492}, {0, 0, 254, 255, 65284},  {0, 0, 255, 255, 0},
      {0, 0, 639, 479, 0},     {-32768, 0, 32767, 0, 0}, {-5, -5, 5, 5, 125},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageSize(c.x1, c.y1, c.x2, c.y2), c.bytes) << c.x2 << "," << c.y2;
}

TEST_F(GraphicsTest, GetImageThenPutImageRestoresExactly) {
  Noise();
  const auto before = Snapshot();
  SetViewPort(100, 80, 400, 300, true);
  std::vector<std::uint8_t> image(ImageSize(10, 20, 250, 187));
  GetImage(10, 20, 250, 187, image.data());
  SetFillStyle(kSolidFill, 3);
  Bar(0, 0, 300, 220);
  SetColor(9);
  OutTextXY(20, 30, "Menue");
  PutImage(10, 20, image.data(), kCopyPut);
  // Inside the rectangle the old picture is back; the rest of the viewport
  // keeps the bar.
  for (int y = 80; y <= 300; ++y) {
    for (int x = 100; x <= 400; ++x) {
      const bool saved = x >= 110 && x <= 350 && y >= 100 && y <= 267;
      ASSERT_EQ(Px(x, y), saved ? before[static_cast<std::size_t>(y * W() + x)] : 3)
          << x << "," << y;
    }
  }
  // Put elsewhere, the image carries the same pixels.
  PutImage(-100, -80, image.data(), kCopyPut);
  for (int y = 0; y < 168; ++y) {
    for (int x = 0; x < 241; ++x) {
      ASSERT_EQ(Px(x, y), before[static_cast<std::size_t>((y + 100) * W() + x + 110)]);
    }
  }
}

TEST_F(GraphicsTest, PutImageOperationsAndScreenEdges) {
  Noise();
  std::vector<std::uint8_t> image(ImageSize(0, 0, 49, 29));
  GetImage(0, 0, 49, 29, image.data());
  const auto before = Snapshot();
  // XOR twice restores, also cut at the screen's edges.
  for (const auto& at :
       {std::pair<std::int16_t, std::int16_t>{300, 200}, {620, 460}, {-20, -10}, {-32768, 32767}}) {
    PutImage(at.first, at.second, image.data(), kXorPut);
    PutImage(at.first, at.second, image.data(), kXorPut);
    EXPECT_EQ(Snapshot(), before) << at.first << "," << at.second;
  }
  PutImage(600, 460, image.data(), kXorPut);
  EXPECT_EQ(Px(639, 479), before[479 * 640 + 639] ^ image[4 + 19 * 50 + 39]);

  ClearViewPort();
  PutImage(0, 0, image.data(), 4);  // NOT
  EXPECT_EQ(Px(3, 2), (~image[4 + 2 * 50 + 3]) & 15);
  // An image off the screen reads as colour 0 where it is off.
  std::vector<std::uint8_t> edge(ImageSize(-2, -2, 1, 1));
  GetImage(-2, -2, 1, 1, edge.data());
  EXPECT_EQ(edge[4 + 0], 0);
  EXPECT_EQ(edge[4 + 2 * 4 + 2], Px(0, 0));
}

}  // namespace
}  // namespace gfx_test
