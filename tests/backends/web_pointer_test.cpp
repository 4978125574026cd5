// The web page's pointer: the page cannot move the system pointer, so the
// program's placements and the driver's range part the program's pointer
// from the hand, and every pixel must stay within reach all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/web/pointer_follower.h"

namespace {

using machine::web::PointerFollower;

enum class Event { kEnter, kAbsolute, kRelative, kPlace };

// One event with its position (or motion), and where the program's pointer
// must then be, in picture pixels; kAnywhere where the case does not care.
struct Step {
  Event event;
  double x, y;
  int expect_x = kAnywhere, expect_y = kAnywhere;
  static constexpr int kAnywhere = -9999;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

using E = Event;
const Case kCases[] = {
    // The experiment mode snaps its pointer onto an element: the hand's next
    // motion of 30 pixels moves it 30 pixels from there, as with a warped
    // system pointer in the window, where the hand has the longer way to the
    // edge.
    {"FollowsTheHandUntilTheProgramPlacesIt",
     {{E::kEnter, 300, 300},
      {E::kAbsolute, 330, 305, 330, 305},
      {E::kPlace, 204, 280},
      {E::kAbsolute, 300, 275, 174, 250},
      {E::kAbsolute, 270, 245, 144, 220}}},
    // Towards the edge the hand is nearer to, the pointer goes faster in
    // proportion: (640 - 150.5) / (640 - 250) and (480 - 150.5) / (480 - 250).
    {"GoesFasterTowardsTheEdgeTheHandWouldReachFirst",
     {{E::kEnter, 300, 300},
      {E::kPlace, 200, 200},
      {E::kAbsolute, 250, 250, 150, 150},
      {E::kAbsolute, 300, 300, 213, 222}}},
    // Esc puts the pointer on the menu bar with the hand near the far corner:
    // hand and pointer still reach that corner together.
    {"ReachesTheFarCornerTogetherWithTheHand",
     {{E::kEnter, 600.5, 240.5},
      {E::kPlace, 10, 10},
      {E::kAbsolute, 620.25, 360.25, 325, 245},
      {E::kAbsolute, 640, 480, 640, 480}}},
    {"EnteringThePictureAgainStartsFromTheHand",
     {{E::kEnter, 10, 10},
      {E::kPlace, 500, 100},
      {E::kAbsolute, 20, 10, 510, 100},
      {E::kEnter, 300, 300, 300, 300},
      {E::kAbsolute, 301.75, 302.25, 301, 302}}},
    // The driver's range ends at 634.
    {"AConfinedPointerAnswersAtOnceWhenMovedBack",
     {{E::kEnter, 630, 200},
      {E::kAbsolute, 639, 200},
      {E::kPlace, 634, 200},
      {E::kAbsolute, 638, 200, 633}}},
    // Below 0 the driver confines it, then places it; the lock ends with the
    // hand where it was parked.
    {"LockedMotionIsRelativeAndAbsoluteMotionGoesOnFromIt",
     {{E::kEnter, 100, 100},
      {E::kPlace, 10, 10},
      {E::kRelative, 5, -3, 15, 7},
      {E::kRelative, -20, 0, -5},
      {E::kAbsolute, 101, 100, -4, 7}}},
};

class WebPointer : public testing::TestWithParam<Case> {};

TEST_P(WebPointer, FollowsTheEvents) {
  PointerFollower p;
  int n = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    switch (step.event) {
      case E::kEnter: p.Enter(step.x, step.y); break;
      case E::kAbsolute: p.Absolute(step.x, step.y); break;
      case E::kRelative: p.Relative(static_cast<int>(step.x), static_cast<int>(step.y)); break;
      case E::kPlace: p.Place(static_cast<int>(step.x), static_cast<int>(step.y)); break;
    }
    if (step.expect_x != Step::kAnywhere) {
      EXPECT_EQ(p.x(), step.expect_x);
    }
    if (step.expect_y != Step::kAnywhere) {
      EXPECT_EQ(p.y(), step.expect_y);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WebPointer, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
