// The web page's pointer: the page cannot move the system pointer, so the
// program's placements and the driver's range become an offset to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/web/pointer_follower.h"

namespace {

using platform::web::PointerFollower;

enum class Event { kEnter, kAbsolute, kRelative, kPlace };

// One event with its position (or motion), and where the program's pointer
// must then be, in picture pixels; kAnywhere where the case does not care.
struct Step {
  Event event;
  int x, y;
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
    // system pointer in the window.
    {"FollowsTheSystemPointerUntilTheProgramPlacesIt",
     {{E::kEnter, 100, 200},
      {E::kAbsolute, 130, 205, 130, 205},
      {E::kPlace, 204, 280},
      {E::kAbsolute, 160, 205, 234, 280},
      {E::kAbsolute, 130, 205, 204, 280}}},
    {"EnteringTheCanvasAgainStartsFromTheSystemPointer",
     {{E::kEnter, 10, 10},
      {E::kPlace, 500, 100},
      {E::kAbsolute, 20, 10, 510, 100},
      {E::kEnter, 300, 300, 300, 300},
      {E::kAbsolute, 301, 302, 301, 302}}},
    // The driver's range ends at 634.
    {"AConfinedPointerAnswersAtOnceWhenMovedBack",
     {{E::kEnter, 630, 200},
      {E::kAbsolute, 639, 200},
      {E::kPlace, 634, 200},
      {E::kAbsolute, 638, 200, 633}}},
    // Below 0 the driver confines it, then places it; the lock ends with the
    // system pointer where it was parked.
    {"LockedMotionIsRelativeAndAbsoluteMotionGoesOnFromIt",
     {{E::kEnter, 100, 100},
      {E::kPlace, 10, 10},
      {E::kRelative, 5, -3, 15, 7},
      {E::kRelative, -20, 0, -5},
      {E::kAbsolute, 102, 100, -3, 7}}},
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
      case E::kRelative: p.Relative(step.x, step.y); break;
      case E::kPlace: p.Place(step.x, step.y); break;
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
