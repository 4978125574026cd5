// The seam to the backend: when to show the frame, how the user sees it, and
// the few hooks the shell installs.
#include "machine/backend.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>

#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "machine/graphics/graphics.h"

namespace machine {

namespace {

// Stand-ins for entries a backend leaves null: nothing happens, and the clock
// counts real time.
void NoPresent(const Frame&) {}
void NoPump(int) {}
void NoDelay(std::uint32_t) {}
// The start is taken on the first call and before the second clock reading, so the count begins
// near 0 and the difference is never negative.
std::uint64_t SteadyClockUs() {
  static const auto start = std::chrono::steady_clock::now();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
}
void NoSound(std::uint16_t) {}
// A backend that cannot end a tone by itself stays silent rather than buzz.
void NoSoundFor(std::uint16_t, std::uint32_t) {}
void NoWarp(int, int) {}
void NoTextEntry(bool) {}

// Works on its own copy, so the caller's table keeps its nulls. Callers in this file can then call
// each entry without a null test.
Backend Completed(Backend b) {
  if (b.present == nullptr) b.present = NoPresent;
  if (b.pump == nullptr) b.pump = NoPump;
  if (b.delay == nullptr) b.delay = NoDelay;
  if (b.clock_us == nullptr) b.clock_us = SteadyClockUs;
  if (b.sound == nullptr) b.sound = NoSound;
  if (b.sound_for == nullptr) b.sound_for = NoSoundFor;
  if (b.warp_pointer == nullptr) b.warp_pointer = NoWarp;
  if (b.text_entry == nullptr) b.text_entry = NoTextEntry;
  return b;
}

// After this many sync points in a row with nothing new, a poll may wait for
// input: a loop that only polls then sleeps instead of spinning.
constexpr int kIdleSyncPoints = 64;
// How long an idle poll sleeps when the program reads the clock but has not
// said when its next step is due (WakeAt).
constexpr int kClockLoopWaitMs = 10;
// The pointer's rows on the picture, from its hot spot.
constexpr int kArrowRows = 16;

struct PresentState {
  Backend backend = Completed({});
  bool have_shown = false;
  bool shown_graphics_mode = false;
  MousePointerState shown_pointer;
  int idle_sync_points = 0;
  bool frame_computed = false;
  // wake_at_us holds a moment of the backend's clock and counts only while wake_pending is set.
  bool wake_pending = false;
  std::uint64_t wake_at_us = 0;
  // Whether the clock was read since the last sync point; SyncPoint clears it each time.
  bool clock_read = false;
};

// The picture as TakePictureChanges last saw it.
struct ShownPicture {
  bool valid = false;
  int width = 0;
  int height = 0;
  bool has_pixels = false;
  std::array<std::uint32_t, 16> palette{};
  bool pointer_visible = false;
  int pointer_x = 0;
  int pointer_y = 0;
  std::vector<std::uint8_t> pixels;
  // Tells TakePictureChanges which framebuffer rows can be skipped in the comparison.
  std::uint32_t row_mark = 0;  // the graphics kernel's, at the last call
};

PresentState present_state;
ShownPicture shown_picture;
// Kept outside PresentState, so InstallBackend leaves both hooks in place.
QuitHandler quit_handler = nullptr;
StateDumper state_dumper = nullptr;

// Two hidden pointers count as equal wherever they are: moving an invisible pointer is no reason
// to show a frame.
bool SamePointer(const MousePointerState& a, const MousePointerState& b) {
  if (a.visible != b.visible) return false;
  return !a.visible || (a.x == b.x && a.y == b.y);
}

// An arrow of 11 x 16 pixels, hot spot at the tip: 'B' black outline, 'W'
// white, '.' transparent.
constexpr std::array<const char*, 16> kArrow = {
    "B..........",  //
    "BB.........",  //
    "BWB........",  //
    "BWWB.......",  //
    "BWWWB......",  //
    "BWWWWB.....",  //
    "BWWWWWB....",  //
    "BWWWWWWB...",  //
    "BWWWWWWWB..",  //
    "BWWWWWWWWB.",  //
    "BWWWWWBBBBB",  //
    "BWWBWWB....",  //
    "BWB.BWWB...",  //
    "BB..BWWB...",  //
    "B....BWWB..",  //
    "......BB...",  //
};

// Draws the arrow's part on rows [top, bottom).
void DrawArrow(std::uint32_t* rgb, int width, int top, int bottom, int x, int y) {
  for (int row = 0; row < static_cast<int>(kArrow.size()); ++row) {
    const int py = y + row;
    // Only this clips vertically, so the caller must keep [top, bottom) inside the picture. With y
    // = -3 and top = 0, arrow rows 0 to 2 are skipped and row 3 lands on picture row 0.
    if (py < top || py >= bottom) continue;
    for (int col = 0; kArrow[static_cast<std::size_t>(row)][col] != '\0'; ++col) {
      const int px = x + col;
      if (px < 0 || px >= width) continue;
      const char c = kArrow[static_cast<std::size_t>(row)][col];
      if (c == '.') continue;
      rgb[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
          static_cast<std::size_t>(px)] = c == 'W' ? 0xFFFFFFu : 0x000000u;
    }
  }
}

// The smallest span that covers both. The empty cases come first because an empty {0, 0} would
// otherwise stretch {100, 116} to {0, 116}.
RowSpan Union(RowSpan a, RowSpan b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.top, b.top), std::max(a.bottom, b.bottom)};
}

// Clamping cuts the span at the picture's edge: at height 480, y = 470 gives {470, 480}, and y =
// 500 gives {480, 480}, which is empty.
RowSpan PointerRows(bool visible, int y, int height) {
  if (!visible) return {};
  return {std::clamp(y, 0, height), std::clamp(y + kArrowRows, 0, height)};
}

// The first and last rows in which two pictures differ.
RowSpan DifferingRows(const std::uint8_t* a, const std::uint8_t* b, int width, int height) {
  const std::size_t row_bytes = static_cast<std::size_t>(width);
  // Besides being the quick way out, this guarantees that some row differs, which is what ends the
  // two loops below. A height of 0 also returns here.
  if (std::memcmp(a, b, row_bytes * static_cast<std::size_t>(height)) == 0) return {};
  const auto row_differs = [&](int y) {
    const std::size_t at = static_cast<std::size_t>(y) * row_bytes;
    return std::memcmp(a + at, b + at, row_bytes) != 0;
  };
  RowSpan span{0, height};
  while (!row_differs(span.top)) ++span.top;
  while (!row_differs(span.bottom - 1)) --span.bottom;
  return span;
}

// Resolved to RGB, so that a changed colour is noticed even where the pixel indices stay the same.
std::array<std::uint32_t, 16> Palette16() {
  std::array<std::uint32_t, 16> palette{};
  for (int i = 0; i < 16; ++i)
    palette[static_cast<std::size_t>(i)] = PaletteRgb(static_cast<std::uint8_t>(i));
  return palette;
}

// Called only once a poll is allowed to sleep. A pending wake time comes first, then the short
// wait for a loop that reads the clock, then an unlimited wait for input.
int IdleWaitMs() {
  PresentState& s = present_state;
  if (s.wake_pending) {
    // Asks the backend directly, so this reading does not count as the program reading the clock.
    const std::uint64_t now = s.backend.clock_us();
    if (now >= s.wake_at_us) {
      // A wake time serves once. This poll returns without sleeping so the program can act, and
      // later polls wait by the other rules until WakeAt is called again.
      s.wake_pending = false;
      return 0;
    }
    // Rounded up: waking a little early would only make the loop poll again.
    return static_cast<int>(std::min<std::uint64_t>((s.wake_at_us - now + 999) / 1000, INT_MAX));
  }
  return s.clock_read ? kClockLoopWaitMs : kWaitForInput;
}

}  // namespace

void InstallBackend(const Backend& backend) {
  // A fresh state has have_shown false, so the next sync point presents a frame whatever changed
  // before; a pending wake time is dropped as well.
  present_state = PresentState{};
  present_state.backend = Completed(backend);
  shown_picture = ShownPicture{};
}

// The reference is to the live state, so a later InstallBackend changes what it shows.
const Backend& CurrentBackend() { return present_state.backend; }

Frame CurrentFrame() {
  Frame frame;
  frame.pixels = FramePixels();
  frame.width = FrameWidth();
  frame.height = FrameHeight();
  // Without a usable framebuffer the frame still has a size, and its null pixels make
  // ComposeRgbRows paint it black.
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
    frame.pixels = nullptr;
    frame.width = 640;
    frame.height = 480;
  }
  frame.graphics_mode = InGraphicsMode();
  const MousePointerState pointer = CurrentMousePointer();
  frame.pointer_visible = pointer.visible;
  frame.pointer_x = pointer.x;
  frame.pointer_y = pointer.y;
  return frame;
}

void SyncPoint(bool may_wait) {
  PresentState& s = present_state;
  const MousePointerState pointer = CurrentMousePointer();
  const bool graphics_mode = InGraphicsMode();
  const bool changed = FrameChanged() || s.frame_computed || !s.have_shown ||
                       graphics_mode != s.shown_graphics_mode ||
                       !SamePointer(pointer, s.shown_pointer);
  if (changed) {
    // Presenting comes before the change marks are cleared and before input is pumped, so the user
    // sees the result of the last step before the program gets new input.
    s.backend.present(CurrentFrame());
    ClearFrameChanged();
    s.frame_computed = false;
    s.have_shown = true;
    s.shown_graphics_mode = graphics_mode;
    s.shown_pointer = pointer;
    s.idle_sync_points = 0;
  } else if (s.idle_sync_points < kIdleSyncPoints) {
    // The count stops at the limit. The 64th unchanged sync point in a row reaches it and may
    // already wait; after a wait that ended without input the next poll may wait again at once.
    ++s.idle_sync_points;
  }
  const int wait_ms = may_wait && s.idle_sync_points >= kIdleSyncPoints ? IdleWaitMs() : 0;
  // Cleared only after IdleWaitMs has used it, so a loop must read the clock between polls to keep
  // getting the short wait.
  s.clock_read = false;
  s.backend.pump(wait_ms);
}

void WakeAt(std::uint64_t clock_ms) {
  PresentState& s = present_state;
  const std::uint64_t at_us = clock_ms * 1000;
  // Of several requests the earliest wins: 500 ms followed by 800 ms still wakes at 500.
  if (!s.wake_pending || at_us < s.wake_at_us) s.wake_at_us = at_us;
  s.wake_pending = true;
}

// Only sets a flag; several calls before one sync point lead to a single present.
void FrameComputed() { present_state.frame_computed = true; }

void NoteClockRead() { present_state.clock_read = true; }

// Input makes the next polls answer at once.
void NoteInput() { present_state.idle_sync_points = 0; }

std::vector<std::uint32_t> ComposeRgb(const Frame& frame) {
  std::vector<std::uint32_t> rgb(static_cast<std::size_t>(std::max(frame.width, 0)) *
                                     static_cast<std::size_t>(std::max(frame.height, 0)),
                                 0);
  // A height of 0 or less gives an empty span, so nothing is written to the empty buffer.
  ComposeRgbRows(frame, {0, frame.height}, rgb.data());
  return rgb;
}

void ComposeRgbRows(const Frame& frame, RowSpan rows, std::uint32_t* rgb) {
  const int top = std::max(rows.top, 0);
  const int bottom = std::min(rows.bottom, frame.height);
  if (top >= bottom || frame.width <= 0) return;
  const std::size_t width = static_cast<std::size_t>(frame.width);
  // Offsets count from the top of the whole picture, not of the span: row 100 is written at rgb +
  // 100 * width.
  const std::size_t first = static_cast<std::size_t>(top) * width;
  const std::size_t end = static_cast<std::size_t>(bottom) * width;
  // Text mode shows black, and the early return leaves the pointer out too.
  if (!frame.graphics_mode || frame.pixels == nullptr) {
    std::fill(rgb + first, rgb + end, 0u);
    return;
  }
  std::array<std::uint32_t, 256> palette{};
  for (int i = 0; i < 256; ++i)
    palette[static_cast<std::size_t>(i)] = PaletteRgb(static_cast<std::uint8_t>(i));
  // The pointer must be drawn after this, since the colours overwrite the whole span.
  for (std::size_t i = first; i < end; ++i) rgb[i] = palette[frame.pixels[i]];
  if (frame.pointer_visible) {
    DrawArrow(rgb, frame.width, top, bottom, frame.pointer_x, frame.pointer_y);
  }
}

RowSpan TakePictureChanges(const Frame& frame) {
  ShownPicture& s = shown_picture;
  const int width = std::max(frame.width, 0);
  const int height = std::max(frame.height, 0);
  const bool has_pixels = frame.graphics_mode && frame.pixels != nullptr;
  const std::array<std::uint32_t, 16> palette =
      has_pixels ? Palette16() : std::array<std::uint32_t, 16>{};
  // A new palette recolours pixels whose indices did not change, which the byte comparison below
  // cannot see. A change of size or of has_pixels also means that the kept copy does not fit.
  const bool whole = !s.valid || s.width != width || s.height != height ||
                     s.has_pixels != has_pixels || s.palette != palette;
  // Only rows drawn into since the last call can differ, where the frame is
  // the framebuffer.
  RowSpan drawn{0, height};
  if (s.valid && frame.pixels == FramePixels()) {
    int first = 0;
    int last = -1;
    // The kernel reports an inclusive last row, hence the + 1; no rows written gives an empty
    // span.
    drawn = RowsWrittenSince(s.row_mark, first, last) ? RowSpan{first, last + 1} : RowSpan{};
    drawn = {std::min(drawn.top, height), std::min(drawn.bottom, height)};
  }
  // Moved on only after the query above, or the rows written since the last call would be missed.
  s.row_mark = RowWriteMark();
  RowSpan span;
  const std::size_t row_bytes = static_cast<std::size_t>(width);
  if (whole) {
    span = {0, height};
    if (has_pixels)
      s.pixels.assign(frame.pixels, frame.pixels + row_bytes * static_cast<std::size_t>(height));
  } else if (has_pixels) {
    const std::size_t at = static_cast<std::size_t>(drawn.top) * row_bytes;
    // The result counts from the slice's first row, so it is shifted back: with drawn at {100,
    // 200}, a difference in {5, 9} becomes {105, 109}. An empty span stays empty after the shift.
    span = DifferingRows(s.pixels.data() + at, frame.pixels + at, width, drawn.bottom - drawn.top);
    span = {span.top + drawn.top, span.bottom + drawn.top};
    if (!span.Empty()) {
      const std::size_t at = static_cast<std::size_t>(span.top) * row_bytes;
      // Brings the kept copy up to date; rows outside the span are already equal or were not drawn
      // into.
      std::memcpy(s.pixels.data() + at, frame.pixels + at,
                  static_cast<std::size_t>(span.bottom - span.top) * row_bytes);
    }
    // The pointer is drawn only over a picture.
    const bool pointer_moved = s.pointer_visible != frame.pointer_visible ||
                               (frame.pointer_visible &&
                                (s.pointer_x != frame.pointer_x || s.pointer_y != frame.pointer_y));
    if (pointer_moved) {
      // The old place must be repainted to remove the arrow and the new one to draw it. A move
      // from y = 100 to y = 120 adds {100, 136}.
      span = Union(span, PointerRows(s.pointer_visible, s.pointer_y, height));
      span = Union(span, PointerRows(frame.pointer_visible, frame.pointer_y, height));
    }
  }
  s.valid = true;
  s.width = width;
  s.height = height;
  s.has_pixels = has_pixels;
  s.palette = palette;
  s.pointer_visible = frame.pointer_visible;
  s.pointer_x = frame.pointer_x;
  s.pointer_y = frame.pointer_y;
  return span;
}

void SetQuitHandler(QuitHandler handler) { quit_handler = handler; }

void RequestQuit() {
  if (quit_handler != nullptr) {
    quit_handler();
  }
  // Reached also when the handler returns. Halt runs the exit procedures and then throws
  // HaltRequest, so this function never returns normally.
  Halt(0);
}

void SetStateDumper(StateDumper dumper) { state_dumper = dumper; }

// Without a dumper the result is still a valid, empty JSON object.
std::string DumpState() { return state_dumper != nullptr ? state_dumper() : "{}"; }

}  // namespace machine
