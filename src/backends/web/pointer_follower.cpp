#include "backends/web/pointer_follower.h"

#include <cmath>

namespace machine::web {

void PointerFollower::Axis::Follow(double to) {
  const double by = to - hand;
  const double hand_room = by > 0 ? size - hand : hand;
  const double room = by > 0 ? size - at : at;
  // The ratio of the rooms stays the same along the way, so hand and pointer
  // reach the edge in the same event.
  const double gain = hand_room > 0 && room > hand_room ? room / hand_room : 1.0;
  at += by * gain;
  hand = to;
}

void PointerFollower::SetArea(int width, int height) {
  x_.size = width;
  y_.size = height;
}

void PointerFollower::Absolute(double x, double y) {
  x_.Follow(x);
  y_.Follow(y);
}

void PointerFollower::Enter(double x, double y) {
  x_.hand = x_.at = x;
  y_.hand = y_.at = y;
}

void PointerFollower::Relative(int dx, int dy) {
  // The hand is parked meanwhile; motion after the lock goes on from here.
  x_.at += dx;
  y_.at += dy;
}

void PointerFollower::Place(int x, int y) {
  // The middle of the pixel: a little motion of the hand does not leave it.
  x_.at = x + 0.5;
  y_.at = y + 0.5;
}

int PointerFollower::x() const { return static_cast<int>(std::floor(x_.at)); }
int PointerFollower::y() const { return static_cast<int>(std::floor(y_.at)); }

}  // namespace machine::web
