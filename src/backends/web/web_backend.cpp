#include "backends/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backends/web/pointer_follower.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "machine/dos/text.h"
#include "machine/encode/png.h"
#include "recording/recorder.h"
#include "share/share_link.h"

// The bodies are JavaScript: clang-format would split its operators.
// clang-format off
// The page's side (page.js) keeps the events in a queue; the program takes
// them when it polls, never from inside an event handler, so no input can
// arrive while the program is in the middle of a step.
EM_JS(int, web_next_event, (int* out), {
  const e = KaventPage.events.shift();
  if (!e) return 0;
  for (let i = 0; i < 3; ++i) HEAP32[(out >> 2) + i] = e[i] | 0;
  return 1;
});
// Rows [top, bottom) of the picture changed; the pointer comes along for the
// tests (where the program's pointer is).
EM_JS(void, web_present, (const std::uint8_t* rgba, int width, int height, int top, int bottom,
                          int pointer_x, int pointer_y), {
  KaventPage.present(new Uint8ClampedArray(HEAPU8.buffer, rgba + top * width * 4,
                                           (bottom - top) * width * 4),
                     width, height, top, pointer_x, pointer_y);
});
// frames: the frames handed to the page so far, changed or not (the tests
// count them).
EM_ASYNC_JS(void, web_next_frame, (double frames), { await KaventPage.nextFrame(frames); });
EM_ASYNC_JS(void, web_wait_input, (int ms), { await KaventPage.waitInput(ms); });
EM_ASYNC_JS(void, web_rest, (int ms, double frames), { await KaventPage.rest(ms, frames); });
EM_JS(void, web_sound, (int hz), { KaventPage.sound(hz); });
EM_JS(void, web_sound_for, (int hz, int ms), { KaventPage.soundFor(hz, ms); });
EM_JS(void, web_screenshot_ready, (const std::uint8_t* png, int size),
      { KaventPage.screenshotReady(HEAPU8.slice(png, png + size)); });
EM_JS(void, web_ended, (int exit_code), { KaventPage.ended(exit_code); });
EM_JS(void, web_recording, (int active), { KaventPage.recording(active ? true : false); });
// Files of the last recording could not be written (why: the first reason):
// the control offers to write them again.
EM_JS(void, web_recording_held, (const char* why), { KaventPage.recordingHeld(UTF8ToString(why)); });
EM_JS(void, web_text_entry, (int active), { KaventPage.textEntry(active ? true : false); });
// The files of one recording follow: they are named after this time.
EM_JS(void, web_files_begin, (), { KaventPage.filesBegin(); });
// The page offers the file as a download named after the time, then removes it.
EM_JS(void, web_offer_file, (const char* path, const char* suffix),
      { KaventPage.offerFile(UTF8ToString(path), UTF8ToString(suffix)); });
// The program's directory in the browser's storage (storage.js): a listing
// first brings in other pages' saves, a save is stored before it is written.
EM_ASYNC_JS(void, web_refresh_files, (), { await KaventStorage.refresh(); });
EM_ASYNC_JS(int, web_keep_file, (const char* name, const std::uint8_t* bytes, int size), {
  const copy = HEAPU8.slice(bytes, bytes + size);
  return (await KaventStorage.keep(UTF8ToString(name), copy)) ? 1 : 0;
});
EM_JS(void, web_ending, (), { KaventPage.ending(); });
EM_JS(void, web_share_ready, (const char* fragment),
      { KaventPage.shareReady(UTF8ToString(fragment)); });

// clang-format on

// A shared link's record, checked by the reader of files before the program
// starts on it: 1 when it is a configuration.
extern "C" EMSCRIPTEN_KEEPALIVE int kavent_is_configuration(const char* path) {
  const auto bytes = machine::ReadFileBytes(path, config::kConfigFileSize);
  config::ConfigRecord record;
  return bytes && config::DecodeConfig(*bytes, record) == config::ConfigCheck::kOk ? 1 : 0;
}

namespace machine::web {

namespace {

enum EventType {
  kCharacter = 1,    // a: Unicode code point of the key's text
  kControlKey = 2,   // a: the key's byte (Esc, Enter, Backspace, Tab)
  kExtendedKey = 3,  // a: scan code
  kHandAt = 4,       // a, b: picture pixels in kHandUnits
  kHandEnter = 5,    // a, b: picture pixels in kHandUnits (also a finger put down)
  kMouseBy = 6,      // a, b: picture pixels, pointer locked
  kButtons = 7,      // a: 1 left, 2 right, 4 middle
  kScreenshot = 8,
  kRecord = 9,  // starts a recording, or stops it and offers its files
  kShare = 10,  // a: 0 plain, 1 for the experiment, 2 for the nonstop run
};

// The hand's positions arrive in 1/64 of a picture pixel: at large scales a
// hand's pixel is a fraction of a picture pixel, and the pointer's reach
// (PointerFollower) counts them.
constexpr double kHandUnits = 64.0;

// A loop that draws and polls but has shown the same picture for this many
// frames (the experiment mode with the chain at rest, a chain creeping by
// less than a pixel) is at rest: it keeps its frames per second, but the
// page wakes only every kRestPaceMs and computes the frames that fell due
// meanwhile in one go. Asking for animation frames keeps the browser's whole
// frame pipeline busy (9 % of a core), and an unchanged picture needs none.
// Input, or a changed picture, ends the rest.
constexpr int kRestFrames = 120;
constexpr int kRestPaceMs = 200;
// Frames due but not computed when a batch has run this long are dropped: a
// loop slower than the display starts its schedule afresh, as the window's
// does.
constexpr double kRestBehindMs = 1000;

struct PageState {
  PointerFollower pointer;
  int unchanged_frames = 0;
  double frames = 0;              // handed over by the program (the tests count them)
  double unchanged_since_ms = 0;  // when the unchanged frames began
  // At rest: the time the next frame is due at the frame period measured
  // over the unchanged frames, and when the running batch began.
  double due_ms = 0;
  double period_ms = 1000.0 / 60;
  double batch_ms = 0;
  // Frames that fell due at rest and are still to be computed after it.
  int catch_up = 0;
  std::uint16_t buttons = 0;
  std::vector<std::uint32_t> rgba;  // canvas bytes R, G, B, A: little-endian 0xAABBGGRR
  std::vector<std::uint32_t> rgb;   // the picture as last shown
  double start_ms = emscripten_get_now();
};

PageState state;

void FeedPointer() {
  FeedMouse(state.pointer.x(), state.pointer.y(), state.buttons);
  // The driver confines the pointer to its range; motion back answers at once.
  const MousePointerState confined = CurrentMousePointer();
  if (confined.x != state.pointer.x() || confined.y != state.pointer.y()) {
    state.pointer.Place(confined.x, confined.y);
  }
}

void SendScreenshot() {
  const Frame frame = CurrentFrame();
  const std::vector<std::uint8_t> png = EncodePng(ComposeRgb(frame), frame.width, frame.height);
  web_screenshot_ready(png.data(), static_cast<int>(png.size()));
}

// As F12 in the window: the recording's files, each offered as a download
// once it is made. They are made a slice at a time between the program's
// frames (and while it waits for input), so that the picture goes on moving;
// the recording does not change meanwhile, so an "Aufnahme" then starts the
// next recording once they are written. Files that could not be written
// keep the recording held: the next "Aufnahme" writes them again before a
// new recording starts, and the end tries once more.
struct PageFile {
  recording::RecordingFile file;
  const char* suffix;
  std::shared_ptr<recording::FileJob> job;
};
struct PageWrites {
  std::vector<PageFile> files;  // of the recording written last
  std::size_t next = 0;         // the file being made; files.size(): none
  std::vector<PageFile> failed;
  std::string why;          // the first failure's reason
  std::string note;         // dropped images, said after the files
  bool start_next = false;  // "Aufnahme" while writing
};
PageWrites writes;
std::vector<PageFile> held;

// Time for making files in each frame of a computing loop, and in each turn
// of the browser while the program waits for input.
constexpr double kFrameSliceMs = 4;
constexpr double kIdleSliceMs = 12;

bool Writing() { return writes.next < writes.files.size(); }

void BeginWrites(std::vector<PageFile> files) {
  writes.files = std::move(files);
  writes.next = 0;
  writes.failed.clear();
  writes.why.clear();
  // One name for every file of the recording, however long they take.
  web_files_begin();
}

void FileMade(PageFile& file) {
  const std::string path = std::string("/tmp/kavent-recording") + file.suffix;
  std::string error;
  if (file.job->Write(path, error)) {
    web_offer_file(path.c_str(), file.suffix);
    const std::string note = recording::FileNote(file.file);
    if (!note.empty()) std::fprintf(stderr, "kavent: %s\n", note.c_str());
    // Its bytes are the page's now: ten minutes' tables take tens of MB.
    file.job.reset();
  } else {
    std::fprintf(stderr, "kavent: cannot write the recording's %s: %s\n", file.suffix,
                 error.c_str());
    if (writes.why.empty()) writes.why = error;
    writes.failed.push_back(std::move(file));
  }
}

void StartRecording() {
  recording::StartRecording();
  web_recording(recording::RecordingActive() ? 1 : 0);
}

void EndWrites() {
  held = std::move(writes.failed);
  writes.failed.clear();
  writes.files.clear();
  writes.next = 0;
  if (!writes.note.empty()) std::fprintf(stderr, "kavent: %s\n", writes.note.c_str());
  writes.note.clear();
  if (!held.empty()) {
    web_recording_held(writes.why.c_str());
  } else if (writes.start_next) {
    StartRecording();
  } else {
    web_recording(0);
  }
  writes.start_next = false;
}

// Makes files for up to budget_ms (a slice of one file at least), offering
// each as it is done.
void StepWrites(double budget_ms) {
  if (!Writing()) return;
  const double until = emscripten_get_now() + budget_ms;
  do {
    PageFile& file = writes.files[writes.next];
    if (file.job->Step()) {
      FileMade(file);
      ++writes.next;
    }
  } while (Writing() && emscripten_get_now() < until);
  if (!Writing()) EndWrites();
}

void StopRecording() {
  recording::StopRecording();
  std::vector<PageFile> files;
  for (const recording::OfferedFile& offered : recording::OfferedFiles()) {
    files.push_back({offered.file, offered.suffix,
                     std::make_shared<recording::FileJob>(offered.file, offered.options)});
  }
  writes.note = recording::DroppedImagesNote();
  BeginWrites(std::move(files));
  web_recording(0);
}

void ToggleRecording() {
  if (Writing()) {
    writes.start_next = true;
    std::fprintf(stderr, "kavent: the next recording starts when the files are written\n");
    return;
  }
  if (recording::RecordingActive()) {
    StopRecording();
  } else if (!held.empty()) {
    BeginWrites(std::move(held));
    held.clear();
  } else {
    StartRecording();
  }
}

void Handle(const int (&e)[3]) {
  switch (e[0]) {
    case kCharacter: {
      const int byte = Cp437FromUnicode(static_cast<char32_t>(e[1]));
      // Symbols that share a byte with a control key would act as that key.
      if (byte >= 0x20 && byte != 0x7F) PushKey(static_cast<std::uint8_t>(byte));
      break;
    }
    case kControlKey: PushKey(static_cast<std::uint8_t>(e[1])); break;
    case kExtendedKey: PushExtendedKey(static_cast<std::uint8_t>(e[1])); break;
    case kHandAt:
      state.pointer.Absolute(e[1] / kHandUnits, e[2] / kHandUnits);
      FeedPointer();
      break;
    case kHandEnter:
      state.pointer.Enter(e[1] / kHandUnits, e[2] / kHandUnits);
      FeedPointer();
      break;
    case kMouseBy:
      state.pointer.Relative(e[1], e[2]);
      FeedPointer();
      break;
    case kButtons:
      state.buttons = static_cast<std::uint16_t>(e[1] & 7);
      FeedPointer();
      break;
    case kScreenshot: SendScreenshot(); break;
    case kRecord: ToggleRecording(); break;
    case kShare:
      if (e[1] >= 0 && e[1] <= 2) {
        web_share_ready(share::CurrentFragment(static_cast<config::SaveVariant>(e[1])).c_str());
      }
      break;
    default: break;
  }
}

bool HandlePending() {
  bool any = false;
  int e[3] = {0, 0, 0};
  while (web_next_event(e) != 0) {
    Handle(e);
    any = true;
  }
  return any;
}

bool Resting() { return state.unchanged_frames >= kRestFrames; }

// Input or a changed picture: the frames that fell due at rest are still
// computed, back to back, before the animation frames pace the loop again.
void EndRest() {
  if (Resting()) {
    const double behind = emscripten_get_now() - state.due_ms;
    state.catch_up = behind > 0 ? static_cast<int>(behind / state.period_ms) : 0;
  }
  state.unchanged_frames = 0;
}

void BeginRest() {
  const double now = emscripten_get_now();
  state.period_ms =
      std::clamp((now - state.unchanged_since_ms) / (kRestFrames - 1), 1000.0 / 360, 1000.0 / 24);
  state.due_ms = now;
  state.batch_ms = now;
}

// One frame at rest: ahead of its time, the page sleeps until the next batch
// is due (or input comes); behind, it goes on at once, yielding to the
// browser after a frame's time.
void PaceAtRest() {
  state.due_ms += state.period_ms;
  const double now = emscripten_get_now();
  if (state.due_ms > now) {
    web_rest(kRestPaceMs, state.frames);
    state.batch_ms = emscripten_get_now();
    return;
  }
  if (now - state.due_ms > kRestBehindMs) state.due_ms = now;
  if (now - state.batch_ms > state.period_ms) {
    web_wait_input(0);
    state.batch_ms = emscripten_get_now();
  }
}

void Present(const Frame& frame) {
  ++state.frames;
  // Only the rows that differ from the picture on the canvas are composed and
  // handed over; an unchanged picture is not put at all.
  const RowSpan rows = TakePictureChanges(frame);
  if (!rows.Empty()) {
    const std::size_t width = static_cast<std::size_t>(frame.width);
    state.rgb.resize(width * static_cast<std::size_t>(frame.height));
    state.rgba.resize(state.rgb.size());
    ComposeRgbRows(frame, rows, state.rgb.data());
    // One word per pixel: four byte stores each cost the nonstop run a fifth
    // of its frame under a slowed CPU.
    for (std::size_t i = static_cast<std::size_t>(rows.top) * width;
         i < static_cast<std::size_t>(rows.bottom) * width; ++i) {
      const std::uint32_t rgb = state.rgb[i];
      state.rgba[i] = 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
    }
    web_present(reinterpret_cast<const std::uint8_t*>(state.rgba.data()), frame.width, frame.height,
                rows.top, rows.bottom, frame.pointer_x, frame.pointer_y);
    state.pointer.SetArea(frame.width, frame.height);
    EndRest();
  } else if (!Resting() && !Writing()) {
    // Files being made keep the loop on its frames: at rest they would get
    // a slice only every kRestPaceMs.
    if (state.unchanged_frames == 0) state.unchanged_since_ms = emscripten_get_now();
    if (++state.unchanged_frames == kRestFrames) BeginRest();
  }
  // Files being made need every frame, also when the rest began before.
  if (Resting() && !Writing()) {
    PaceAtRest();
    return;
  }
  if (state.catch_up > 0) {
    --state.catch_up;
    return;
  }
  StepWrites(kFrameSliceMs);
  // One picture per animation frame, and the loop paced to the frames
  // also when nothing changed.
  web_next_frame(state.frames);
}

// A poll with a wait sleeps in the browser's event loop until input arrives
// or the time the platform asks for is up (kWaitForInput: input only); a
// busy one only takes what is queued.
void Pump(int wait_ms) {
  if (HandlePending()) {
    EndRest();
    return;
  }
  if (wait_ms == 0) return;
  // Files being made take the wait, a slice in each turn of the browser.
  const double until = emscripten_get_now() + wait_ms;
  while (Writing()) {
    const double left = wait_ms == kWaitForInput ? kIdleSliceMs : until - emscripten_get_now();
    if (left <= 0) return;
    StepWrites(std::min(left, kIdleSliceMs));
    web_wait_input(0);
    if (HandlePending()) {
      EndRest();
      return;
    }
  }
  if (wait_ms == kWaitForInput) {
    web_wait_input(-1);
  } else {
    const double left = until - emscripten_get_now();
    if (left <= 0) return;
    web_wait_input(static_cast<int>(std::ceil(left)));
  }
  if (HandlePending()) EndRest();
}

std::uint64_t ClockUs() {
  return static_cast<std::uint64_t>((emscripten_get_now() - state.start_ms) * 1000.0);
}

void Delay(std::uint32_t ms) {
  const std::uint64_t until = ClockUs() + static_cast<std::uint64_t>(ms) * 1000;
  for (;;) {
    HandlePending();
    const std::uint64_t now = ClockUs();
    if (now >= until) return;
    // Whole milliseconds: the browser's timers have no finer grain.
    const std::uint64_t left_ms = (until - now + 999) / 1000;
    if (Writing()) {
      StepWrites(std::min(static_cast<double>(left_ms), kIdleSliceMs));
      emscripten_sleep(0);
      continue;
    }
    emscripten_sleep(static_cast<unsigned>(std::min<std::uint64_t>(left_ms, 100)));
  }
}

void Sound(std::uint16_t hz) { web_sound(hz); }

// Web Audio ends the tone at its time; the program goes on at once.
void SoundFor(std::uint16_t hz, std::uint32_t ms) {
  web_sound_for(hz, static_cast<int>(std::min<std::uint32_t>(ms, 60000)));
}

void WarpPointer(int x, int y) { state.pointer.Place(x, y); }

void TextEntry(bool active) { web_text_entry(active ? 1 : 0); }

bool KeepFile(const std::string& disk_name, std::span<const std::uint8_t> bytes) {
  return web_keep_file(disk_name.c_str(), bytes.data(), static_cast<int>(bytes.size())) != 0;
}

}  // namespace

Backend PageBackend() {
  state = PageState{};
  Backend backend;
  backend.present = Present;
  backend.pump = Pump;
  backend.delay = Delay;
  backend.clock_us = ClockUs;
  backend.sound = Sound;
  backend.sound_for = SoundFor;
  backend.warp_pointer = WarpPointer;
  backend.text_entry = TextEntry;
  FileKeeper keeper;
  keeper.refresh = web_refresh_files;
  keeper.keep = KeepFile;
  SetFileKeeper(keeper);
  return backend;
}

// Files being made are finished; a recording still running, or one held,
// is written and offered as "Aufnahme" would, and the page keeps its files
// on the end page.
void ShowEnded(int exit_code) {
  web_ending();
  writes.start_next = false;
  const auto finish = [] {
    while (Writing()) StepWrites(1000);
  };
  finish();
  if (recording::RecordingActive() || !held.empty()) ToggleRecording();
  writes.start_next = false;
  finish();
  web_ended(exit_code);
}

}  // namespace machine::web
