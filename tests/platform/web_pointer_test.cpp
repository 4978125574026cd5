// The web page's pointer: the page cannot move the system pointer, so the
// program's placements and the driver's range become an offset to it.
#include <gtest/gtest.h>

#include "platform/web/pointer_follower.h"

namespace {

using platform::web::PointerFollower;

TEST(WebPointer, FollowsTheSystemPointerUntilTheProgramPlacesIt) {
  PointerFollower p;
  p.Enter(100, 200);
  p.Absolute(130, 205);
  EXPECT_EQ(p.x(), 130);
  EXPECT_EQ(p.y(), 205);
  // The experiment mode snaps its pointer onto an element: the hand's next
  // motion of 30 pixels moves it 30 pixels from there, as with a warped
  // system pointer in the window.
  p.Place(204, 280);
  p.Absolute(160, 205);
  EXPECT_EQ(p.x(), 234);
  EXPECT_EQ(p.y(), 280);
  p.Absolute(130, 205);
  EXPECT_EQ(p.x(), 204);
}

TEST(WebPointer, EnteringTheCanvasAgainStartsFromTheSystemPointer) {
  PointerFollower p;
  p.Enter(10, 10);
  p.Place(500, 100);
  p.Absolute(20, 10);
  EXPECT_EQ(p.x(), 510);
  p.Enter(300, 300);
  EXPECT_EQ(p.x(), 300);
  EXPECT_EQ(p.y(), 300);
  p.Absolute(301, 302);
  EXPECT_EQ(p.x(), 301);
  EXPECT_EQ(p.y(), 302);
}

TEST(WebPointer, AConfinedPointerAnswersAtOnceWhenMovedBack) {
  PointerFollower p;
  p.Enter(630, 200);
  p.Absolute(639, 200);
  p.Place(634, 200);  // the driver's range ends at 634
  p.Absolute(638, 200);
  EXPECT_EQ(p.x(), 633);
}

TEST(WebPointer, LockedMotionIsRelativeAndAbsoluteMotionGoesOnFromIt) {
  PointerFollower p;
  p.Enter(100, 100);
  p.Place(10, 10);
  p.Relative(5, -3);
  EXPECT_EQ(p.x(), 15);
  EXPECT_EQ(p.y(), 7);
  p.Relative(-20, 0);
  EXPECT_EQ(p.x(), -5);  // the driver confines it, then Place
  // The lock ends with the system pointer where it was parked.
  p.Absolute(102, 100);
  EXPECT_EQ(p.x(), -3);
  EXPECT_EQ(p.y(), 7);
}

}  // namespace
