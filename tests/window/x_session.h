// A virtual X server with one program in it, driven the way a user would:
// Xvfb, xdotool and ImageMagick's import, started as child processes that
// die with the test whatever happens.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

// True when the named program is found on PATH.
bool OnPath(const std::string& name);

// A child process, killed when this goes out of scope unless it has ended.
class Child {
 public:
  Child() = default;
  // argv[0] is looked up on PATH; env entries ("NAME=value") are added to
  // the child's environment, a bare "NAME" removes it; its output goes to
  // log (appended).
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::filesystem::path& cwd, const std::filesystem::path& log, int keep_fd = -1);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status once the child has ended within the timeout; a child
  // ended by a signal gives 128 + the signal's number.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  void Kill();

 private:
  pid_t pid_ = -1;
};

struct CommandResult {
  int status = -1;
  std::string output;  // standard output
};
// Runs a command to its end with the extra environment entries.
CommandResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row after row
  std::uint32_t At(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};
std::optional<Image> ReadPpm(const std::filesystem::path& path);
std::optional<Image> ReadPng(const std::filesystem::path& path);

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Xvfb on a display number it chooses itself, with a 1600 x 1200 screen
// unless told otherwise.
class XServer {
 public:
  // Starts the server; check ready() and error().
  explicit XServer(const std::filesystem::path& work_dir, int width = 1600, int height = 1200);
  bool ready() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  // "DISPLAY=:N", to hand to every client.
  std::string DisplayEnv() const { return "DISPLAY=" + display_; }

  // xdotool: the first window whose title is exactly title, polling until
  // timeout.
  std::optional<std::string> FindWindow(const std::string& title,
                                        std::chrono::milliseconds timeout) const;
  std::optional<Geometry> WindowGeometry(const std::string& window) const;
  bool Xdotool(const std::vector<std::string>& args) const;
  // The whole screen.
  std::optional<Image> Screenshot() const;
  // What a window manager sends when the window's close button is clicked
  // (WM_DELETE_WINDOW); false when it could not be sent.
  bool RequestClose(const std::string& window) const;
  // Whether the window is on the screen: mapped and viewable. False once it
  // is unmapped or gone; nullopt when the server cannot be reached.
  std::optional<bool> WindowShown(const std::string& window) const;

 private:
  std::filesystem::path work_dir_;
  Child server_;
  std::string display_;
  std::string error_;
};

}  // namespace window_test
