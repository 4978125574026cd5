/*
 * Drives the mouse driver through its register interface: a function number and arguments go in,
 * and the answers come back in the same registers. Device movement enters by FeedMouse, visibility
 * is read from the current pointer, and pointer moves sent to the backend are recorded in a list.
 * The tests begin with a reset where they depend on a known range, position or show count.
 */
#include "machine/dos/mouse_driver.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "backends/scripted/scripted.h"
#include "machine/backend.h"

namespace {

using machine::MouseFunction;
using machine::MouseRegisters;

// The driver answers by changing the registers in place, so the copy returned holds results where
// the arguments were. Functions that take no position leave cx and dx at 0.
MouseRegisters Call(MouseFunction f, std::uint16_t cx = 0, std::uint16_t dx = 0) {
  MouseRegisters r;
  r.ax = machine::FunctionNumber(f);
  r.cx = cx;
  r.dx = dx;
  machine::MouseInterrupt(r);
  return r;
}

// Kept at namespace scope so that the plain function below can reach it; SetUp empties it so that
// no test sees the moves of another.
std::vector<std::pair<int, int>> warps;
void RecordWarp(int x, int y) { warps.emplace_back(x, y); }

class MouseDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::InstallMachine();
    warps.clear();
  }
  static bool Visible() { return machine::CurrentMousePointer().visible; }
};

TEST_F(MouseDriverTest, ResetCentresHidesAndReportsThreeButtons) {
  // Moves the pointer off the centre first, so that (320, 240), half of 640 x 480, can only come
  // from the reset.
  machine::FeedMouse(5, 7, 0);
  const MouseRegisters r = Call(MouseFunction::kReset);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 3);
  const MouseRegisters pos = Call(MouseFunction::kRead);
  EXPECT_EQ(pos.cx, 320);
  EXPECT_EQ(pos.dx, 240);
  EXPECT_FALSE(Visible());
}

// The driver counts: one show after a reset makes it visible, a second show
// does not go past 0, and each hide needs its own show.
TEST_F(MouseDriverTest, ShowAndHideAreCounted) {
  Call(MouseFunction::kReset);
  Call(MouseFunction::kShow);
  EXPECT_TRUE(Visible());
  Call(MouseFunction::kShow);
  Call(MouseFunction::kHide);
  EXPECT_FALSE(Visible());
  Call(MouseFunction::kShow);
  EXPECT_TRUE(Visible());
  // Traced from the reset, the count goes -1, 0, stays 0 at the second show, then -1, 0, -1, -2,
  // -1, 0. The pointer is visible only at 0.
  Call(MouseFunction::kHide);
  Call(MouseFunction::kHide);
  Call(MouseFunction::kShow);
  EXPECT_FALSE(Visible());
  Call(MouseFunction::kShow);
  EXPECT_TRUE(Visible());
}

TEST_F(MouseDriverTest, RangeConfinesDeviceAndSetPosition) {
  machine::Backend backend;
  backend.warp_pointer = RecordWarp;
  // The recording backend must be installed before the positions are set, or the list checked
  // below would stay empty.
  machine::InstallBackend(backend);
  Call(MouseFunction::kReset);
  Call(MouseFunction::kSetRangeX, 1, 634);
  Call(MouseFunction::kSetRangeY, 1, 449);
  struct Case {
    int x, y;
    int want_x, want_y;
  };
  for (const Case c : {Case{-50, -3, 1, 1}, Case{700, 470, 634, 449}, Case{100, 200, 100, 200},
                       Case{0, 449, 1, 449}}) {
    machine::FeedMouse(c.x, c.y, 1);
    MouseRegisters r = Call(MouseFunction::kRead);
    EXPECT_EQ(r.cx, c.want_x) << "fed " << c.x;
    EXPECT_EQ(r.dx, c.want_y) << "fed " << c.y;
    EXPECT_EQ(r.bx, 1);
    // A negative coordinate travels as a 16-bit pattern: -50 becomes 65486. The driver has to read
    // it as signed to confine it to 1; read as unsigned it would end at 634.
    Call(MouseFunction::kSetPosition, static_cast<std::uint16_t>(c.x),
         static_cast<std::uint16_t>(c.y));
    r = Call(MouseFunction::kRead);
    EXPECT_EQ(r.cx, c.want_x) << "set " << c.x;
    EXPECT_EQ(r.dx, c.want_y) << "set " << c.y;
    ASSERT_FALSE(warps.empty());
    // The backend is sent the confined position and not the one asked for, which keeps the real
    // pointer and the driver's in the same place.
    EXPECT_EQ(warps.back(), std::make_pair(c.want_x, c.want_y));
  }
}

TEST_F(MouseDriverTest, NewRangePullsThePointerInAndResetRestoresTheScreen) {
  Call(MouseFunction::kReset);
  Call(MouseFunction::kSetPosition, 600, 400);
  // The limits are put in order, giving 10 to 300. The pointer at (600, 400) is pulled in at once,
  // without any movement, to x 300 here and y 100 by the next call.
  Call(MouseFunction::kSetRangeX, 300, 10);  // given the wrong way round
  Call(MouseFunction::kSetRangeY, 0, 100);
  MouseRegisters r = Call(MouseFunction::kRead);
  EXPECT_EQ(r.cx, 300);
  EXPECT_EQ(r.dx, 100);
  // The corner (639, 479) would be cut to (300, 100) if the reset kept the old range.
  Call(MouseFunction::kReset);
  Call(MouseFunction::kSetPosition, 639, 479);
  r = Call(MouseFunction::kRead);
  EXPECT_EQ(r.cx, 639);
  EXPECT_EQ(r.dx, 479);
}

TEST_F(MouseDriverTest, WithoutADriverNothingAnswers) {
  machine::SetMouseInstalled(false);
  EXPECT_FALSE(machine::MouseDriverInstalled());
  const MouseRegisters r = Call(MouseFunction::kReset, 11, 22);
  // Zero in ax tells the caller that no driver is there; an installed one answers 0xFFFF.
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, 0);
  Call(MouseFunction::kShow);
  EXPECT_FALSE(Visible());
}

}  // namespace
