#include "backends/sdl/sdl_backend.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backends/sdl/key_translation.h"
#include "backends/sdl/tone.h"
#include "backends/sdl/window_geometry.h"
#include "machine/dos/dos.h"
#include "machine/dos/keyboard.h"
#include "machine/dos/mouse_driver.h"
#include "machine/encode/png.h"
#include "machine/graphics/graphics.h"
#include "recording/recorder.h"
#include "share/qr_code.h"
#include "share/share_link.h"

namespace machine::sdl {

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr int kSampleRate = 44100;
constexpr std::int16_t kToneAmplitude = 3000;  // of 32767: a speaker, not an alarm
// How often an idle wait looks whether the audio can be paused yet.
constexpr int kAudioCheckMs = 50;
// SDL's audio thread goes on waking once per buffer while its device is
// paused. After this long in silence the program holds the device's lock, and
// the thread sleeps on it until the next tone. (Closing the device instead
// waits for the thread to end and for the sound server to play out what it
// was given: 28 ms with the dummy driver, up to 2 s with PulseAudio.)
constexpr std::uint64_t kAudioParkAfterUs = 3'000'000;

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // The picture scaled by a whole number, for the smooth scaling; null
  // until needed or where the renderer cannot draw into a texture.
  SDL_Texture* prescaled = nullptr;
  int prescaled_width = 0;
  int prescaled_height = 0;
  bool render_targets = false;
  // The texture holds no picture yet, or lost it (device reset): the next
  // present uploads every row.
  bool texture_stale = true;
  bool have_picture = false;
  bool set_up_after_first_picture = false;
  // The composed picture, kept between frames (no allocation per frame).
  std::vector<std::uint32_t> rgb;
  int picture_width = 0;
  int picture_height = 0;
  // The picture size the window was last sized for; a user's resize since
  // is kept until the picture's size changes.
  int window_sized_width = kDefaultWidth;
  int window_sized_height = kDefaultHeight;
  bool sdl_started = false;

  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::uint64_t refresh_us = 16667;
  bool presented = false;
  std::uint64_t last_present_us = 0;

  // The pointer as the program last placed it or the mouse last moved it,
  // in picture pixels. After a warp SDL reports the old position until the
  // warp's own motion event arrives, so the backend keeps it itself.
  int pointer_x = 0;
  int pointer_y = 0;
  std::uint16_t buttons = 0;
  bool warp_after_resize = false;
  int windowed_width = 0;  // the window's size before it went full screen
  int windowed_height = 0;

  // The modifiers of the last key press; the text it produces follows it.
  KeyModifiers text_modifiers;
  bool quit_pending = false;
  bool quit_delivered = false;

  SDL_AudioDeviceID audio = 0;
  bool audio_paused = true;
  std::uint64_t audio_paused_us = 0;
  bool audio_parked = false;  // the program holds the device's lock
  std::unique_ptr<ToneTimeline> tone;
};

WindowState state;

std::uint64_t ClockUs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - state.start)
                                        .count());
}

// --- Picture --------------------------------------------------------------

bool IsFullscreen() {
  return (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// The texture and logical size follow the picture's size (EGA, Hercules).
bool EnsurePicture(int width, int height) {
  if (state.texture != nullptr && width == state.picture_width && height == state.picture_height) {
    return true;
  }
  if (state.texture != nullptr) SDL_DestroyTexture(state.texture);
  state.texture = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_RGB888,
                                    SDL_TEXTUREACCESS_STREAMING, width, height);
  if (state.texture == nullptr) return false;
  state.texture_stale = true;
  state.picture_width = width;
  state.picture_height = height;
  int min_width = 0;
  int min_height = 0;
  SDL_GetWindowMinimumSize(state.window, &min_width, &min_height);
  if (min_width != width || min_height != height) {
    SDL_SetWindowMinimumSize(state.window, width, height);
  }
  const bool maximized = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_MAXIMIZED) != 0;
  if ((width != state.window_sized_width || height != state.window_sized_height) &&
      !IsFullscreen() && !maximized) {
    SDL_Rect usable{0, 0, width, height};
    SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(state.window)), &usable);
    const int scale = InitialScale(width, height, usable.w, usable.h);
    SDL_SetWindowSize(state.window, width * scale, height * scale);
    state.window_sized_width = width;
    state.window_sized_height = height;
  }
  return true;
}

struct Placement {
  Letterbox box;
  Sizes sizes;
};

// Where the picture sits in the window now.
Placement CurrentPlacement() {
  Placement p;
  p.sizes.picture_width = state.picture_width > 0 ? state.picture_width : kDefaultWidth;
  p.sizes.picture_height = state.picture_height > 0 ? state.picture_height : kDefaultHeight;
  SDL_GetRendererOutputSize(state.renderer, &p.sizes.output_width, &p.sizes.output_height);
  SDL_GetWindowSize(state.window, &p.sizes.window_width, &p.sizes.window_height);
  p.box = FitPicture(p.sizes.output_width, p.sizes.output_height, p.sizes.picture_width,
                     p.sizes.picture_height, state.render_targets);
  return p;
}

// The texture of the picture scaled by a whole number, smoothed when drawn.
SDL_Texture* Prescaled(int width, int height) {
  if (state.prescaled != nullptr && state.prescaled_width == width &&
      state.prescaled_height == height) {
    return state.prescaled;
  }
  if (state.prescaled != nullptr) SDL_DestroyTexture(state.prescaled);
  state.prescaled = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_RGB888,
                                      SDL_TEXTUREACCESS_TARGET, width, height);
  state.prescaled_width = width;
  state.prescaled_height = height;
  if (state.prescaled != nullptr) SDL_SetTextureScaleMode(state.prescaled, SDL_ScaleModeLinear);
  return state.prescaled;
}

void Redraw() {
  // Nothing before the first picture: a black frame first would only delay it.
  if (!state.have_picture) return;
  const Placement p = CurrentPlacement();
  const SDL_Rect to{p.box.x, p.box.y, p.box.width, p.box.height};
  // Only the bars beside a picture need the black: in software a clear of
  // the whole window costs about a millisecond per frame.
  if (to.x > 0 || to.y > 0 || to.w < p.sizes.output_width || to.h < p.sizes.output_height) {
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
  }
  SDL_Texture* smoothed = nullptr;
  if (p.box.smooth) {
    smoothed = Prescaled(p.sizes.picture_width * p.box.scale, p.sizes.picture_height * p.box.scale);
    if (smoothed != nullptr &&
        (SDL_SetRenderTarget(state.renderer, smoothed) != 0 ||
         SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr) != 0)) {
      smoothed = nullptr;
    }
    SDL_SetRenderTarget(state.renderer, nullptr);
  }
  SDL_RenderCopy(state.renderer, smoothed != nullptr ? smoothed : state.texture, nullptr, &to);
  SDL_RenderPresent(state.renderer);
  if (!state.set_up_after_first_picture) {
    // What the first picture need not wait for: hiding the system pointer
    // (the program draws its own) loads the desktop's cursor theme, and
    // text input resets the input method.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    state.set_up_after_first_picture = true;
  }
}

// One pass per refresh. With vsync the present has waited for the refresh;
// where it did not (no vsync, a driver that queues frames, or nothing new to
// present), wait out the rest of the period here. The periods follow one
// another from the refresh that was due, not from the moment the sleep
// ended: a wake-up that comes late on a busy machine is made up by the next,
// shorter one, so the loop keeps its images per second.
void PaceToRefresh() {
  std::uint64_t now = ClockUs();
  const std::uint64_t due = state.last_present_us + state.refresh_us;
  if (state.presented && now - state.last_present_us < state.refresh_us * 3 / 4) {
    std::this_thread::sleep_for(std::chrono::microseconds(due - now));
    now = ClockUs();
  }
  // Never ahead of the clock; a pass a whole period late starts afresh.
  const bool on_time = state.presented && now >= due && now - due < state.refresh_us;
  state.presented = true;
  state.last_present_us = on_time ? due : now;
}

void Present(const Frame& frame) {
  Frame shown = frame;
  if (shown.width <= 0 || shown.height <= 0) {
    shown.width = kDefaultWidth;
    shown.height = kDefaultHeight;
    shown.pixels = nullptr;
  }
  RowSpan rows = TakePictureChanges(shown);
  if (!EnsurePicture(shown.width, shown.height)) return;
  if (state.texture_stale) rows = {0, shown.height};
  // A picture equal to the one on the screen is neither uploaded nor
  // presented; the loop is still paced to the refresh.
  if (!rows.Empty()) {
    state.rgb.resize(static_cast<std::size_t>(shown.width) *
                     static_cast<std::size_t>(shown.height));
    ComposeRgbRows(shown, rows, state.rgb.data());
    const SDL_Rect changed{0, rows.top, shown.width, rows.bottom - rows.top};
    const int pitch = shown.width * static_cast<int>(sizeof(std::uint32_t));
    SDL_UpdateTexture(state.texture, &changed,
                      state.rgb.data() + static_cast<std::size_t>(rows.top) *
                                             static_cast<std::size_t>(shown.width),
                      pitch);
    state.texture_stale = false;
    state.have_picture = true;
    Redraw();
  }
  PaceToRefresh();
}

// --- Pointer --------------------------------------------------------------

// The real pointer goes where the program put its own, but only while the
// window has the user's attention: a program never drags the pointer away
// from another application.
void WarpRealPointer() {
  if (SDL_GetKeyboardFocus() != state.window && SDL_GetMouseFocus() != state.window) return;
  const Placement p = CurrentPlacement();
  const WindowPoint point = PictureToWindow(state.pointer_x, state.pointer_y, p.box, p.sizes);
  if (point.x < 0 || point.y < 0 || point.x >= p.sizes.window_width ||
      point.y >= p.sizes.window_height) {
    return;
  }
  SDL_WarpMouseInWindow(state.window, point.x, point.y);
}

void WarpPointer(int x, int y) {
  state.pointer_x = x;
  state.pointer_y = y;
  // Motion that was queued before the program placed the pointer is stale.
  SDL_FlushEvent(SDL_MOUSEMOTION);
  WarpRealPointer();
}

std::uint16_t ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
  }
}

void FeedPointer() { FeedMouse(state.pointer_x, state.pointer_y, state.buttons); }

// --- Keyboard -------------------------------------------------------------

KeyId ToKeyId(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_ESCAPE: return KeyId::kEscape;
    case SDL_SCANCODE_RETURN: return KeyId::kReturn;
    case SDL_SCANCODE_RETURN2: return KeyId::kReturn;
    case SDL_SCANCODE_KP_ENTER: return KeyId::kKeypadEnter;
    case SDL_SCANCODE_BACKSPACE: return KeyId::kBackspace;
    case SDL_SCANCODE_TAB: return KeyId::kTab;
    case SDL_SCANCODE_UP: return KeyId::kUp;
    case SDL_SCANCODE_DOWN: return KeyId::kDown;
    case SDL_SCANCODE_LEFT: return KeyId::kLeft;
    case SDL_SCANCODE_RIGHT: return KeyId::kRight;
    case SDL_SCANCODE_HOME: return KeyId::kHome;
    case SDL_SCANCODE_END: return KeyId::kEnd;
    case SDL_SCANCODE_PAGEUP: return KeyId::kPageUp;
    case SDL_SCANCODE_PAGEDOWN: return KeyId::kPageDown;
    case SDL_SCANCODE_INSERT: return KeyId::kInsert;
    case SDL_SCANCODE_DELETE: return KeyId::kDelete;
    case SDL_SCANCODE_F1: return KeyId::kF1;
    case SDL_SCANCODE_F2: return KeyId::kF2;
    case SDL_SCANCODE_F3: return KeyId::kF3;
    case SDL_SCANCODE_F4: return KeyId::kF4;
    case SDL_SCANCODE_F5: return KeyId::kF5;
    case SDL_SCANCODE_F6: return KeyId::kF6;
    case SDL_SCANCODE_F7: return KeyId::kF7;
    case SDL_SCANCODE_F8: return KeyId::kF8;
    case SDL_SCANCODE_F9: return KeyId::kF9;
    case SDL_SCANCODE_F10: return KeyId::kF10;
    case SDL_SCANCODE_F11: return KeyId::kF11;
    case SDL_SCANCODE_F12: return KeyId::kF12;
    case SDL_SCANCODE_PRINTSCREEN: return KeyId::kPrintScreen;
    case SDL_SCANCODE_KP_0: return KeyId::kKeypad0;
    case SDL_SCANCODE_KP_1: return KeyId::kKeypad1;
    case SDL_SCANCODE_KP_2: return KeyId::kKeypad2;
    case SDL_SCANCODE_KP_3: return KeyId::kKeypad3;
    case SDL_SCANCODE_KP_4: return KeyId::kKeypad4;
    case SDL_SCANCODE_KP_5: return KeyId::kKeypad5;
    case SDL_SCANCODE_KP_6: return KeyId::kKeypad6;
    case SDL_SCANCODE_KP_7: return KeyId::kKeypad7;
    case SDL_SCANCODE_KP_8: return KeyId::kKeypad8;
    case SDL_SCANCODE_KP_9: return KeyId::kKeypad9;
    case SDL_SCANCODE_KP_PERIOD: return KeyId::kKeypadPeriod;
    default: return KeyId::kOther;
  }
}

KeyModifiers ToModifiers(Uint16 mod) {
  KeyModifiers m;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.left_alt = (mod & KMOD_LALT) != 0;
  m.right_alt = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
  m.num_lock = (mod & KMOD_NUM) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  return m;
}

void ToggleFullscreen() {
  if (IsFullscreen()) {
    SDL_SetWindowFullscreen(state.window, 0);
    // Back to the size it had; without a window manager SDL would keep
    // believing the full screen's.
    SDL_SetWindowSize(state.window, state.windowed_width, state.windowed_height);
  } else {
    SDL_GetWindowSize(state.window, &state.windowed_width, &state.windowed_height);
    SDL_SetWindowFullscreen(state.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  // The picture moved under the real pointer: bring it back onto the
  // program's pointer once the new size is known.
  state.warp_after_resize = true;
  Redraw();
}

// kavent-YYYYMMDD-HHMMSS, with -2, -3, ... when a file of that name with
// one of the suffixes exists already.
template <typename Suffixes>
std::string FreeTimeStampedName(const Suffixes& suffixes) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string base;
  for (int attempt = 1; attempt < 100; ++attempt) {
    base = TimeStampedName(local, attempt);
    std::error_code error;
    if (std::none_of(std::begin(suffixes), std::end(suffixes), [&](const char* suffix) {
          return std::filesystem::exists(base + suffix, error);
        })) {
      break;
    }
  }
  return base;
}

void SaveScreenshot() {
  const Frame frame = CurrentFrame();
  static constexpr const char* kPng[] = {".png"};
  const std::string name = FreeTimeStampedName(kPng) + ".png";
  if (!WritePng(name, ComposeRgb(frame), frame.width, frame.height)) {
    std::fprintf(stderr, "kavent: cannot write the screenshot %s\n", name.c_str());
  }
}

constexpr const char* kTitle = "KAVENT 1 L";
constexpr const char* kRecordingTitle = "KAVENT 1 L  \u25CF Aufnahme";

constexpr const char* kHeldTitle =
    "KAVENT 1 L  \u25CB Aufnahme nicht geschrieben: F12 schreibt sie";

// The recording's files are written on a thread of their own, so that the
// window goes on presenting every refresh meanwhile (written on the main
// loop, a 20-s recording froze it for 150 ms). The thread reads the
// recording, which therefore does not change until it is done: an F12
// meanwhile starts the next recording when the files are written. Files
// that could not be written keep the recording held: the next F12 writes
// them again before a new recording starts, and quitting tries once more.
struct RecordingFileJob {
  recording::RecordingFile file = recording::RecordingFile::kCsv;
  std::string name;
  recording::RecordingWriter write;
  bool written = false;
  bool said = false;  // named on the terminal as written
  std::string error;
};

struct RecordingWrites {
  std::vector<RecordingFileJob> jobs;  // of the recording written last
  std::thread thread;
  std::atomic<bool> finished{false};
  bool start_next = false;  // F12 while writing
  std::string note;         // dropped images, said after the files
};

RecordingWrites writes;
Uint32 writes_done_event = static_cast<Uint32>(-1);

bool Writing() { return writes.thread.joinable(); }

bool Held() {
  return !Writing() && std::any_of(writes.jobs.begin(), writes.jobs.end(),
                                   [](const RecordingFileJob& job) { return !job.written; });
}

void WriteJobs() {
  for (RecordingFileJob& job : writes.jobs) {
    if (job.written) continue;
    job.error.clear();
    job.written = job.write(job.name, job.error);
  }
}

void BeginWrites() {
  writes.finished = false;
  writes.thread = std::thread([] {
    WriteJobs();
    writes.finished = true;
    // Wakes a main loop that sleeps on its events.
    SDL_Event done{};
    done.type = writes_done_event;
    if (writes_done_event != static_cast<Uint32>(-1)) SDL_PushEvent(&done);
  });
}

// The files are written (or the thread ended): the terminal names each one,
// or says why it could not be written; a held recording says so in the title.
void EndWrites(bool quitting = false) {
  if (Writing()) writes.thread.join();
  for (RecordingFileJob& job : writes.jobs) {
    if (job.written && !job.said) {
      std::fprintf(stderr, "kavent: recording written to %s\n", job.name.c_str());
      const std::string note = recording::FileNote(job.file);
      if (!note.empty()) std::fprintf(stderr, "kavent: %s\n", note.c_str());
      job.said = true;
    } else if (!job.written) {
      std::fprintf(stderr, "kavent: cannot write the recording %s: %s\n", job.name.c_str(),
                   job.error.c_str());
    }
  }
  if (!writes.note.empty()) std::fprintf(stderr, "kavent: %s\n", writes.note.c_str());
  writes.note.clear();
  if (Held()) {
    std::fprintf(stderr, quitting
                             ? "kavent: the recording is lost: its files could not be written\n"
                             : "kavent: the recording is kept; F12 writes it again (quitting "
                               "tries once more)\n");
  }
  if (state.window != nullptr) {
    SDL_SetWindowTitle(state.window, Held()                         ? kHeldTitle
                                     : recording::RecordingActive() ? kRecordingTitle
                                                                    : kTitle);
  }
}

// Stops a running recording and writes its files (recording::OfferedFiles)
// into the current directory under one free time-stamped name, on the
// writing thread; false when none was running.
bool StopRecording() {
  if (!recording::RecordingActive()) return false;
  recording::StopRecording();
  SDL_SetWindowTitle(state.window, kTitle);
  const std::string base = FreeTimeStampedName(recording::kOfferedSuffixes);
  writes.jobs.clear();
  for (const recording::OfferedFile& offered : recording::OfferedFiles()) {
    RecordingFileJob job;
    job.file = offered.file;
    job.name = base + offered.suffix;
    job.write = recording::PrepareRecordingFile(offered.file, offered.options);
    writes.jobs.push_back(std::move(job));
  }
  writes.note = recording::DroppedImagesNote();
  BeginWrites();
  return true;
}

void StartRecording() {
  recording::StartRecording();
  if (recording::RecordingActive()) SDL_SetWindowTitle(state.window, kRecordingTitle);
}

// Called from the events: the thread is done.
void NoteWritesDone() {
  if (!Writing() || !writes.finished) return;
  EndWrites();
  if (writes.start_next && !Held()) StartRecording();
  writes.start_next = false;
}

// F12: starts a recording; pressed again, it stops it and writes the files.
// A held recording is written again first.
void ToggleRecording() {
  if (Writing()) {
    writes.start_next = true;
    std::fprintf(stderr, "kavent: the next recording starts when the files are written\n");
    return;
  }
  if (StopRecording()) return;
  if (Held()) {
    BeginWrites();
    return;
  }
  StartRecording();
}

// At the end: the files being written are waited for, a recording still
// running is written, and a held one is tried once more.
void FinishRecordings() {
  if (Writing()) writes.thread.join();
  if (recording::RecordingActive()) {
    StopRecording();
  } else if (Held()) {
    BeginWrites();
  }
  EndWrites(true);
}

// Shift+F12, the page's "Teilen": the state as a link (printed, and written
// as -link.txt) and its QR code (-qr.png) in the current directory.
void ShareState() {
  const share::PageAddress page = share::LinkPageAddress();
  const std::string link =
      share::MakeLink(page.address, share::CurrentFragment(config::SaveVariant::kPlain));
  static constexpr const char* kLinkFiles[] = {"-link.txt", "-qr.png"};
  const std::string base = FreeTimeStampedName(kLinkFiles);
  std::vector<std::uint8_t> text(link.begin(), link.end());
  text.push_back('\n');
  const std::vector<std::uint8_t> code = share::QrCodePng(link);
  using File = std::pair<const char*, const std::vector<std::uint8_t>*>;
  std::printf("%s\n", link.c_str());
  std::fflush(stdout);
  for (const auto& [suffix, bytes] : {File{"-link.txt", &text}, File{"-qr.png", &code}}) {
    const std::string name = base + suffix;
    if (!bytes->empty() && WriteFileReplacing(name, *bytes)) {
      std::fprintf(stderr, "kavent: link written to %s\n", name.c_str());
    } else {
      std::fprintf(stderr, "kavent: cannot write the link %s\n", name.c_str());
    }
  }
  if (page.local_only) {
    std::fprintf(stderr,
                 "kavent: the link opens %s, on this computer only; set KAVENT_PAGE_URL to the "
                 "page on the school's server for the class's tablets\n",
                 page.address.c_str());
  }
}

void HandleKeyDown(const SDL_KeyboardEvent& key) {
  const KeyModifiers modifiers = ToModifiers(key.keysym.mod);
  state.text_modifiers = modifiers;
  const KeyAction action = TranslateKeyDown(ToKeyId(key.keysym.scancode), modifiers);
  switch (action.kind) {
    case KeyAction::Kind::kNone: break;
    case KeyAction::Kind::kKey: PushKey(action.code); break;
    case KeyAction::Kind::kExtendedKey: PushExtendedKey(action.code); break;
    case KeyAction::Kind::kToggleFullscreen:
      if (key.repeat == 0) ToggleFullscreen();
      break;
    case KeyAction::Kind::kScreenshot:
      if (key.repeat == 0) SaveScreenshot();
      break;
    case KeyAction::Kind::kRecord:
      if (key.repeat == 0) ToggleRecording();
      break;
    case KeyAction::Kind::kShare:
      if (key.repeat == 0) ShareState();
      break;
  }
}

// --- Events ---------------------------------------------------------------

std::uint64_t RefreshPeriodUs();

void HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: state.quit_pending = true; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Redraw();
      if (state.warp_after_resize) {
        state.warp_after_resize = false;
        WarpRealPointer();
      }
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: state.refresh_us = RefreshPeriodUs(); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED: Redraw(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // The release of a button held while the focus went elsewhere may
      // never come.
      if (state.buttons != 0) {
        state.buttons = 0;
        FeedPointer();
      }
      break;
    default: break;
  }
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: state.quit_pending = true; break;
    default:
      if (event.type == writes_done_event) NoteWritesDone();
      break;
    case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
    case SDL_KEYDOWN: HandleKeyDown(event.key); break;
    case SDL_TEXTINPUT:
      for (const char byte : TranslateTextInput(event.text.text, state.text_modifiers)) {
        PushKey(static_cast<std::uint8_t>(byte));
      }
      break;
    case SDL_MOUSEMOTION: {
      const Placement p = CurrentPlacement();
      const PicturePoint point = WindowToPicture(event.motion.x, event.motion.y, p.box, p.sizes);
      state.pointer_x = point.x;
      state.pointer_y = point.y;
      FeedPointer();
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The kept position, not the event's: after a warp the event still
      // carries the old one.
      const std::uint16_t bit = ButtonBit(event.button.button);
      if (event.type == SDL_MOUSEBUTTONDOWN) {
        state.buttons = static_cast<std::uint16_t>(state.buttons | bit);
      } else {
        state.buttons = static_cast<std::uint16_t>(state.buttons & ~bit);
      }
      FeedPointer();
      break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      // The texture's contents are lost; the next change uploads it whole.
      state.texture_stale = true;
      Redraw();
      break;
  }
}

void RestAudio();

void Pump(int wait_ms) {
  SDL_Event event;
  RestAudio();
  // Until the audio has played out a tone and could be paused, come back for
  // it now and then; once paused, come back to park its thread.
  if (state.audio != 0 && !state.audio_parked) {
    int audio_wait_ms = kAudioCheckMs;
    if (state.audio_paused) {
      const std::uint64_t park_us = state.audio_paused_us + kAudioParkAfterUs;
      const std::uint64_t now = ClockUs();
      audio_wait_ms = park_us > now ? static_cast<int>((park_us - now) / 1000 + 1) : 0;
    }
    if (wait_ms == kWaitForInput || wait_ms > audio_wait_ms) wait_ms = audio_wait_ms;
  }
  // The wait returns at once when something is pending; each SDL call reads
  // the X connection, so an idle poll makes just this one.
  bool have = false;
  if (wait_ms == kWaitForInput) {
    have = SDL_WaitEvent(&event) != 0;
  } else if (wait_ms > 0) {
    have = SDL_WaitEventTimeout(&event, wait_ms) != 0;
  } else {
    have = SDL_PollEvent(&event) != 0;
  }
  while (have) {
    HandleEvent(event);
    have = SDL_PollEvent(&event) != 0;
  }
  // Last, once the queue is read: the quit unwinds the program from here.
  if (state.quit_pending && !state.quit_delivered) {
    state.quit_delivered = true;
    RequestQuit();
  }
}

// --- Time and sound -----------------------------------------------------

void Delay(std::uint32_t ms) {
  const std::uint64_t until = ClockUs() + static_cast<std::uint64_t>(ms) * 1000;
  for (;;) {
    const std::uint64_t now = ClockUs();
    if (now >= until) return;
    const std::uint64_t left_us = until - now;
    if (left_us >= 1000) {
      Pump(static_cast<int>(std::min<std::uint64_t>(left_us / 1000, 100)));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(left_us));
    }
  }
}

// The audio device plays only while a tone sounds or is still to be played;
// in silence it is paused, and the callback does no work; after a longer
// silence its thread is parked.
void ResumeAudio() {
  if (!state.audio_paused || state.audio == 0) return;
  state.tone->Resume();
  SDL_PauseAudioDevice(state.audio, 0);
  state.audio_paused = false;
  // Unparked last: the thread's first buffer is then the tone's, not silence.
  if (state.audio_parked) {
    SDL_UnlockAudioDevice(state.audio);
    state.audio_parked = false;
  }
}

void RestAudio() {
  if (state.audio == 0 || state.audio_parked) return;
  if (!state.audio_paused) {
    if (!state.tone->Silent()) return;
    SDL_PauseAudioDevice(state.audio, 1);
    state.audio_paused = true;
    state.audio_paused_us = ClockUs();
  } else if (ClockUs() - state.audio_paused_us >= kAudioParkAfterUs) {
    SDL_LockAudioDevice(state.audio);
    state.audio_parked = true;
  }
}

void Sound(std::uint16_t hz) {
  if (!state.tone) return;
  state.tone->Set(ClockUs(), hz);
  if (hz != 0) ResumeAudio();
}

// The audio thread ends the tone at its time; the program goes on at once.
void SoundFor(std::uint16_t hz, std::uint32_t ms) {
  if (!state.tone) return;
  const std::uint64_t start_us = ClockUs();
  state.tone->Set(start_us, hz);
  state.tone->Set(start_us + static_cast<std::uint64_t>(ms) * 1000, 0);
  if (hz != 0) ResumeAudio();
}

void SDLCALL FillAudio(void* user_data, Uint8* stream, int length) {
  auto* tone = static_cast<ToneTimeline*>(user_data);
  tone->Render(reinterpret_cast<std::int16_t*>(stream),
               static_cast<std::size_t>(length) / sizeof(std::int16_t), ClockUs());
}

void OpenSound() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = FillAudio;
  SDL_AudioSpec have{};
  // The timeline exists before the callback can run. No changes to the
  // wanted format are allowed: SDL converts to the device's.
  state.tone = std::make_unique<ToneTimeline>(kSampleRate, kToneAmplitude);
  want.userdata = state.tone.get();
  state.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (state.audio == 0) {
    // No sound card: the program goes on silently.
    state.tone.reset();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  // Paused until the first tone.
  state.audio_paused = true;
  state.audio_paused_us = ClockUs();
}

std::uint64_t RefreshPeriodUs() {
  SDL_DisplayMode mode{};
  const int display = std::max(0, SDL_GetWindowDisplayIndex(state.window));
  int hz = 60;
  if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    hz = std::clamp(mode.refresh_rate, 24, 360);
  }
  return 1000000 / static_cast<std::uint64_t>(hz);
}

SDL_Renderer* CreateRenderer() {
  const Uint32 tries[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC,
                          SDL_RENDERER_PRESENTVSYNC, 0, SDL_RENDERER_SOFTWARE};
  for (const Uint32 flags : tries) {
    if (SDL_Renderer* renderer = SDL_CreateRenderer(state.window, -1, flags)) {
      SDL_RendererInfo info{};
      state.render_targets = SDL_GetRendererInfo(renderer, &info) == 0 &&
                             (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
      return renderer;
    }
  }
  return nullptr;
}

// SDL's drivers without a screen. When no other opens, SDL falls back to
// them, and the window would run invisibly for ever; only a user or a test
// that names one in SDL_VIDEODRIVER wants it.
bool ScreenlessDriverUnasked(const char* driver) {
  if (driver == nullptr) return true;
  bool screenless = false;
  for (const char* name : {"offscreen", "dummy", "evdev"}) {
    if (SDL_strcasecmp(driver, name) == 0) screenless = true;
  }
  if (!screenless) return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked == nullptr) return true;
  // SDL takes a comma-separated list of drivers to try.
  std::string list(asked);
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    if (SDL_strcasecmp(list.substr(from, comma - from).c_str(), driver) == 0) return false;
    from = comma + 1;
  }
  return true;
}

std::string NoScreenReason() {
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  const bool none = (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
  return none
             ? "no graphical screen to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)"
             : "no graphical screen to open the window on (SDL could open no video device)";
}

}  // namespace

bool OpenWindow(std::string& error) {
  state = WindowState{};
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_APP_NAME, "KAVENT 1 L");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // SDL's software renderer, without the OpenGL test SDL would make for its
  // window surface: no GL context at all, so the first picture comes 100 to
  // 300 ms sooner, and on Mesa's software GL a frame costs a tenth of the CPU
  // (docs/window.md). SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION in
  // the environment still choose otherwise.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A window among others, not a game: leave the desktop's compositor on.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  state.sdl_started = true;
  if (ScreenlessDriverUnasked(SDL_GetCurrentVideoDriver())) {
    error = NoScreenReason();
    CloseWindow();
    return false;
  }
  writes_done_event = SDL_RegisterEvents(1);

  SDL_Rect usable{0, 0, kDefaultWidth, kDefaultHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = InitialScale(kDefaultWidth, kDefaultHeight, usable.w, usable.h);
  state.window =
      SDL_CreateWindow("KAVENT 1 L", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kDefaultWidth * scale, kDefaultHeight * scale, SDL_WINDOW_RESIZABLE);
  if (state.window != nullptr) state.renderer = CreateRenderer();
  if (state.renderer == nullptr) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    CloseWindow();
    return false;
  }
  state.refresh_us = RefreshPeriodUs();
  OpenSound();
  return true;
}

Backend WindowBackend() {
  Backend backend;
  backend.present = Present;
  backend.pump = Pump;
  backend.delay = Delay;
  backend.clock_us = ClockUs;
  backend.sound = Sound;
  backend.sound_for = SoundFor;
  backend.warp_pointer = WarpPointer;
  return backend;
}

void CloseWindow() {
  // The user asked to quit: the window leaves the screen first. What follows
  // may take a while: a recording's files, and closing the sound device,
  // which waits for the sound server to play out (up to 1.5 s, PulseAudio).
  if (state.window != nullptr) SDL_HideWindow(state.window);
  FinishRecordings();
  if (state.prescaled != nullptr) SDL_DestroyTexture(state.prescaled);
  if (state.texture != nullptr) SDL_DestroyTexture(state.texture);
  state.prescaled = nullptr;
  if (state.renderer != nullptr) SDL_DestroyRenderer(state.renderer);
  if (state.window != nullptr) SDL_DestroyWindow(state.window);
  state.texture = nullptr;
  state.renderer = nullptr;
  state.window = nullptr;
  // Closing waits for the audio thread, which must not sleep on the lock.
  if (state.audio_parked) SDL_UnlockAudioDevice(state.audio);
  state.audio_parked = false;
  if (state.audio != 0) SDL_CloseAudioDevice(state.audio);
  state.audio = 0;
  state.tone.reset();
  if (state.sdl_started) SDL_Quit();
  state.sdl_started = false;
}

}  // namespace machine::sdl
