// The graphics kernel's own state and the pixel writers its files share.
// Internal to graphics*.cpp; callers use graphics.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/graphics/graphics.h"

namespace machine::gfx {

// A rectangle in absolute screen pixels, corners inclusive; empty when
// x1 > x2 or y1 > y2.
struct ClipRect {
  int x1 = 0, y1 = 0, x2 = -1, y2 = -1;
};

struct ModeInfo {
  std::int16_t driver;
  std::int16_t mode;
  int width;
  int height;
  std::uint16_t max_color;
  std::uint16_t x_aspect;
  std::uint16_t y_aspect;
};

struct GraphicsState {
  GraphicsHardware hardware = GraphicsHardware::kVga;
  bool ega_vga_registered = false;
  bool herc_registered = false;
  bool font_registered[4] = {};  // fonts 1..3 at their numbers

  bool initialised = false;  // InitGraph succeeded, CloseGraph not yet called
  bool graphics_mode = false;
  const ModeInfo* mode = nullptr;
  int width = 640;
  int height = 480;
  std::vector<std::uint8_t> frame;
  // Per-pixel marks: a pixel whose stamp equals the current call's stamp has
  // been touched by that call (XOR drawing, flood fill).
  std::vector<std::uint32_t> stamps;
  std::uint32_t stamp = 0;
  bool frame_changed = false;
  // The write generation in which each row was last drawn into.
  std::vector<std::uint32_t> row_written;
  std::uint32_t write_generation = 1;

  std::int16_t last_error = grOk;
  std::string error_driver_file;
  std::string error_font_file;

  ViewPortType view;
  std::uint16_t color = 15;
  LineSettingsType line;
  std::uint16_t line_pattern = 0xFFFF;  // the bits the line style draws
  std::int16_t write_mode = kCopyPut;
  FillSettingsType fill;
  TextSettingsType text;
  std::int16_t cp_x = 0;
  std::int16_t cp_y = 0;
};

// The kernel's one instance, already one struct; only graphics*.cpp see it.
extern GraphicsState g;

// The framebuffer value a colour number draws.
inline std::uint8_t Ink(std::uint16_t color) {
  if (g.mode != nullptr && g.mode->max_color == 1) return color != 0 ? 1 : 0;
  return static_cast<std::uint8_t>(color & 0x0F);
}

// The drawing area: the viewport with clipping on, else the whole screen.
ClipRect ActiveClip();
ClipRect ScreenRect();
ClipRect Intersect(const ClipRect& a, const ClipRect& b);

// A fresh stamp for one drawing call.
std::uint32_t NewStamp();

// How one call writes pixels. XOR pixels are toggled once per stamp.
struct Pen {
  std::uint8_t ink = 0;
  bool xor_mode = false;
  std::uint32_t stamp = 0;
  ClipRect clip;
};

// The pen for the current colour and write mode (XOR only where asked).
Pen LinePen(bool honour_xor);

inline void Plot(const Pen& pen, int x, int y) {
  if (x < pen.clip.x1 || x > pen.clip.x2 || y < pen.clip.y1 || y > pen.clip.y2) return;
  const std::size_t i =
      static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) + static_cast<std::size_t>(x);
  if (pen.xor_mode) {
    if (g.stamps[i] == pen.stamp) return;
    g.stamps[i] = pen.stamp;
    g.frame[i] ^= pen.ink;
  } else {
    g.frame[i] = pen.ink;
  }
  g.row_written[static_cast<std::size_t>(y)] = g.write_generation;
  g.frame_changed = true;
}

// Rows y1..y2 (inside the screen) were drawn into.
inline void MarkRowsWritten(int y1, int y2) {
  std::fill(g.row_written.begin() + y1, g.row_written.begin() + y2 + 1, g.write_generation);
  g.frame_changed = true;
}

// A line in absolute pixels, both ends included, in the pen and the given
// 16-bit style pattern (bit 15 first); one pixel wide.
void ThinLine(const Pen& pen, int x1, int y1, int x2, int y2, std::uint16_t pattern);
// A line in the current style and thickness.
void StyledLine(const Pen& pen, int x1, int y1, int x2, int y2);
// Fills a rectangle (absolute, corners in any order) with the current fill
// pattern and colour, cut at clip.
void FillRect(const ClipRect& clip, int x1, int y1, int x2, int y2);

// Absolute position of a viewport-relative point.
inline int AbsX(int x) { return g.view.x1 + x; }
inline int AbsY(int y) { return g.view.y1 + y; }

void SetError(std::int16_t code);
// Puts the drawing settings back to the defaults of a fresh mode.
void ResetDefaults();

// The file name of a stroked font (TRIP.CHR ...); empty for an unknown number.
std::string FontFile(std::uint16_t font);

// Text settings after a failed font load.
void ResetTextFont();

}  // namespace machine::gfx
