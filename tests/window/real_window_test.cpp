// kavent in a real X server: keys and mouse moves reach the program, the
// program's pointer placement reaches the real pointer and comes back
// unchanged, the picture is scaled and letterboxed (or fills a small screen),
// Print Screen saves what the window shows, a still picture is not presented
// again, a quick click is not lost, and a quit request ends the program with
// exit code 0.
//
// Our pointer is drawn into the picture by the platform, so it shows on
// screenshots (the X cursor does not). Its pixels are taken from the
// platform's own composition and looked for on the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "backends/sdl/window_geometry.h"
#include "machine/backend.h"
#include "menus/menu_tree.h"
#include "x_session.h"

namespace window_test {
namespace {

using namespace std::chrono_literals;
using machine::sdl::FitPicture;
using machine::sdl::Letterbox;

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

std::string Describe(const std::vector<Point>& points) {
  if (points.empty()) return "nowhere";
  std::ostringstream s;
  for (const Point& p : points) s << "(" << p.x << ", " << p.y << ") ";
  return s.str();
}

struct SpritePixel {
  int dx = 0;
  int dy = 0;
  std::uint32_t rgb = 0;
};

// The pointer's opaque pixels relative to its hot spot: the pixels that come
// out the same over a dark and over a light picture.
std::vector<SpritePixel> PointerSprite() {
  constexpr int kSize = 64;
  constexpr int kAt = 20;
  std::vector<std::uint8_t> dark(kSize * kSize, 0);
  std::vector<std::uint8_t> light(kSize * kSize, 15);
  machine::Frame frame;
  frame.width = kSize;
  frame.height = kSize;
  frame.graphics_mode = true;
  frame.pointer_visible = true;
  frame.pointer_x = kAt;
  frame.pointer_y = kAt;
  frame.pixels = dark.data();
  const std::vector<std::uint32_t> over_dark = machine::ComposeRgb(frame);
  frame.pixels = light.data();
  const std::vector<std::uint32_t> over_light = machine::ComposeRgb(frame);
  std::vector<SpritePixel> sprite;
  if (over_dark.size() != dark.size() || over_light.size() != light.size() ||
      over_dark[0] == over_light[0]) {
    return sprite;
  }
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * kSize + x);
      if (over_dark[i] == over_light[i]) sprite.push_back({x - kAt, y - kAt, over_dark[i]});
    }
  }
  return sprite;
}

// The picture as the window shows it: the centre of each scaled pixel.
Image PictureOnScreen(const Image& screen, const Geometry& window) {
  const Letterbox box = FitPicture(window.width, window.height, kPictureWidth, kPictureHeight);
  const machine::sdl::Sizes sizes{kPictureWidth, kPictureHeight, window.width,
                                  window.height, window.width,   window.height};
  Image picture;
  picture.width = kPictureWidth;
  picture.height = kPictureHeight;
  picture.rgb.assign(static_cast<std::size_t>(kPictureWidth * kPictureHeight), 0xFF00FFu);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const machine::sdl::WindowPoint at = machine::sdl::PictureToWindow(x, y, box, sizes);
      const int sx = window.x + at.x;
      const int sy = window.y + at.y;
      if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
      picture.rgb[static_cast<std::size_t>(y * kPictureWidth + x)] = screen.At(sx, sy);
    }
  }
  return picture;
}

std::vector<Point> FindPointer(const Image& picture, const std::vector<SpritePixel>& sprite) {
  std::vector<Point> found;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      bool match = true;
      for (const SpritePixel& p : sprite) {
        const int px = x + p.dx;
        const int py = y + p.dy;
        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height ||
            picture.At(px, py) != p.rgb) {
          match = false;
          break;
        }
      }
      if (match) found.push_back({x, y});
    }
  }
  return found;
}

// The counters the preloaded shim (bench/window/present_shim.c) keeps.
struct PresentCounters {
  std::int64_t exec_ns = 0;
  std::int64_t first_picture_ns = 0;
  std::uint64_t presents = 0;
  std::uint64_t uploads = 0;
  std::uint64_t presents_before_upload = 0;
};

std::optional<PresentCounters> ReadCounters(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  PresentCounters c;
  if (!in.read(reinterpret_cast<char*>(&c), sizeof c)) return std::nullopt;
  return c;
}

std::string Tail(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// A configuration file in the program's fixed layout (2810 bytes, least
// significant byte first): 32 elements in the wave mode, 100 steps per image,
// the program's default couplings and ends, all time levels at rest but for
// the given elements; loaded, it starts the nonstop run.
void WriteNonstopConfig(const std::filesystem::path& path,
                        const std::vector<std::pair<int, std::int32_t>>& values) {
  std::string bytes;
  const auto put = [&](auto value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    bytes.append(raw, sizeof value);
  };
  bytes += "\x0B\x0B\x0B";
  put(std::int16_t{0});                    // reserved
  put(std::int16_t{100});                  // StepsPerImage
  put(std::int16_t{32});                   // ChainLength
  for (int i = 0; i < 4; ++i) put(0.01f);  // the couplings
  put(std::uint8_t{1});                    // MaterialDeviation
  put(std::int16_t{1000});                 // MaterialBoundary
  put(std::int16_t{1});                    // CalcMode: waves
  put(std::uint8_t{1});                    // RightBoundaryKind
  put(std::uint8_t{3});                    // LeftBoundaryKind
  put(std::int16_t{250});                  // BoundaryPeriod
  put(std::uint8_t{0});
  put(std::int16_t{0});  // LeftPhase
  put(std::int16_t{0});  // RightPhase
  put(std::int16_t{1});  // DisplayStyle: bars
  put(std::uint8_t{0});  // AltImageMode
  put(std::uint8_t{0});  // MonoDisplay
  put(std::int16_t{0});  // LeftPulseCounter
  put(std::int16_t{0});  // RightPulseCounter
  put(std::uint8_t{0});  // StartInExperimentMode, twice
  put(std::uint8_t{0});
  put(std::uint8_t{1});  // StartInNonstopMode
  bytes.append(9, '\0');
  for (int level = 0; level < 4; ++level) {
    std::array<std::int32_t, 133> chain{};
    for (const auto& [element, value] : values)
      chain[static_cast<std::size_t>(element + 1)] = value;
    for (const std::int32_t value : chain) put(value);
    bytes.append(148, '\0');
  }
  const std::string formula = "2*y - ya + k* (dr-dl)";
  bytes += static_cast<char>(formula.size());
  bytes += formula;
  bytes.append(30 - formula.size(), ' ');
  ASSERT_EQ(bytes.size(), 2810u);
  std::ofstream(path, std::ios::binary) << bytes;
}

// The images of a recording's table: number and program time in seconds.
struct RecordedRow {
  long number = 0;
  double seconds = 0;
};
std::vector<RecordedRow> ReadRecordedRows(const std::filesystem::path& csv) {
  std::ifstream in(csv);
  std::vector<RecordedRow> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    RecordedRow row;
    std::istringstream fields(line);
    char comma = 0;
    if (fields >> row.number >> comma >> row.seconds) rows.push_back(row);
  }
  return rows;
}

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    char pattern[] = "/tmp/kavent-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    sprite_ = PointerSprite();
    ASSERT_FALSE(sprite_.empty()) << "the platform draws no pointer";
  }

  void TearDown() override {
    program_.Kill();
    server_.reset();
    if (HasFailure() && !dir_.empty()) {
      std::cerr << "kavent's output:\n" << Tail(dir_ / "kavent.log") << "\n";
      const std::filesystem::path keep =
          std::filesystem::path(KAVENT_BINARY_DIR) / "window-test-failure.ppm";
      std::error_code ignored;
      std::filesystem::copy_file(dir_ / "screen.ppm", keep,
                                 std::filesystem::copy_options::overwrite_existing, ignored);
      if (!ignored) std::cerr << "last screenshot: " << keep << "\n";
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // kavent with the program's arguments; env entries ("NAME=value") are
  // added after the test's own and override them.
  void Start(int screen_width = 1600, int screen_height = 1200,
             const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {}) {
    server_ = std::make_unique<XServer>(dir_, screen_width, screen_height);
    ASSERT_TRUE(server_->ready()) << server_->error();
    // The X pointer starts in the middle of the screen, where the window
    // will open; its arrival there would move the program's pointer.
    ASSERT_TRUE(server_->Xdotool(
        {"mousemove", std::to_string(screen_width - 1), std::to_string(screen_height - 1)}));
    // In a sanitizer build the leak check would report what SDL's helpers
    // (D-Bus, the GL driver) keep until the end; the program's own memory is
    // checked by the headless tests.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The present counter is preloaded ahead of the sanitizers' runtime.
    const std::string asan_options = std::string("ASAN_OPTIONS=") +
                                     (asan != nullptr ? std::string(asan) + ":" : "") +
                                     "detect_leaks=0:verify_asan_link_order=0";
    std::vector<std::string> argv = {KAVENT_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = {server_->DisplayEnv(),
                                            "SDL_VIDEODRIVER=x11",
                                            "SDL_AUDIODRIVER=dummy",
                                            asan_options,
                                            std::string("LD_PRELOAD=") + KAVENT_PRESENT_SHIM,
                                            "KAVENT_SHIM_FILE=" + (dir_ / "counters").string()};
    environment.insert(environment.end(), env.begin(), env.end());
    program_ =
        Child(argv, environment, program_dir_.empty() ? dir_ : program_dir_, dir_ / "kavent.log");
    ASSERT_TRUE(program_.started());
    // A program that has ended shows no window; no need to wait for one.
    std::optional<std::string> id;
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!id && std::chrono::steady_clock::now() < until) {
      id = server_->FindWindow("KAVENT 1 L", 1s);
      if (!id && program_.WaitExit(0ms).has_value()) break;
    }
    ASSERT_TRUE(id.has_value()) << "no window titled \"KAVENT 1 L\" appeared";
    window_ = *id;
    // Without a window manager SDL takes the focus itself; make sure.
    server_->Xdotool({"windowfocus", window_});
    Measure();
  }

  void Measure() {
    const std::optional<Geometry> g = server_->WindowGeometry(window_);
    ASSERT_TRUE(g.has_value());
    geometry_ = *g;
  }

  // Screenshots until the pointer stands at the point (or time runs out);
  // then once more a little later, so that a pointer that is put back by
  // the echo of its own placement is caught too.
  void ExpectPointerAt(Point expected, const std::string& after) {
    SCOPED_TRACE(after);
    std::vector<Point> found;
    const auto until = std::chrono::steady_clock::now() + 5s;
    bool there = false;
    while (!there && std::chrono::steady_clock::now() < until) {
      const std::optional<Image> screen = server_->Screenshot();
      ASSERT_TRUE(screen.has_value()) << "no screenshot";
      found = FindPointer(PictureOnScreen(*screen, geometry_), sprite_);
      there = found.size() == 1 && found[0] == expected;
      if (!there) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(there) << "expected the pointer at " << Describe({expected}) << "but found it "
                       << Describe(found);
    std::this_thread::sleep_for(300ms);
    const std::optional<Image> screen = server_->Screenshot();
    ASSERT_TRUE(screen.has_value());
    found = FindPointer(PictureOnScreen(*screen, geometry_), sprite_);
    ASSERT_EQ(found, std::vector<Point>{expected}) << "the pointer moved on to " << Describe(found);
  }

  void MoveMouseTo(Point picture_point) {
    const Letterbox box =
        FitPicture(geometry_.width, geometry_.height, kPictureWidth, kPictureHeight);
    const machine::sdl::Sizes sizes{kPictureWidth,    kPictureHeight,  geometry_.width,
                                    geometry_.height, geometry_.width, geometry_.height};
    const machine::sdl::WindowPoint w =
        machine::sdl::PictureToWindow(picture_point.x, picture_point.y, box, sizes);
    ASSERT_TRUE(server_->Xdotool(
        {"mousemove", std::to_string(geometry_.x + w.x), std::to_string(geometry_.y + w.y)}));
  }

  void Key(const std::string& key) { ASSERT_TRUE(server_->Xdotool({"key", key})); }

  std::uint64_t Presents() {
    const std::optional<PresentCounters> c = ReadCounters(dir_ / "counters");
    return c ? c->presents : 0;
  }

  void ResizeWindow(int width, int height) {
    ASSERT_TRUE(
        server_->Xdotool({"windowsize", window_, std::to_string(width), std::to_string(height)}));
    const auto until = std::chrono::steady_clock::now() + 10s;
    do {
      std::this_thread::sleep_for(50ms);
      ASSERT_NO_FATAL_FAILURE(Measure());
    } while ((geometry_.width != width || geometry_.height != height) &&
             std::chrono::steady_clock::now() < until);
    ASSERT_EQ(geometry_.width, width);
    ASSERT_EQ(geometry_.height, height);
  }

  // Print Screen writes kavent-*.png into the program's directory (the
  // picture itself, 640 x 480); the newest one.
  std::optional<Image> PrintScreen() {
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      before.insert(entry.path().filename().string());
    }
    if (!server_->Xdotool({"key", "Print"})) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("kavent-") && name.ends_with(".png") && !before.contains(name)) {
          std::this_thread::sleep_for(100ms);  // written whole
          return ReadPng(entry.path());
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
  }

  // Print Screen writes kavent-*.png into the program's directory; it must
  // hold exactly what the window shows.
  void ExpectScreenshotFileShowsTheWindow() {
    Key("Print");
    std::optional<Image> saved;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!saved && std::chrono::steady_clock::now() < until) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("kavent-") && name.ends_with(".png")) saved = ReadPng(entry.path());
      }
      if (!saved) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(saved.has_value()) << "Print Screen saved no picture";
    ASSERT_EQ(saved->width, kPictureWidth);
    ASSERT_EQ(saved->height, kPictureHeight);
    const std::optional<Image> screen = server_->Screenshot();
    ASSERT_TRUE(screen.has_value());
    const Image shown = PictureOnScreen(*screen, geometry_);
    int differing = 0;
    for (std::size_t i = 0; i < shown.rgb.size(); ++i) {
      if (shown.rgb[i] != saved->rgb[i]) ++differing;
    }
    EXPECT_EQ(differing, 0) << "pixels of the saved picture that the window does not show";
  }

  struct RecordingFiles {
    std::filesystem::path csv;
    std::filesystem::path diagram;
    std::filesystem::path gif;
    std::filesystem::path energy;
    std::filesystem::path german;
    bool Missing() const {
      return csv.empty() || diagram.empty() || gif.empty() || energy.empty() || german.empty();
    }
  };
  // The tables, the diagram, the animation and the energy plot a recording
  // wrote into the program's directory, waiting for them a few seconds;
  // empty paths for those that did not come.
  RecordingFiles WaitForRecordingFiles() {
    RecordingFiles files;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (files.Missing() && std::chrono::steady_clock::now() < until) {
      for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("kavent-")) continue;
        if (name.ends_with("-xt.png")) files.diagram = entry.path();
        if (name.ends_with("-de.csv")) {
          files.german = entry.path();
        } else if (name.ends_with(".csv")) {
          files.csv = entry.path();
        }
        if (name.ends_with(".gif")) files.gif = entry.path();
        if (name.ends_with("-energie.png")) files.energy = entry.path();
      }
      if (files.Missing()) std::this_thread::sleep_for(50ms);
    }
    return files;
  }

  std::filesystem::path dir_;
  std::filesystem::path program_dir_;  // the program's current directory; empty: dir_
  std::vector<SpritePixel> sprite_;
  std::unique_ptr<XServer> server_;
  Child program_;
  std::string window_;
  Geometry geometry_;
};

// The keys that choose an action of a pull-down menu, found in the menu tree:
// Esc (which leaves the experiment mode, or in the main loop puts the pointer
// on the first title), Right along the bar to its title, Down to its item.
std::vector<std::string> KeysTo(menus::MenuAction action, std::int16_t value = 0) {
  const menus::MenuPlace place = menus::PlaceOf(action, value);
  EXPECT_NE(place.title, 0) << "the menu tree has no such action";
  EXPECT_FALSE(place.second_level) << "a second-level menu opens from its parent item";
  std::vector<std::string> keys = {"Escape"};
  keys.insert(keys.end(), static_cast<std::size_t>(std::max(0, place.title - 1)), "Right");
  keys.emplace_back("Return");
  if (place.item > 0) {
    keys.insert(keys.end(), static_cast<std::size_t>(place.item - 1), "Down");
    keys.emplace_back("Return");
  }
  return keys;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> keys;
  for (const std::vector<std::string>& part : parts)
    keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// The steps follow the program: a plain start enters the experiment mode
// with the pointer at (10, 280); Esc there sends it to (20, 5) on the menu
// bar, where Down moves it 2 pixels; in the main loop Esc puts it at (10, 10).
TEST_F(RealWindow, KeysAndMouseMoveTheProgramsPointer) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // 2x fits the 1600 x 1200 screen.
  EXPECT_EQ(geometry_.width, 2 * kPictureWidth);
  EXPECT_EQ(geometry_.height, 2 * kPictureHeight);

  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  ASSERT_NO_FATAL_FAILURE(Key("Escape"));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({20, 5}, "Esc in the experiment mode"));
  ASSERT_NO_FATAL_FAILURE(Key("Down"));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({20, 7}, "Down on the menu bar"));
  ASSERT_NO_FATAL_FAILURE(MoveMouseTo({300, 200}));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({300, 200}, "moving the mouse"));
  ASSERT_NO_FATAL_FAILURE(Key("Escape"));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 10}, "Esc in the main loop"));
  ASSERT_NO_FATAL_FAILURE(Key("Down"));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 12}, "Down on the menu bar"));
  // Full screen and back: the picture returns to its place. (Without a
  // window manager the full screen itself never happens; SDL only believes
  // it.)
  ASSERT_NO_FATAL_FAILURE(Key("F11"));
  ASSERT_NO_FATAL_FAILURE(Key("F11"));
  ASSERT_NO_FATAL_FAILURE(Key("Down"));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 14}, "F11 twice"));

  // A window the picture does not fill: letterboxed at 2x, 60 and 20 pixels
  // in from the edges.
  ASSERT_TRUE(server_->Xdotool({"windowsize", window_, "1400", "1000"}));
  const auto until = std::chrono::steady_clock::now() + 5s;
  do {
    std::this_thread::sleep_for(50ms);
    ASSERT_NO_FATAL_FAILURE(Measure());
  } while (geometry_.width != 1400 && std::chrono::steady_clock::now() < until);
  ASSERT_EQ(geometry_.width, 1400);
  ASSERT_EQ(geometry_.height, 1000);
  ASSERT_NO_FATAL_FAILURE(Key("Down"));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 16}, "Down in the larger window"));
  ASSERT_NO_FATAL_FAILURE(MoveMouseTo({100, 150}));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({100, 150}, "moving the mouse in the larger window"));

  ASSERT_NO_FATAL_FAILURE(ExpectScreenshotFileShowsTheWindow());

  // SDL turns SIGTERM into the same quit request as the close button.
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  const std::optional<int> status = program_.WaitExit(5s);
  ASSERT_TRUE(status.has_value()) << "kavent did not end on a quit request";
  EXPECT_EQ(*status, 0);
}

// A short lesson as a teacher gives it, with the keyboard alone: leave the
// experiment mode, " Datei " -> "N E U", "  Startwerte " -> "Puls von links",
// a few images with "+", and the end item. The chain on the screen must be
// exactly what the scripted machine computes for the same keys.
TEST_F(RealWindow, AShortLessonWithTheKeyboard) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));

  const std::vector<std::string> keys =
      Joined({KeysTo(menus::MenuAction::kNewStart), KeysTo(menus::MenuAction::kPulseFromLeft),
              std::vector<std::string>(8, "plus")});
  for (const std::string& key : keys) {
    ASSERT_NO_FATAL_FAILURE(Key(key));
    std::this_thread::sleep_for(250ms);
  }

  std::string script = "wait 300\n";
  for (const std::string& key : keys) {
    const std::string name = key == "Escape"   ? "Esc"
                             : key == "Return" ? "Enter"
                             : key == "plus"   ? "+"
                                               : key;
    script += "key " + name + "\nwait 250\n";
  }
  script += "shot " + (dir_ / "lesson.png").string() + "\n";
  {
    std::ofstream out(dir_ / "lesson.txt");
    out << script;
  }
  const CommandResult headless = window_test::Run(
      {std::string(KAVENT_BINARY_DIR) + "/kavent-headless", (dir_ / "lesson.txt").string()}, {});
  ASSERT_EQ(headless.status, 0) << headless.output;
  const std::optional<Image> expected = ReadPng(dir_ / "lesson.png");
  ASSERT_TRUE(expected.has_value());

  // The chain area around the bars: the pulse has entered from the left.
  constexpr int kTop = 150;
  constexpr int kBottom = 290;
  int moved_pixels = 0;
  for (int y = kTop; y <= kBottom; ++y) {
    for (int x = 0; x < 200; ++x) {
      const bool rest_column = (x >= 10 && (x - 10) % 20 <= 1) && x < 200;
      if (!rest_column && expected->At(x, y) != 0x000000u) ++moved_pixels;
    }
  }
  ASSERT_GT(moved_pixels, 0) << "the pulse did not move the chain";

  int differing = 0;
  const auto until = std::chrono::steady_clock::now() + 5s;
  do {
    const std::optional<Image> screen = server_->Screenshot();
    ASSERT_TRUE(screen.has_value());
    const Image shown = PictureOnScreen(*screen, geometry_);
    differing = 0;
    for (int y = kTop; y <= kBottom; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        if (shown.At(x, y) != expected->At(x, y)) ++differing;
      }
    }
    if (differing != 0) std::this_thread::sleep_for(100ms);
  } while (differing != 0 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(differing, 0) << "pixels of the chain that differ from the scripted run";

  for (const std::string& key : KeysTo(menus::MenuAction::kEndProgram)) {
    ASSERT_NO_FATAL_FAILURE(Key(key));
    std::this_thread::sleep_for(150ms);
  }
  const std::optional<int> status = program_.WaitExit(5s);
  ASSERT_TRUE(status.has_value()) << "kavent did not end with its end item";
  EXPECT_EQ(*status, 0);
}

// The experiment mode passes once per refresh, but with the pointer still
// and the chain at rest its picture does not change: nothing is presented.
// A move of the gripped element changes it, and it is presented. Nothing
// was presented before the first picture either.
TEST_F(RealWindow, AStillPictureIsNotPresentedAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  const std::uint64_t still = Presents();
  ASSERT_GT(still, 0u) << "the present counter is not loaded";
  const std::optional<PresentCounters> counters = ReadCounters(dir_ / "counters");
  ASSERT_TRUE(counters.has_value());
  EXPECT_EQ(counters->presents_before_upload, 0u) << "a blank frame before the first picture";
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Presents(), still) << "presents of an unchanged picture";
  ASSERT_NO_FATAL_FAILURE(MoveMouseTo({30, 280}));
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (Presents() == still && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_GT(Presents(), still) << "the dragged chain was not presented";
}

// xdotool click sends the press and the release together, as touchpad taps
// and presenter remotes do. In the experiment mode a left click ends the
// mode; Esc then puts the pointer where the main loop puts it, (10, 10),
// not where the experiment mode would, (20, 5).
TEST_F(RealWindow, AQuickClickIsNotLost) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  ASSERT_TRUE(server_->Xdotool({"click", "1"}));
  std::this_thread::sleep_for(300ms);
  ASSERT_NO_FATAL_FAILURE(Key("Escape"));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 10}, "a click, then Esc"));
}

// The nonstop run reads the pointer's place between its button reads; a
// click of one instant in between still ends the run, which hides the
// pointer while it runs and shows it again when it ends.
TEST_F(RealWindow, AQuickClickEndsANonstopRun) {
  ASSERT_NO_FATAL_FAILURE(WriteNonstopConfig(dir_ / "welle.cfg", {{16, 200'000}}));
  ASSERT_NO_FATAL_FAILURE(Start(1600, 1200, {"welle.cfg"}));
  std::this_thread::sleep_for(1s);
  const auto pointers = [&] {
    const std::optional<Image> screen = server_->Screenshot();
    return screen ? FindPointer(PictureOnScreen(*screen, geometry_), sprite_).size() : 99u;
  };
  ASSERT_EQ(pointers(), 0u) << "the run did not start";
  ASSERT_TRUE(server_->Xdotool({"click", "1"}));
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (pointers() == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(pointers(), 1u) << "the run went on after the click";
}

// A 1024 x 768 projector: the window as large as the screen (what full
// screen makes of it; under a bare Xvfb full screen needs a window manager)
// shows the picture over the screen's whole height, smoothed from 2x. The
// mouse still reaches exactly the pixel it points at, and Print Screen saves
// the 640 x 480 picture.
TEST_F(RealWindow, FillsTheHeightOfASmallScreen) {
  ASSERT_NO_FATAL_FAILURE(Start(1024, 768));
  EXPECT_EQ(geometry_.width, kPictureWidth);  // 2x does not fit
  ASSERT_TRUE(server_->Xdotool({"windowmove", window_, "0", "0"}));
  ASSERT_NO_FATAL_FAILURE(ResizeWindow(1024, 768));
  const Letterbox box = FitPicture(1024, 768, kPictureWidth, kPictureHeight);
  ASSERT_TRUE(box.smooth);
  ASSERT_EQ(box.height, 768);

  // Out of the experiment mode, which holds the pointer in its grip band.
  ASSERT_NO_FATAL_FAILURE(Key("Escape"));
  std::this_thread::sleep_for(300ms);
  // Moved again on each try: a slow start (a sanitizer build on a busy
  // machine) may still be on its way out of the experiment mode.
  std::optional<Image> saved;
  const auto until = std::chrono::steady_clock::now() + 15s;
  const std::vector<Point> expected{{300, 200}};
  std::vector<Point> pointer;
  do {
    ASSERT_NO_FATAL_FAILURE(MoveMouseTo({300, 200}));
    std::this_thread::sleep_for(300ms);
    saved = PrintScreen();
    ASSERT_TRUE(saved.has_value()) << "Print Screen saved no picture";
    ASSERT_EQ(saved->width, kPictureWidth);
    ASSERT_EQ(saved->height, kPictureHeight);
    pointer = FindPointer(*saved, sprite_);
  } while (pointer != expected && std::chrono::steady_clock::now() < until);
  ASSERT_EQ(pointer, expected) << "the mouse pointed at (300, 200)";

  // Where a picture pixel and its neighbours have one colour, the screen
  // shows that colour at the pixel's place, however it was smoothed.
  const std::optional<Image> screen = server_->Screenshot();
  ASSERT_TRUE(screen.has_value());
  const machine::sdl::Sizes sizes{kPictureWidth, kPictureHeight, 1024, 768, 1024, 768};
  int checked = 0;
  int top_checked = 0;
  int bottom_checked = 0;
  int differing = 0;
  const auto close = [](std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int ca = static_cast<int>((a >> shift) & 0xFF);
      const int cb = static_cast<int>((b >> shift) & 0xFF);
      if (std::abs(ca - cb) > 3) return false;
    }
    return true;
  };
  for (int y = 1; y + 1 < kPictureHeight; ++y) {
    for (int x = 1; x + 1 < kPictureWidth; ++x) {
      const std::uint32_t c = saved->At(x, y);
      bool uniform = true;
      for (int dy = -1; dy <= 1 && uniform; ++dy) {
        for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = saved->At(x + dx, y + dy) == c;
      }
      if (!uniform) continue;
      const machine::sdl::WindowPoint at = machine::sdl::PictureToWindow(x, y, box, sizes);
      ++checked;
      if (y < 8) ++top_checked;
      if (y >= kPictureHeight - 8) ++bottom_checked;
      if (!close(screen->At(geometry_.x + at.x, geometry_.y + at.y), c)) ++differing;
    }
  }
  EXPECT_GT(checked, kPictureWidth * kPictureHeight / 2);
  EXPECT_GT(top_checked, 0);
  EXPECT_GT(bottom_checked, 0);
  EXPECT_EQ(differing, 0) << "of " << checked << " pixels the screen shows otherwise";
}

// F12 starts a recording (the title says so), F12 again stops it and writes
// the two tables, the diagram, the animation and the energy into the
// program's directory.
TEST_F(RealWindow, F12RecordsTheImagesAndWritesItsFiles) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  // The experiment mode draws an image every refresh.
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  ASSERT_TRUE(server_->FindWindow("KAVENT 1 L .*Aufnahme", 5s).has_value())
      << "the title does not show the recording";
  std::this_thread::sleep_for(1s);
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  ASSERT_TRUE(server_->FindWindow("KAVENT 1 L", 5s).has_value());

  const auto [csv, diagram, gif, energy, german] = WaitForRecordingFiles();
  ASSERT_FALSE(csv.empty()) << "no kavent-*.csv";
  ASSERT_FALSE(diagram.empty()) << "no kavent-*-xt.png";
  ASSERT_FALSE(gif.empty()) << "no kavent-*.gif";
  ASSERT_FALSE(energy.empty()) << "no kavent-*-energie.png";
  ASSERT_FALSE(german.empty()) << "no kavent-*-de.csv";
  // The five share one time-stamped name.
  const std::string stem = csv.stem().string();
  EXPECT_EQ(diagram.filename().string(), stem + "-xt.png");
  EXPECT_EQ(gif.filename().string(), stem + ".gif");
  EXPECT_EQ(energy.filename().string(), stem + "-energie.png");
  EXPECT_EQ(german.filename().string(), stem + "-de.csv");
  {
    std::ifstream german_in(german);
    std::string german_header;
    std::getline(german_in, german_header);
    EXPECT_TRUE(german_header.starts_with("Bild;Zeit_s;1;2;")) << german_header;
  }

  std::ifstream in(csv);
  std::string header;
  std::getline(in, header);
  EXPECT_TRUE(header.starts_with("Bild,Zeit_s,1,2,")) << header;
  int rows = 0;
  for (std::string line; std::getline(in, line);) ++rows;
  EXPECT_GT(rows, 10) << "a second of the experiment mode gives tens of images";
  const std::optional<Image> picture = ReadPng(diagram);
  ASSERT_TRUE(picture.has_value());
  EXPECT_GT(picture->width, kPictureWidth);
  std::ifstream gif_in(gif, std::ios::binary);
  char magic[6] = {};
  gif_in.read(magic, 6);
  EXPECT_EQ(std::string(magic, 6), "GIF89a");
  // The program is still there and answers.
  ASSERT_NO_FATAL_FAILURE(Key("Escape"));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({20, 5}, "Esc after the recording"));
}

// Two neighbours inside the collision distance: the nonstop run's first
// steps separate them with a click, and the chain comes to rest, so that its
// images change no pixel. The run computes on, about one image per refresh,
// as a recording of 5 s shows.
TEST_F(RealWindow, ANonstopRunAfterACollisionKeepsComputing) {
  ASSERT_NO_FATAL_FAILURE(
      WriteNonstopConfig(dir_ / "kollision.cfg", {{9, 1'000'000}, {10, -1'000'000}}));
  ASSERT_NO_FATAL_FAILURE(Start(1600, 1200, {"kollision.cfg"}));
  std::this_thread::sleep_for(1500ms);  // the click, then images of a chain at rest
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  ASSERT_TRUE(server_->FindWindow("KAVENT 1 L .*Aufnahme", 5s).has_value());
  std::this_thread::sleep_for(5500ms);
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  const RecordingFiles files = WaitForRecordingFiles();
  ASSERT_FALSE(files.csv.empty()) << "no kavent-*.csv";
  const std::vector<RecordedRow> rows = ReadRecordedRows(files.csv);
  ASSERT_GT(rows.size(), 1u) << "the run computed no images";
  ASSERT_GE(rows.back().seconds - rows.front().seconds, 5.0);
  // Images in each whole second of the recording.
  for (int second = 0; second < 5; ++second) {
    const double from = rows.front().seconds + second;
    const auto images = std::count_if(rows.begin(), rows.end(), [&](const RecordedRow& row) {
      return row.seconds >= from && row.seconds < from + 1;
    });
    EXPECT_GT(images, 50) << "images in second " << second + 1 << " of the recording";
  }
}

// However the program is ended while it records, the recording is written
// as the second F12 writes it, and the terminal names the files.
enum class QuitBy { kQuitRequest, kCloseButton, kEndItem };
struct QuitCase {
  const char* name;
  QuitBy way;
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class RealWindowQuit : public RealWindow, public ::testing::WithParamInterface<QuitCase> {
 protected:
  void Quit(QuitBy way) {
    switch (way) {
      case QuitBy::kQuitRequest: ASSERT_EQ(kill(program_.pid(), SIGTERM), 0); break;
      case QuitBy::kCloseButton: ASSERT_TRUE(server_->RequestClose(window_)); break;
      case QuitBy::kEndItem:
        // Out of the experiment mode onto the menu bar, " Datei ", down to
        // "      E  N  D  E  ".
        for (const std::string& key : KeysTo(menus::MenuAction::kEndProgram)) {
          ASSERT_NO_FATAL_FAILURE(Key(key));
          std::this_thread::sleep_for(150ms);
        }
        break;
    }
  }
};

TEST_P(RealWindowQuit, QuittingWhileRecordingWritesTheRecording) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  ASSERT_TRUE(server_->FindWindow("KAVENT 1 L .*Aufnahme", 5s).has_value());
  std::this_thread::sleep_for(1s);
  ASSERT_NO_FATAL_FAILURE(Quit(GetParam().way));
  const std::optional<int> status = program_.WaitExit(10s);
  ASSERT_TRUE(status.has_value()) << "kavent did not end";
  EXPECT_EQ(*status, 0);

  const RecordingFiles files = WaitForRecordingFiles();
  ASSERT_FALSE(files.csv.empty()) << "no kavent-*.csv";
  ASSERT_FALSE(files.diagram.empty()) << "no kavent-*-xt.png";
  ASSERT_FALSE(files.gif.empty()) << "no kavent-*.gif";
  EXPECT_GT(ReadRecordedRows(files.csv).size(), 10u);
  const std::string said = Tail(dir_ / "kavent.log");
  for (const auto& file : {files.csv, files.diagram, files.gif}) {
    EXPECT_NE(said.find(file.filename().string()), std::string::npos)
        << file.filename() << " is not named on the terminal:\n"
        << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, RealWindowQuit,
                         ::testing::Values(QuitCase{"QuitRequest", QuitBy::kQuitRequest},
                                           QuitCase{"CloseButton", QuitBy::kCloseButton},
                                           QuitCase{"EndItem", QuitBy::kEndItem}),
                         [](const auto& info) { return std::string(info.param.name); });

// A recording that cannot be written is said on the terminal; the program
// still ends as asked. (Its directory is gone: root too cannot write there.)
TEST_F(RealWindow, ARecordingThatCannotBeWrittenAtTheEndIsSaidSo) {
  std::filesystem::create_directory(dir_ / "lesson");
  program_dir_ = dir_ / "lesson";
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  ASSERT_TRUE(server_->FindWindow("KAVENT 1 L .*Aufnahme", 5s).has_value());
  std::this_thread::sleep_for(500ms);
  std::filesystem::remove_all(dir_ / "lesson");
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  const std::optional<int> status = program_.WaitExit(10s);
  ASSERT_TRUE(status.has_value()) << "kavent did not end";
  EXPECT_EQ(*status, 0);
  const std::string said = Tail(dir_ / "kavent.log");
  EXPECT_NE(said.find("cannot write the recording"), std::string::npos) << said;
}

// A recording whose files cannot be written (here the disk is full for the
// program: a file size limit, which binds root too) is held: the title
// offers it, the next F12 writes it instead of starting a new recording, and
// only the F12 after that records again.
TEST_F(RealWindow, ARecordingThatCouldNotBeWrittenIsHeldUntilWritten) {
  // Past the limit a write fails with EFBIG instead of ending the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
  ASSERT_NO_FATAL_FAILURE(Start());
  sigaction(SIGXFSZ, &before, nullptr);
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  ASSERT_TRUE(server_->FindWindow("KAVENT 1 L .*Aufnahme", 5s).has_value());
  std::this_thread::sleep_for(1s);
  struct rlimit limit {};
  ASSERT_EQ(prlimit(program_.pid(), RLIMIT_FSIZE, nullptr, &limit), 0);
  const struct rlimit full { 3000, limit.rlim_max };
  ASSERT_EQ(prlimit(program_.pid(), RLIMIT_FSIZE, &full, nullptr), 0);
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  EXPECT_TRUE(server_->FindWindow("KAVENT 1 L .*nicht geschrieben: F12.*", 5s).has_value())
      << "the title does not offer the held recording";
  std::this_thread::sleep_for(300ms);
  const RecordingFiles none = WaitForRecordingFiles();
  EXPECT_TRUE(none.csv.empty() && none.diagram.empty() && none.energy.empty());
  std::string said = Tail(dir_ / "kavent.log");
  EXPECT_NE(said.find("cannot write the recording"), std::string::npos) << said;
  EXPECT_NE(said.find("F12 writes it again"), std::string::npos) << said;

  ASSERT_EQ(prlimit(program_.pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  const RecordingFiles files = WaitForRecordingFiles();
  ASSERT_FALSE(files.csv.empty()) << "no kavent-*.csv";
  ASSERT_FALSE(files.diagram.empty() || files.gif.empty() || files.energy.empty());
  EXPECT_EQ(files.gif.filename().string(), files.csv.stem().string() + ".gif");
  EXPECT_GT(ReadRecordedRows(files.csv).size(), 10u) << "the held recording's images";
  EXPECT_TRUE(server_->FindWindow("KAVENT 1 L", 5s).has_value());
  // Written, it is let go: F12 records again.
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  EXPECT_TRUE(server_->FindWindow("KAVENT 1 L .*Aufnahme", 5s).has_value());
}

// Shift+F12 is the page's "Teilen": the link to the page the teacher set,
// printed and written beside its QR code, which reads back as the link.
TEST_F(RealWindow, ShiftF12WritesTheLinkAndItsQrCode) {
  const std::string page = "https://schule.example/kavent.html";
  ASSERT_NO_FATAL_FAILURE(Start(1600, 1200, {}, {"KAVENT_PAGE_URL=" + page}));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  ASSERT_NO_FATAL_FAILURE(Key("shift+F12"));
  std::filesystem::path text;
  std::filesystem::path code;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while ((text.empty() || code.empty()) && std::chrono::steady_clock::now() < until) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("kavent-") && name.ends_with("-link.txt")) text = entry.path();
      if (name.starts_with("kavent-") && name.ends_with("-qr.png")) code = entry.path();
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(text.empty()) << "no kavent-*-link.txt";
  ASSERT_FALSE(code.empty()) << "no kavent-*-qr.png";
  std::ifstream in(text);
  std::string link;
  std::getline(in, link);
  EXPECT_TRUE(link.starts_with(page + "#k1=")) << link;
  EXPECT_NE(Tail(dir_ / "kavent.log").find(link), std::string::npos) << "the link is not printed";
  if (std::system("command -v zbarimg >/dev/null 2>&1") == 0) {
    const std::string command = "zbarimg -q --raw '" + code.string() + "' 2>/dev/null";
    std::string read;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) read += buffer;
      pclose(pipe);
    }
    EXPECT_EQ(read, link + "\n");
  }
  // F12 alone still records.
  ASSERT_NO_FATAL_FAILURE(Key("F12"));
  EXPECT_TRUE(server_->FindWindow("KAVENT 1 L .*Aufnahme", 5s).has_value());
}

// The window leaves the screen at once on a quit, however long the sound
// device takes to close: SDL's disk driver, told to sleep 1.5 s per buffer,
// closes only once its thread wakes. The audio is parked (6 s of silence),
// so its close takes the whole 1.5 s.
TEST_F(RealWindow, TheWindowDisappearsAtOnceOnQuit) {
  ASSERT_NO_FATAL_FAILURE(Start(1600, 1200, {},
                                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIODELAY=1500",
                                 "SDL_DISKAUDIOFILE=" + (dir_ / "audio.raw").string()}));
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  std::this_thread::sleep_for(6s);
  ASSERT_EQ(server_->WindowShown(window_), std::optional<bool>(true));
  const auto quit = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(program_.pid(), SIGTERM), 0);
  std::optional<bool> shown = true;
  while (shown == std::optional<bool>(true) && std::chrono::steady_clock::now() - quit < 5s) {
    std::this_thread::sleep_for(5ms);
    shown = server_->WindowShown(window_);
  }
  const auto gone_after = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - quit);
  EXPECT_EQ(shown, std::optional<bool>(false));
  EXPECT_LT(gone_after.count(), 400) << "ms from the quit request until the window left the screen";
  const std::optional<int> status = program_.WaitExit(10s);
  ASSERT_TRUE(status.has_value()) << "kavent did not end";
  EXPECT_EQ(*status, 0);
}
}  // namespace
// SDL's audio thread wakes once per buffer while its device is paused.
// After some seconds of silence the program parks it, and the bell's beep
// wakes it again.
TEST_F(RealWindow, ASilentProgramParksItsAudioThread) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ExpectPointerAt({10, 280}, "the start"));
  // How often SDL's audio threads have gone to sleep so far.
  const auto audio_sleeps = [this] {
    long sleeps = 0;
    const auto tasks = std::filesystem::path("/proc") / std::to_string(program_.pid()) / "task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      if (!std::getline(comm, name) || !name.starts_with("SDLAudio")) continue;
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) sleeps += std::stol(line.substr(24));
      }
    }
    return sleeps;
  };
  const auto wakes_in_a_second = [&] {
    const long before = audio_sleeps();
    std::this_thread::sleep_for(1s);
    return audio_sleeps() - before;
  };
  const auto until = std::chrono::steady_clock::now() + 15s;
  long wakes = 0;
  do {
    wakes = wakes_in_a_second();
  } while (wakes > 0 && std::chrono::steady_clock::now() < until);
  EXPECT_EQ(wakes, 0) << "the audio thread still wakes in silence";
  // A bell placed from "  Startwerte " -> "  'Glocke' " sounds its beep.
  // Esc leaves the experiment mode; the bell's Enter places it where it hangs.
  for (const std::string& key :
       Joined({{"Escape"}, KeysTo(menus::MenuAction::kBell), {"Return"}})) {
    ASSERT_NO_FATAL_FAILURE(Key(key));
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_GT(wakes_in_a_second(), 20) << "the audio thread did not wake for the beep";
}

}  // namespace window_test
