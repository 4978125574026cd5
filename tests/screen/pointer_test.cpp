// The pointer layer over the mouse driver.
#include "screen/pointer.h"

#include <gtest/gtest.h>

#include "backends/scripted/scripted.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "machine/graphics/graphics.h"
#include "screen/graphics_startup.h"
#include "screen_fixture.h"

namespace {

class PointerLayer : public testing::Test {
 protected:
  void SetUp() override { screen_test::StartScreenMachine(); }
};

// Two shows followed by one hide must leave the pointer hidden, so a repeated show adds nothing
// that later hides would have to undo.
TEST_F(PointerLayer, ShowAndHideDoNotCountButTheDriverCallsDo) {
  ASSERT_TRUE(screen::mouse.MouseInstalled);
  EXPECT_TRUE(machine::CurrentMousePointer().visible);
  screen::MouseShow();
  screen::MouseShow();
  screen::MouseHide();
  EXPECT_FALSE(machine::CurrentMousePointer().visible);
  screen::MouseShow();
  EXPECT_TRUE(machine::CurrentMousePointer().visible);

  // A bare hide/show pair nests inside any state of the flag.
  screen::MouseCall(machine::MouseFunction::kHide);
  EXPECT_FALSE(machine::CurrentMousePointer().visible);
  screen::MouseCall(machine::MouseFunction::kShow);
  EXPECT_TRUE(machine::CurrentMousePointer().visible);
}

// The range is 1 to 634 across and 1 to 449 down. (0, 0) becomes (1, 1), (700, 470) becomes (634,
// 449), and points inside or exactly on the edge come back unchanged.
TEST_F(PointerLayer, PositionsBeyondTheRangeStandAtItsEdge) {
  struct Case {
    std::uint16_t x, y, want_x, want_y;
  };
  for (const Case c : {Case{0, 0, 1, 1}, Case{700, 470, 634, 449}, Case{300, 200, 300, 200},
                       Case{634, 449, 634, 449}}) {
    screen::MouseSetPos(c.x, c.y);
    // The position is read from the mouse fields, which are refreshed by polling and not compared
    // before it.
    screen::MousePoll();
    EXPECT_EQ(screen::mouse.MouseX, c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(screen::mouse.MouseY, c.want_y) << c.x << "," << c.y;
  }
}

// From x = 4 a move by -10 gives -6, which is held at 0 and then raised to the range's 1. As an
// unsigned 16-bit number -6 would be 65530 and would end at the right edge instead. The second
// move starts from the corrected position: 1 + 10 = 11 and 100 + 15 = 115.
TEST_F(PointerLayer, KeyboardMovesStopAtZeroBeforeTheRangeApplies) {
  screen::MouseSetPos(4, 100);
  screen::MovePointerBy(-10, 0);
  screen::MousePoll();
  EXPECT_EQ(screen::mouse.MouseX, 1);
  screen::MovePointerBy(10, 15);
  screen::MousePoll();
  EXPECT_EQ(screen::mouse.MouseX, 11);
  EXPECT_EQ(screen::mouse.MouseY, 115);
}

TEST_F(PointerLayer, AHeldButtonIsWaitedOutAndWaitingKeysAreDiscarded) {
  // The key arrives while the button is down and the release follows 300 ms later, so the wait has
  // to outlast the key before discarding it.
  scripted::QueueScript("down left\nkey a\nwait 300\nup left\n");
  std::uint64_t released_at = 0;
  const auto result = scripted::Run([&] {
    screen::WaitReleaseAndFlush();
    // Taken inside the run, directly after the wait returns, so that it measures the wait itself
    // on the virtual clock.
    released_at = scripted::VirtualTimeUs();
  });
  EXPECT_TRUE(result.returned);
  EXPECT_GE(released_at, 300'000u);
  EXPECT_FALSE(machine::KeyPressed());
  EXPECT_FALSE(screen::MouseButtonDown());
}

// Does not use the fixture, which starts a machine with a mouse. The pointer state is reset first
// so that flags left by an earlier test cannot decide the result.
TEST(PointerWithoutMouse, InitReportsTheMissingDriver) {
  scripted::Options options;
  options.mouse = false;
  scripted::InstallMachine(options);
  screen::ResetPointerState();
  screen::MouseInit();
  EXPECT_FALSE(screen::mouse.MouseInstalled);
  EXPECT_FALSE(screen::mouse.MouseVisible);
}

}  // namespace
