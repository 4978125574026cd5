// The row marks: which rows were drawn into since a reader's mark. Every row
// whose pixels a drawing call changes must be reported, by every kind of call.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "graphics_fixture.h"
#include "machine/graphics/graphics.h"

namespace {

using gfx_test::GraphicsTest;

struct DrawCase {
  std::string name;
  std::function<void()> draw;
  int first;  // the rows it draws into
  int last;
};

std::vector<DrawCase> Cases() {
  using namespace machine;
  return {
      {"VerticalLine", [] { Line(10, 100, 10, 220); }, 100, 220},
      {"HorizontalLine", [] { Line(5, 50, 300, 50); }, 50, 50},
      {"SlantedLine", [] { Line(0, 30, 200, 90); }, 30, 90},
      {"XorLine",
       [] {
         SetWriteMode(kXorPut);
         Line(20, 300, 40, 310);
         SetWriteMode(kCopyPut);
       },
       300, 310},
      {"Bar", [] { Bar(100, 400, 200, 420); }, 400, 420},
      {"Circle", [] { Circle(320, 240, 30); }, 210, 270},
      {"Text", [] { OutTextXY(50, 60, "Ort"); }, 60, 66},
      {"ClearViewPort",
       [] {
         SetViewPort(0, 150, 639, 160, true);
         ClearViewPort();
         SetViewPort(0, 0, 639, 479, true);
       },
       150, 160},
      {"PutImage",
       [] {
         std::vector<std::uint8_t> image(ImageSize(0, 0, 9, 4));
         GetImage(0, 0, 9, 4, image.data());
         PutImage(100, 333, image.data(), kCopyPut);
       },
       333, 337},
      {"FloodFill", [] {}, 101, 129},
  };
}

void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

class RowMarks : public GraphicsTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(RowMarks, ReportTheRowsACallDrawsInto) {
  // Something to clear and to copy first.
  machine::SetFillStyle(machine::kSolidFill, 3);
  machine::Bar(0, 0, 639, 479);
  machine::SetColor(14);
  int first = -1;
  int last = -1;
  std::uint32_t mark = machine::RowWriteMark();
  EXPECT_FALSE(machine::RowsWrittenSince(mark, first, last)) << "nothing drawn yet";

  std::vector<std::uint8_t> before = Snapshot();
  const DrawCase& c = GetParam();
  if (c.name == "FloodFill") {
    // The frame is taken after the rectangle, which is not the call looked at.
    machine::SetColor(15);
    machine::Rectangle(400, 100, 450, 130);
    before = Snapshot();
    mark = machine::RowWriteMark();
    machine::SetFillStyle(machine::kSolidFill, 4);
    machine::FloodFill(420, 110, 15);
  } else {
    c.draw();
  }
  const std::vector<std::uint8_t> after = Snapshot();
  ASSERT_TRUE(machine::RowsWrittenSince(mark, first, last));
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(last, c.last);
  for (int y = 0; y < H(); ++y) {
    for (int x = 0; x < W(); ++x) {
      const auto i = static_cast<std::size_t>(y * W() + x);
      if (before[i] != after[i]) {
        ASSERT_TRUE(y >= first && y <= last) << "row " << y << " changed but is not reported";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, RowMarks, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DrawCase>& info) {
                           return info.param.name;
                         });

TEST_F(GraphicsTest, RowMarksOfTwoReadersAreTheirOwn) {
  const std::uint32_t early = machine::RowWriteMark();
  machine::Line(0, 10, 100, 10);
  const std::uint32_t late = machine::RowWriteMark();
  machine::Line(0, 20, 100, 20);
  int first = 0;
  int last = 0;
  ASSERT_TRUE(machine::RowsWrittenSince(early, first, last));
  EXPECT_EQ(first, 10);
  EXPECT_EQ(last, 20);
  ASSERT_TRUE(machine::RowsWrittenSince(late, first, last));
  EXPECT_EQ(first, 20);
  EXPECT_EQ(last, 20);
}

// A bar drawn again where it stands changes nothing, so that a chain at rest
// is not compared and uploaded again; the frame still counts as drawn.
TEST_F(GraphicsTest, AVerticalLineOverItsOwnColourMarksNoRow) {
  machine::SetColor(14);
  machine::Line(50, 100, 50, 200);
  machine::SetWriteMode(machine::kXorPut);
  machine::SetColor(0);
  machine::Line(60, 100, 60, 200);  // XOR with 0 changes nothing either
  machine::SetWriteMode(machine::kCopyPut);
  machine::SetColor(14);
  machine::ClearFrameChanged();
  const std::uint32_t mark = machine::RowWriteMark();
  machine::Line(50, 200, 50, 100);
  int first = 0;
  int last = 0;
  EXPECT_FALSE(machine::RowsWrittenSince(mark, first, last));
  EXPECT_TRUE(machine::FrameChanged());
  machine::Line(50, 90, 50, 150);  // reaches beyond the old line
  ASSERT_TRUE(machine::RowsWrittenSince(mark, first, last));
  EXPECT_EQ(first, 90);
  EXPECT_EQ(last, 150);
}

}  // namespace
