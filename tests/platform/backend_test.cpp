#include <gtest/gtest.h>

#include <vector>

#include "platform/backend.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/scripted/scripted.h"

namespace {

void OpenGraphics() {
  platform::RegisterBGIdriver(platform::kVgaDriver);
  platform::RegisterBGIdriver(platform::kHercMonoDriver);
  std::int16_t driver = platform::kDetect, mode = 0;
  platform::InitGraph(driver, mode, "");
  ASSERT_EQ(platform::GraphResult(), platform::grOk);
}

int presents = 0;
std::vector<int> pump_waits;
void CountPresent(const platform::Frame&) { ++presents; }
void RecordPump(int wait_ms) { pump_waits.push_back(wait_ms); }

class SyncPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::InstallMachine();
    presents = 0;
    pump_waits.clear();
    platform::Backend backend;
    backend.present = CountPresent;
    backend.pump = RecordPump;
    platform::InstallBackend(backend);
    platform::SyncPoint();  // the first frame is always shown
    presents = 0;
    pump_waits.clear();
  }
  static int PollsUntilWaiting() {
    for (int polls = 1; polls < 1000; ++polls) {
      pump_waits.clear();
      platform::KeyPressed();
      if (pump_waits.back() == 1) return polls;
    }
    return -1;
  }
};

// Only a change is shown; an idle poll loop settles into waiting for input,
// and any input (or drawing) makes the polls answer at once again.
TEST_F(SyncPointTest, ShowsChangesOnlyAndWaitsWhenIdle) {
  EXPECT_EQ(PollsUntilWaiting(), 64);
  EXPECT_EQ(presents, 0);
  platform::PushKey('a');
  EXPECT_EQ(PollsUntilWaiting(), 64);
  platform::FeedMouse(3, 4, 0);
  EXPECT_EQ(PollsUntilWaiting(), 64);
  EXPECT_EQ(presents, 0);  // the pointer is hidden: nothing to show

  platform::MouseRegisters r;
  r.ax = 0;
  platform::MouseInterrupt(r);
  r.ax = 1;
  platform::MouseInterrupt(r);
  platform::KeyPressed();
  EXPECT_EQ(presents, 1);  // the pointer appeared
  platform::FeedMouse(30, 40, 0);
  platform::KeyPressed();
  platform::KeyPressed();
  EXPECT_EQ(presents, 2);  // it moved, shown once

  OpenGraphics();
  platform::KeyPressed();
  const int after_init = presents;
  EXPECT_GT(after_init, 2);
  platform::PutPixel(1, 1, 4);
  platform::KeyPressed();
  platform::KeyPressed();
  EXPECT_EQ(presents, after_init + 1);
}

TEST(ComposeRgbTest, PointerOverThePictureAndTextModeBlack) {
  scripted::InstallMachine();
  OpenGraphics();
  std::vector<std::uint8_t> pixels(20 * 20, 1);
  platform::Frame frame;
  frame.pixels = pixels.data();
  frame.width = 20;
  frame.height = 20;
  frame.pointer_visible = true;
  frame.pointer_x = 2;
  frame.pointer_y = 3;
  const std::uint32_t blue = platform::PaletteRgb(1);
  std::vector<std::uint32_t> rgb = platform::ComposeRgb(frame);
  const auto at = [&](int x, int y) { return rgb[static_cast<std::size_t>(y * 20 + x)]; };
  EXPECT_EQ(at(2, 3), 0x000000u);   // the tip
  EXPECT_EQ(at(3, 5), 0xFFFFFFu);   // inside the arrow
  EXPECT_EQ(at(3, 3), blue);        // beside the tip
  EXPECT_EQ(at(1, 3), blue);
  EXPECT_EQ(at(19, 19), blue);
  // At the corner the arrow is cut, not wrapped.
  frame.pointer_x = 18;
  frame.pointer_y = 18;
  rgb = platform::ComposeRgb(frame);
  EXPECT_EQ(at(18, 18), 0x000000u);
  EXPECT_EQ(at(0, 19), blue);
  frame.pointer_visible = false;
  rgb = platform::ComposeRgb(frame);
  EXPECT_EQ(at(18, 18), blue);
  frame.graphics_mode = false;
  rgb = platform::ComposeRgb(frame);
  EXPECT_EQ(at(5, 5), 0x000000u);
}

}  // namespace
