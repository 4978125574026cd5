// Where the program's pointer is, from the page's pointer events. A page
// cannot move the system pointer, so when the program places its pointer
// (the experiment mode, Esc, menus), or the driver confines it to its range,
// the program's pointer and the hand part. From there the hand's motion moves
// the program's pointer by the same amount, except towards an edge that the
// hand would reach first: that way the program's pointer moves faster, so
// that both arrive at the edge together and every pixel stays within reach
// without the hand leaving the picture. Entering the picture anew, and a
// finger put down, start from the hand again. With the pointer locked the
// motion arrives relative and moves the pointer as it is.
// Free of browser types so that it can be tested on its own.
#pragma once

namespace machine::web {

class PointerFollower {
 public:
  // The picture's size in pixels: the hand's range.
  void SetArea(int width, int height);
  // The hand at (x, y), in picture pixels with their fractions.
  void Absolute(double x, double y);
  // The hand entered the picture at (x, y) (or a finger touched it there):
  // the program's pointer is where the hand is.
  void Enter(double x, double y);
  // Motion by (dx, dy) picture pixels while the pointer is locked.
  void Relative(int dx, int dy);
  // The program placed its pointer, or the driver confined it, at (x, y).
  void Place(int x, int y);

  // The pixel the program's pointer is on.
  int x() const;
  int y() const;

 private:
  struct Axis {
    double size = 640;
    double hand = 0;
    double at = 0;  // the program's pointer, within its pixel
    void Follow(double to);
  };
  Axis x_;
  Axis y_{480};
};

}  // namespace machine::web
