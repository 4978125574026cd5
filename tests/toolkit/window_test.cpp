/*
 * Opens windows over a busy backdrop and checks that closing them brings the covered picture back
 * pixel for pixel, and that a heap too small for the saved picture is reported without drawing the
 * box. The tests build a record with Window, hand it to Open and compare framebuffer copies. The
 * record carries the saved image and the failure flag on to RestoreUnder, and overlapping windows
 * must be closed last opened first.
 */
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit_fixture.h"

namespace {

using toolkit_test::ChangedInside;
using toolkit_test::ChangedOutside;
using toolkit_test::Frame;

// Width is the distance between the corner columns, one less than the columns counted with both
// corners: 50 to 300 gives 250.
toolkit::WindowRec Window(int x1, int y1, int x2, int y2) {
  toolkit::WindowRec w;
  w.FrameColor = 15;
  w.FillColor = 2;
  w.X1 = static_cast<std::uint16_t>(x1);
  w.Y1 = static_cast<std::uint16_t>(y1);
  w.X2 = static_cast<std::uint16_t>(x2);
  w.Y2 = static_cast<std::uint16_t>(y2);
  w.Width = static_cast<std::uint16_t>(x2 - x1);
  w.ImageSize = machine::ImageSize(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                                   static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
  return w;
}

// The standard way to open a window, with some content of its own.
void Open(toolkit::WindowRec& w) {
  // Both ways out of Open show the pointer again, so the hide stays balanced.
  screen::MouseHide();
  toolkit::SetWindowView(w);
  // Saving has to come before the clear and the fill, or RestoreUnder would put back the window
  // itself.
  toolkit::SaveUnder(w);
  if (w.Failed) {
    screen::MouseShow();
    return;
  }
  machine::ClearViewPort();
  toolkit::FillWindow(w);
  toolkit::DrawWindowFrame(w);
  machine::SetColor(14);
  machine::OutTextXY(5, 5, "content");
  screen::MouseShow();
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_test::StartScreen();
    toolkit_test::DrawBackdrop();
  }
};

// The windows share (200, 150) to (300, 200), so the second one's saved image holds a corner of
// the first. Closed in the other order, the second would paint that corner back after the first
// had gone.
TEST_F(WindowTest, NestedWindowsRestoreTheScreenExactlyInReverseOrder) {
  const std::uint32_t heap = machine::MaxAvail();
  const std::vector<std::uint8_t> before = Frame();
  toolkit::WindowRec first = Window(50, 40, 300, 200);
  toolkit::WindowRec second = Window(200, 150, 450, 330);  // overlaps the first
  Open(first);
  ASSERT_FALSE(first.Failed);
  const std::vector<std::uint8_t> with_first = Frame();
  EXPECT_TRUE(ChangedInside(before, with_first, 50, 40, 300, 200));
  EXPECT_FALSE(ChangedOutside(before, with_first, 50, 40, 300, 200));
  Open(second);
  ASSERT_FALSE(second.Failed);
  // Each saved image must cost exactly its ImageSize, with nothing added for rounding or a header.
  EXPECT_EQ(machine::MaxAvail(), heap - first.ImageSize - second.ImageSize);

  toolkit::RestoreUnder(second);
  EXPECT_EQ(Frame(), with_first);
  toolkit::RestoreUnder(first);
  EXPECT_EQ(Frame(), before);
  EXPECT_EQ(machine::MaxAvail(), heap);
  EXPECT_EQ(first.SavedImage, nullptr);
  EXPECT_TRUE(screen::mouse.MouseVisible);
}

struct ShortageCase {
  const char* name;
  int spare;  // MaxAvail - ImageSize
  bool fails;
};

class SaveUnderLimitTest : public WindowTest, public ::testing::WithParamInterface<ShortageCase> {};

// The test is strictly "less than": a block exactly as large as the largest
// free one is refused.
TEST_P(SaveUnderLimitTest, SavesOnlyBelowTheLargestFreeBlock) {
  toolkit::WindowRec w = Window(20, 20, 500, 150);  // below 64 KB
  // With a size of 0 the limit below would be the spare alone, and -1 would wrap to a huge
  // unsigned number.
  ASSERT_NE(w.ImageSize, 0);
  machine::SetHeapLimit(static_cast<std::uint32_t>(w.ImageSize + GetParam().spare));
  const std::uint32_t heap = machine::MaxAvail();
  const std::vector<std::uint8_t> before = Frame();
  // The log may already hold tones, so its length here marks where this window's signal begins.
  const std::size_t tones = scripted::SoundLog().size();
  Open(w);
  EXPECT_EQ(w.Failed, GetParam().fails);
  if (GetParam().fails) {
    EXPECT_EQ(w.SavedImage, nullptr);
    EXPECT_EQ(machine::MaxAvail(), heap);
    const std::vector<std::uint16_t> signal(scripted::SoundLog().begin() + static_cast<long>(tones),
                                            scripted::SoundLog().end());
    EXPECT_EQ(signal, (std::vector<std::uint16_t>{220, 440, 220}));
    EXPECT_EQ(scripted::CurrentSoundHz(), 0);
    // Only the memory text, at (100, 100) of the window and clipped to it;
    // the box is not drawn.
    const std::vector<std::uint8_t> after = Frame();
    // The window starts at (20, 20), which puts the text at (120, 120) on the screen; its eight
    // rows end at 127.
    EXPECT_TRUE(ChangedInside(before, after, 120, 120, 500, 127));
    EXPECT_FALSE(ChangedOutside(before, after, 120, 120, 500, 127));
    // Closing the failed window leaves everything as it is, message included.
    toolkit::RestoreUnder(w);
    EXPECT_EQ(Frame(), after);
    EXPECT_EQ(machine::MaxAvail(), heap);
  } else {
    EXPECT_NE(w.SavedImage, nullptr);
    toolkit::RestoreUnder(w);
    EXPECT_EQ(Frame(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, SaveUnderLimitTest,
                         ::testing::Values(ShortageCase{"one_byte_short", -1, true},
                                           ShortageCase{"exactly_the_block", 0, true},
                                           ShortageCase{"one_byte_spare", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window smaller than the message's place shows none of it: the text is
// clipped to the window, and nothing outside the window changes.
TEST_F(WindowTest, MemoryTextIsClippedToASmallWindow) {
  // The message would start at (400, 400), beyond the corner (380, 360).
  toolkit::WindowRec w = Window(300, 300, 380, 360);
  machine::SetHeapLimit(w.ImageSize);
  const std::vector<std::uint8_t> before = Frame();
  Open(w);
  ASSERT_TRUE(w.Failed);
  EXPECT_EQ(Frame(), before);
}

TEST_F(WindowTest, SaveUnderAfterAFailureStartsAfresh) {
  toolkit::WindowRec w = Window(20, 20, 200, 100);
  machine::SetHeapLimit(w.ImageSize);
  Open(w);
  ASSERT_TRUE(w.Failed);
  machine::SetHeapLimit(1u << 20);
  // Copied after the failed try, so anything that left on the screen counts as background. The
  // second Open gets past its early return only if SaveUnder clears the old Failed flag.
  const std::vector<std::uint8_t> before = Frame();
  Open(w);
  EXPECT_FALSE(w.Failed);
  toolkit::RestoreUnder(w);
  EXPECT_EQ(Frame(), before);
}

}  // namespace
