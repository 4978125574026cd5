// Where the program's pointer is, from the page's mouse events. A page cannot
// move the system pointer, so when the program places its pointer the
// difference to the system pointer is kept and later absolute positions are
// taken relative to it; the same happens when the driver confines the
// pointer to its range, so that moving back answers at once, as a mouse on
// the PC did. Entering the canvas anew starts from the system pointer again.
// With the pointer locked to the page the motion arrives relative anyway.
// Free of browser types so that it can be tested on its own.
#pragma once

namespace platform::web {

class PointerFollower {
 public:
  // The system pointer at (x, y) in picture pixels.
  void Absolute(int x, int y);
  // The system pointer entered the canvas at (x, y): no offset any more.
  void Enter(int x, int y);
  // Motion by (dx, dy) picture pixels while the pointer is locked.
  void Relative(int dx, int dy);
  // The program placed its pointer, or the driver confined it, at (x, y).
  void Place(int x, int y);

  int x() const { return x_; }
  int y() const { return y_; }

 private:
  int x_ = 0;
  int y_ = 0;
  int system_x_ = 0;
  int system_y_ = 0;
  int offset_x_ = 0;
  int offset_y_ = 0;
};

}  // namespace platform::web
