// The pointer layer over the mouse driver.
#include "shell/pointer.h"

#include <gtest/gtest.h>

#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/scripted/scripted.h"
#include "shell/graphics_startup.h"

namespace {

class PointerLayer : public testing::Test {
 protected:
  // The resets run before the start-up calls so that no pointer or graphics state from an earlier
  // test carries over. The pointer comes last, on a graphics screen that is already running. The
  // limits set here leave x in 1..634 and y in 1..449, which the position tests rely on.
  void SetUp() override {
    scripted::InstallMachine();
    shell::ResetPointerState();
    shell::ResetGraphicsStartupState();
    shell::RegisterDrivers();
    shell::RegisterFonts();
    shell::StartGraphics();
    shell::MouseInit();
    shell::SetPointerLimits();
  }
};

TEST_F(PointerLayer, ShowAndHideDoNotCountButTheDriverCallsDo) {
  ASSERT_TRUE(shell::MouseInstalled);
  EXPECT_TRUE(platform::CurrentMousePointer().visible);
  // Two shows are undone by the single hide, so calls to this layer do not nest.
  shell::MouseShow();
  shell::MouseShow();
  shell::MouseHide();
  EXPECT_FALSE(platform::CurrentMousePointer().visible);
  shell::MouseShow();
  EXPECT_TRUE(platform::CurrentMousePointer().visible);

  // A bare hide/show pair nests inside any state of the flag.
  shell::MouseCall(2);
  EXPECT_FALSE(platform::CurrentMousePointer().visible);
  shell::MouseCall(1);
  EXPECT_TRUE(platform::CurrentMousePointer().visible);
}

TEST_F(PointerLayer, PositionsBeyondTheRangeStandAtItsEdge) {
  struct Case {
    std::uint16_t x, y, want_x, want_y;
  };
  // The point 700,470 lies past both upper edges and reads back as 634,449. The last case shows
  // that the edge itself belongs to the range.
  for (const Case c : {Case{0, 0, 1, 1}, Case{700, 470, 634, 449}, Case{300, 200, 300, 200},
                       Case{634, 449, 634, 449}}) {
    shell::MouseSetPos(c.x, c.y);
    shell::MousePoll();
    EXPECT_EQ(shell::MouseX, c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(shell::MouseY, c.want_y) << c.x << "," << c.y;
  }
}

TEST_F(PointerLayer, KeyboardMovesStopAtZeroBeforeTheRangeApplies) {
  shell::MouseSetPos(4, 100);
  // 4 - 10 stops at 0, and the range then lifts it to 1. The next move starts from that polled 1,
  // so it ends at 11 and not at 10.
  shell::MovePointerBy(-10, 0);
  shell::MousePoll();
  EXPECT_EQ(shell::MouseX, 1);
  shell::MovePointerBy(10, 15);
  shell::MousePoll();
  EXPECT_EQ(shell::MouseX, 11);
  EXPECT_EQ(shell::MouseY, 115);
}

TEST_F(PointerLayer, AHeldButtonIsWaitedOutAndWaitingKeysAreDiscarded) {
  scripted::QueueScript("down left\nkey a\nwait 300\nup left\n");
  std::uint64_t released_at = 0;
  const auto result = scripted::Run([&] {
    shell::WaitReleaseAndFlush();
    released_at = scripted::VirtualTimeUs();
  });
  EXPECT_TRUE(result.returned);
  // The script waits in milliseconds and the virtual clock counts microseconds, so a return before
  // 300'000 would mean the held button was not waited out.
  EXPECT_GE(released_at, 300'000u);
  EXPECT_FALSE(platform::KeyPressed());
  EXPECT_FALSE(shell::MouseButtonDown());
}

TEST(PointerWithoutMouse, InitReportsTheMissingDriver) {
  // The fixture is not used here because its machine has a mouse.
  scripted::Options options;
  options.mouse = false;
  scripted::InstallMachine(options);
  shell::ResetPointerState();
  shell::MouseInit();
  EXPECT_FALSE(shell::MouseInstalled);
  EXPECT_FALSE(shell::MouseVisible);
}

}  // namespace
