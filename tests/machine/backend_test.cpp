#include "machine/backend.h"

#include <gtest/gtest.h>

#include <vector>

#include "backends/scripted/scripted.h"
#include "graphics_fixture.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "machine/graphics/graphics.h"

namespace {

// A frame over the caller's pixels, on a freshly started graphics screen.
machine::Frame FrameOf(std::vector<std::uint8_t>& pixels, int width, int height) {
  scripted::InstallMachine();
  gfx_test::OpenGraphics();
  machine::Frame frame;
  frame.pixels = pixels.data();
  frame.width = width;
  frame.height = height;
  return frame;
}

int presents = 0;
std::vector<int> pump_waits;
std::uint64_t fake_now_us = 0;
void CountPresent(const machine::Frame&) { ++presents; }
void RecordPump(int wait_ms) { pump_waits.push_back(wait_ms); }
std::uint64_t FakeClock() { return fake_now_us; }

class SyncPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::InstallMachine();
    presents = 0;
    pump_waits.clear();
    machine::Backend backend;
    backend.present = CountPresent;
    backend.pump = RecordPump;
    backend.clock_us = FakeClock;
    fake_now_us = 0;
    machine::InstallBackend(backend);
    machine::SyncPoint();  // the first frame is always shown
    presents = 0;
    pump_waits.clear();
  }
  static int PollsUntilWaiting() {
    for (int polls = 1; polls < 1000; ++polls) {
      pump_waits.clear();
      machine::KeyPressed();
      if (pump_waits.back() == machine::kWaitForInput) return polls;
    }
    return -1;
  }
};

// Only a change is shown; an idle poll loop settles into waiting for input,
// and any input (or drawing) makes the polls answer at once again.
TEST_F(SyncPointTest, ShowsChangesOnlyAndWaitsWhenIdle) {
  EXPECT_EQ(PollsUntilWaiting(), 64);
  EXPECT_EQ(presents, 0);
  machine::PushKey('a');
  EXPECT_EQ(PollsUntilWaiting(), 64);
  machine::FeedMouse(3, 4, 0);
  EXPECT_EQ(PollsUntilWaiting(), 64);
  EXPECT_EQ(presents, 0);  // the pointer is hidden: nothing to show

  machine::MouseRegisters r;
  r.ax = 0;
  machine::MouseInterrupt(r);
  r.ax = 1;
  machine::MouseInterrupt(r);
  machine::KeyPressed();
  EXPECT_EQ(presents, 1);  // the pointer appeared
  machine::FeedMouse(30, 40, 0);
  machine::KeyPressed();
  machine::KeyPressed();
  EXPECT_EQ(presents, 2);  // it moved, shown once

  gfx_test::OpenGraphics();
  machine::KeyPressed();
  const int after_init = presents;
  EXPECT_GT(after_init, 2);
  machine::PutPixel(1, 1, 4);
  machine::KeyPressed();
  machine::KeyPressed();
  EXPECT_EQ(presents, after_init + 1);
}

// An idle poll sleeps until input, or until the moment the program named
// (WakeAt), or briefly when it reads the clock without naming one; a Delay
// never sleeps in its poll (it waits by itself), and input pending makes the
// poll return at once.
TEST_F(SyncPointTest, IdlePollsSleepUntilInputOrTheNextDeadline) {
  ASSERT_EQ(PollsUntilWaiting(), 64);
  const auto next_wait = [] {
    pump_waits.clear();
    machine::KeyPressed();
    return pump_waits.back();
  };
  fake_now_us = 1'000'000;
  machine::WakeAt(1250);
  machine::WakeAt(1300);  // the earlier one counts
  EXPECT_EQ(next_wait(), 250);
  fake_now_us = 1'249'500;
  EXPECT_EQ(next_wait(), 1);  // rounded up, never early
  fake_now_us = 1'250'000;
  EXPECT_EQ(next_wait(), 0);
  EXPECT_EQ(next_wait(), machine::kWaitForInput);  // that moment is past

  machine::ClockMs();
  EXPECT_EQ(next_wait(), 10);
  EXPECT_EQ(next_wait(), machine::kWaitForInput);

  pump_waits.clear();
  machine::Delay(5);
  ASSERT_FALSE(pump_waits.empty());
  EXPECT_EQ(pump_waits.front(), 0);

  machine::FeedMouse(7, 8, 1);
  EXPECT_EQ(next_wait(), 0);
}

// What a backend that keeps its picture must show again: only the rows that
// differ from the previous frame, the pointer's old and new rows, and the
// whole picture after a change of size, mode or colours.
TEST(TakePictureChangesTest, NamesTheRowsThatDiffer) {
  std::vector<std::uint8_t> pixels(40 * 30, 1);
  machine::Frame frame = FrameOf(pixels, 40, 30);
  const auto rows = [&] {
    const machine::RowSpan span = machine::TakePictureChanges(frame);
    return span.Empty() ? std::pair{0, 0} : std::pair{span.top, span.bottom};
  };
  EXPECT_EQ(rows(), (std::pair{0, 30}));  // the first frame
  EXPECT_EQ(rows(), (std::pair{0, 0}));   // a still frame shows nothing new
  pixels[5 * 40 + 39] = 2;
  pixels[9 * 40] = 3;
  EXPECT_EQ(rows(), (std::pair{5, 10}));
  pixels[9 * 40] = 3;  // drawn again, the same colour
  EXPECT_EQ(rows(), (std::pair{0, 0}));

  frame.pointer_visible = true;
  frame.pointer_x = 3;
  frame.pointer_y = 20;
  EXPECT_EQ(rows(), (std::pair{20, 30}));  // the arrow is cut at the bottom
  frame.pointer_y = 2;
  EXPECT_EQ(rows(), (std::pair{2, 30}));  // where it was and where it is
  frame.pointer_x = 4;
  EXPECT_EQ(rows(), (std::pair{2, 18}));
  EXPECT_EQ(rows(), (std::pair{0, 0}));

  frame.graphics_mode = false;
  EXPECT_EQ(rows(), (std::pair{0, 30}));
  EXPECT_EQ(rows(), (std::pair{0, 0}));  // text mode stays black
  frame.graphics_mode = true;
  EXPECT_EQ(rows(), (std::pair{0, 30}));
  frame.height = 20;
  EXPECT_EQ(rows(), (std::pair{0, 20}));
  machine::InstallBackend({});
  EXPECT_EQ(rows(), (std::pair{0, 20}));
}

// On the program's own framebuffer the rows drawn into are compared, and
// only they: drawing that leaves the pixels as they were shows nothing new.
TEST(TakePictureChangesTest, ComparesTheRowsDrawnIntoOnTheFramebuffer) {
  scripted::InstallMachine();
  gfx_test::OpenGraphics();
  const auto rows = [] {
    const machine::RowSpan span = machine::TakePictureChanges(machine::CurrentFrame());
    return span.Empty() ? std::pair{0, 0} : std::pair{span.top, span.bottom};
  };
  EXPECT_EQ(rows(), (std::pair{0, 480}));
  EXPECT_EQ(rows(), (std::pair{0, 0}));
  machine::PutPixel(5, 100, 4);
  machine::SetColor(2);
  machine::Line(0, 200, 0, 209);
  EXPECT_EQ(rows(), (std::pair{100, 210}));
  machine::PutPixel(5, 100, 4);  // the same colour again
  machine::SetColor(0);
  machine::Line(10, 300, 600, 300);  // black on black
  EXPECT_EQ(rows(), (std::pair{0, 0}));
  machine::SetFillStyle(machine::kSolidFill, 3);
  machine::Bar(10, 400, 20, 410);
  machine::Bar(10, 50, 20, 52);
  EXPECT_EQ(rows(), (std::pair{50, 411}));
  machine::ClearViewPort();  // the whole screen drawn; only the bars differ
  EXPECT_EQ(rows(), (std::pair{50, 411}));
}

// Composing a few rows into the caller's buffer gives those rows of the
// whole composition and leaves the others alone.
TEST(ComposeRgbTest, RowsAreThoseOfTheWholePicture) {
  std::vector<std::uint8_t> pixels(20 * 20);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 16);
  machine::Frame frame = FrameOf(pixels, 20, 20);
  frame.pointer_visible = true;
  frame.pointer_x = 5;
  frame.pointer_y = 2;
  const std::vector<std::uint32_t> whole = machine::ComposeRgb(frame);
  std::vector<std::uint32_t> rgb(whole.size(), 0x123456u);
  machine::ComposeRgbRows(frame, {4, 7}, rgb.data());
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * 20 + x);
      ASSERT_EQ(rgb[i], y >= 4 && y < 7 ? whole[i] : 0x123456u) << x << ", " << y;
    }
  }
}

TEST(ComposeRgbTest, PointerOverThePictureAndTextModeBlack) {
  std::vector<std::uint8_t> pixels(20 * 20, 1);
  machine::Frame frame = FrameOf(pixels, 20, 20);
  frame.pointer_visible = true;
  frame.pointer_x = 2;
  frame.pointer_y = 3;
  const std::uint32_t blue = machine::PaletteRgb(1);
  std::vector<std::uint32_t> rgb = machine::ComposeRgb(frame);
  const auto at = [&](int x, int y) { return rgb[static_cast<std::size_t>(y * 20 + x)]; };
  EXPECT_EQ(at(2, 3), 0x000000u);  // the tip
  EXPECT_EQ(at(3, 5), 0xFFFFFFu);  // inside the arrow
  EXPECT_EQ(at(3, 3), blue);       // beside the tip
  EXPECT_EQ(at(1, 3), blue);
  EXPECT_EQ(at(19, 19), blue);
  // At the corner the arrow is cut, not wrapped.
  frame.pointer_x = 18;
  frame.pointer_y = 18;
  rgb = machine::ComposeRgb(frame);
  EXPECT_EQ(at(18, 18), 0x000000u);
  EXPECT_EQ(at(0, 19), blue);
  frame.pointer_visible = false;
  rgb = machine::ComposeRgb(frame);
  EXPECT_EQ(at(18, 18), blue);
  frame.graphics_mode = false;
  rgb = machine::ComposeRgb(frame);
  EXPECT_EQ(at(5, 5), 0x000000u);
}

}  // namespace
