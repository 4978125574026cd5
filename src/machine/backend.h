// The seam between the portable machine and a backend (the real window or the
// scripted machine): one small table of functions that the backend fills.
//
// Presentation and pacing: the program never says "show the screen". At every
// point where it reads input or waits (KeyPressed, ReadKey, mouse function 3,
// Delay) the machine shows the frame if something changed since the last
// showing; present() returns after the display's next refresh, which paces
// any loop that draws and polls to one image per refresh, also when the
// drawing changed no pixel (the backend then shows nothing new but still
// waits out the refresh). A loop that only polls shows nothing; once nothing
// has changed for a while, its polls let the backend sleep until input
// arrives or until the next moment the program said its state may change by
// itself (WakeAt in keyboard.h). A loop that computes says so with each image
// (FrameComputed): drawing alone does not tell, since an image of a chain at
// rest draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace machine {

struct Frame {
  const std::uint8_t* pixels = nullptr;  // colour indices, width * height
  int width = 0;
  int height = 0;
  bool graphics_mode = true;  // false: text mode (the picture is not shown)
  bool pointer_visible = false;
  int pointer_x = 0;
  int pointer_y = 0;
};

// pump's wait_ms that waits for input however long it takes.
inline constexpr int kWaitForInput = -1;

struct Backend {
  // Shows the frame (TakePictureChanges says which rows differ from the last
  // one shown; none: show nothing); returns after the display's next refresh.
  void (*present)(const Frame& frame) = nullptr;
  // Collects pending input (PushKey, FeedMouse). With none pending it may
  // wait up to wait_ms milliseconds (kWaitForInput: no limit) and returns as
  // soon as input arrives; 0 never blocks.
  void (*pump)(int wait_ms) = nullptr;
  // Lets ms milliseconds of the backend's time pass, input still collected.
  void (*delay)(std::uint32_t ms) = nullptr;
  // Microseconds since the backend started.
  std::uint64_t (*clock_us)() = nullptr;
  // A tone of hz hertz until the next sound or sound_for call; 0 is silence.
  void (*sound)(std::uint16_t hz) = nullptr;
  // A tone of hz hertz for ms milliseconds of the clock, then silence; returns
  // at once, and the next sound or sound_for call replaces it.
  void (*sound_for)(std::uint16_t hz, std::uint32_t ms) = nullptr;
  // The program placed the pointer; the real pointer follows.
  void (*warp_pointer)(int x, int y) = nullptr;
  // The program reads typed text from now on (an input field), or no longer:
  // a backend with an on-screen keyboard shows it meanwhile.
  void (*text_entry)(bool active) = nullptr;
};

// Called once by a main before the program starts. Entries left null do
// nothing (the clock then counts real time).
void InstallBackend(const Backend& backend);
// The installed backend, every entry filled (for the platform's own use).
const Backend& CurrentBackend();

// A point where the program reads input or waits: shows the frame when it
// changed, then collects input. The keyboard, mouse and Delay call it; Delay
// waits by itself and passes may_wait false.
void SyncPoint(bool may_wait = true);
// Called by a loop that computes (the nonstop run, the experiment mode) after
// each image: the image is a frame to show, also when it changed no pixel.
// The next sync point hands it to the backend, so the loop stays paced to one
// image per refresh, and the idle count starts afresh with every image: the
// loop's polls never wait for input.
void FrameComputed();
// Called by ClockMs: a loop that reads the clock without WakeAt still gets
// its polls woken now and then.
void NoteClockRead();
// The frame as the user sees it, as RGB (0xRRGGBB) pixels with the pointer
// drawn over it when visible; both backends show and save exactly this.
std::vector<std::uint32_t> ComposeRgb(const Frame& frame);
// Rows [top, bottom) of a picture; empty when top >= bottom.
struct RowSpan {
  int top = 0;
  int bottom = 0;
  bool Empty() const { return top >= bottom; }
};
// The same composition for rows [rows.top, rows.bottom) only, into rgb, a
// buffer of width * height pixels that the caller keeps (nothing allocated).
void ComposeRgbRows(const Frame& frame, RowSpan rows, std::uint32_t* rgb);
// For a backend that keeps the picture it shows: the rows in which the frame
// as the user sees it (pixels, colours, pointer) differs from the frame of
// the previous call; all rows on the first call, after a change of size or
// mode, and after InstallBackend. Cheap when nothing changed.
RowSpan TakePictureChanges(const Frame& frame);
// Keys or pointer input arrived (the keyboard buffer and the mouse driver
// call it): the polls that follow do not wait.
void NoteInput();
// The current frame (framebuffer and pointer).
Frame CurrentFrame();

// The window's close button: ends the program the way its menu's end item
// does. The shell installs the handler; without one the program halts with 0.
using QuitHandler = void (*)();
void SetQuitHandler(QuitHandler handler);
void RequestQuit();

// The program's state as a JSON object, for the scripted machine's dump.
using StateDumper = std::string (*)();
void SetStateDumper(StateDumper dumper);
std::string DumpState();

}  // namespace machine
