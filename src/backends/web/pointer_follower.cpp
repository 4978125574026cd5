#include "backends/web/pointer_follower.h"

namespace platform::web {

void PointerFollower::Absolute(int x, int y) {
  system_x_ = x;
  system_y_ = y;
  x_ = x + offset_x_;
  y_ = y + offset_y_;
}

void PointerFollower::Enter(int x, int y) {
  offset_x_ = 0;
  offset_y_ = 0;
  Absolute(x, y);
}

void PointerFollower::Relative(int dx, int dy) {
  x_ += dx;
  y_ += dy;
  // The system pointer is parked while locked; absolute motion after the
  // lock ends continues from here.
  offset_x_ = x_ - system_x_;
  offset_y_ = y_ - system_y_;
}

void PointerFollower::Place(int x, int y) {
  x_ = x;
  y_ = y;
  offset_x_ = x - system_x_;
  offset_y_ = y - system_y_;
}

}  // namespace platform::web
