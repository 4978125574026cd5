// The seam to the backend: when to show the frame, how the user sees it, and
// the few hooks the shell installs.
#include "platform/backend.h"

#include <array>
#include <chrono>

#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/mouse_driver.h"

namespace platform {

namespace {

// Stand-ins for entries a backend leaves null: nothing happens, and the clock
// counts real time.
void NoPresent(const Frame&) {}
// Given to the pump slot, so the wait flag SyncPoint passes is ignored and a polling loop does not
// sleep.
void NoPump(int) {}
void NoDelay(std::uint32_t) {}
// Microseconds since the first call, because the static start is set then: that call gives about
// 0. The steady clock never runs backwards, so differences between readings stay valid when the
// system time is changed.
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

// Works on its own copy and fills each null entry, so the code that calls through CurrentBackend
// needs no null checks. An entry added to Backend that may be null needs its line here too.
Backend Completed(Backend b) {
  if (b.present == nullptr) b.present = NoPresent;
  if (b.pump == nullptr) b.pump = NoPump;
  if (b.delay == nullptr) b.delay = NoDelay;
  if (b.clock_us == nullptr) b.clock_us = SteadyClockUs;
  if (b.sound == nullptr) b.sound = NoSound;
  if (b.sound_for == nullptr) b.sound_for = NoSoundFor;
  if (b.warp_pointer == nullptr) b.warp_pointer = NoWarp;
  return b;
}

// After this many sync points in a row with nothing new, a poll may wait for
// input: a loop that only polls then sleeps instead of spinning.
constexpr int kIdleSyncPoints = 64;

// What the backend was last given, kept so that SyncPoint can tell whether there is something new
// to show.
struct PresentState {
  Backend backend = Completed({});
  bool have_shown = false;
  bool shown_graphics_mode = false;
  MousePointerState shown_pointer;
  int idle_sync_points = 0;
};

PresentState present_state;
// These hooks stand outside PresentState, so installing another backend leaves them in place.
QuitHandler quit_handler = nullptr;
StateDumper state_dumper = nullptr;
RecordingHooks recording_hooks;

// Two hidden pointers are the same wherever they are, so moving a hidden pointer causes no new
// present.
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

// Row 0, column 0 of the arrow lands on (x, y). Each pixel is clipped on its own, so a pointer
// near or beyond an edge is cut off: with width 640 and x = 638 just columns 0 and 1 are drawn.
// rgb must hold width * height values.
void DrawArrow(std::vector<std::uint32_t>& rgb, int width, int height, int x, int y) {
  for (int row = 0; row < static_cast<int>(kArrow.size()); ++row) {
    const int py = y + row;
    if (py < 0 || py >= height) continue;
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

}  // namespace

// Starting from a fresh PresentState clears have_shown, so the new backend gets a frame at its
// first sync point even if nothing was drawn since the last one.
void InstallBackend(const Backend& backend) {
  present_state = PresentState{};
  present_state.backend = Completed(backend);
}

const Backend& CurrentBackend() { return present_state.backend; }

Frame CurrentFrame() {
  Frame frame;
  frame.pixels = FramePixels();
  frame.width = FrameWidth();
  frame.height = FrameHeight();
  // Without a usable picture the frame still gets a positive size, so ComposeRgb returns 640 x 480
  // black pixels instead of an empty picture.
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

void SyncPoint() {
  PresentState& s = present_state;
  const MousePointerState pointer = CurrentMousePointer();
  const bool graphics_mode = InGraphicsMode();
  // The mode and the pointer are compared here as well as the frame's own change flag, since
  // either alters what the user sees.
  const bool changed = FrameChanged() || !s.have_shown ||
                       graphics_mode != s.shown_graphics_mode ||
                       !SamePointer(pointer, s.shown_pointer);
  if (changed) {
    s.backend.present(CurrentFrame());
    // Cleared only once the frame was handed over; clearing it without a present would leave the
    // change unshown.
    ClearFrameChanged();
    s.have_shown = true;
    s.shown_graphics_mode = graphics_mode;
    s.shown_pointer = pointer;
    s.idle_sync_points = 0;
  } else if (s.idle_sync_points < kIdleSyncPoints) {
    ++s.idle_sync_points;
  }
  // The first 63 unchanged sync points in a row pump with 0, the 64th and later ones with 1, until
  // a change or NoteInput sets the count back to 0.
  s.backend.pump(s.idle_sync_points >= kIdleSyncPoints ? 1 : 0);
}

// Input makes the next polls answer at once.
void NoteInput() { present_state.idle_sync_points = 0; }

// Turns palette indices into one 32-bit colour per pixel, row by row. The colours are those of the
// palette at the time of this call, not of when the frame was taken. Outside graphics mode the
// picture stays black, without the pointer.
std::vector<std::uint32_t> ComposeRgb(const Frame& frame) {
  const std::size_t count =
      static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  std::vector<std::uint32_t> rgb(count, 0);
  if (!frame.graphics_mode || frame.pixels == nullptr) return rgb;
  std::array<std::uint32_t, 256> palette{};
  // Looked up once per index rather than once per pixel: 256 calls instead of 307200 for a 640 x
  // 480 frame.
  for (int i = 0; i < 256; ++i) palette[static_cast<std::size_t>(i)] = PaletteRgb(static_cast<std::uint8_t>(i));
  for (std::size_t i = 0; i < count; ++i) rgb[i] = palette[frame.pixels[i]];
  if (frame.pointer_visible) {
    // Drawn last, over the copy, so the program's own frame never contains the arrow.
    DrawArrow(rgb, frame.width, frame.height, frame.pointer_x, frame.pointer_y);
  }
  return rgb;
}

void SetQuitHandler(QuitHandler handler) { quit_handler = handler; }

void RequestQuit() {
  if (quit_handler != nullptr) {
    quit_handler();
  }
  // Reached without a handler, and also when the handler returns: a handler that wants another way
  // out must not return.
  Halt(0);
}

void SetStateDumper(StateDumper dumper) { state_dumper = dumper; }

// Without a dumper the result is an empty JSON object, so a reader that parses it still gets valid
// input.
std::string DumpState() { return state_dumper != nullptr ? state_dumper() : "{}"; }

// Replaces the whole set: a hook left null in the new one is off, even if it was installed before.
void SetRecordingHooks(const RecordingHooks& hooks) { recording_hooks = hooks; }

void StartRecording() {
  if (recording_hooks.start != nullptr) recording_hooks.start();
}

void StopRecording() {
  if (recording_hooks.stop != nullptr) recording_hooks.stop();
}

bool RecordingActive() { return recording_hooks.active != nullptr && recording_hooks.active(); }

// With a hook installed, both the result and the text in error are the hook's.
bool WriteRecording(RecordingFile file, const std::string& path, std::string& error) {
  if (recording_hooks.write == nullptr) {
    error = "nothing recorded";
    return false;
  }
  return recording_hooks.write(file, path, error);
}

}  // namespace platform
