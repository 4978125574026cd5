/*
 * Starts programs for the window tests, runs a virtual X server and reads back what it shows. A
 * Child owns one long-running process and kills it when destroyed, while Run waits for a short
 * command and collects its output; both enter the new program through the same child-side setup.
 * XServer starts Xvfb as a Child, learns its display number through a pipe, and then drives it
 * with xdotool and import commands given that display. Screenshots come back as PPM files, which
 * are decoded to the same packed pixels as PNG files, so the two can be compared.
 */
#include "x_session.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace window_test {

namespace {

// Runs in the child between fork and exec; the test is single-threaded, so
// the environment calls are safe here.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const std::filesystem::path& cwd,
                            int out_fd, int err_fd) {
  // Whatever ends the test ends its children too.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // An entry NAME=value sets a variable, a bare NAME removes it. putenv keeps the pointer instead
  // of copying, so the strings must stay alive until exec.
  for (const std::string& entry : env) {
    if (entry.find('=') == std::string::npos) {
      unsetenv(entry.c_str());
    } else {
      putenv(const_cast<char*>(entry.c_str()));
    }
  }
  // Failures here can only be reported through the exit status: 126 for the folder, 127 below when
  // the program cannot be run. _exit skips the exit handlers and stream buffers inherited from the
  // test.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  const int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, STDIN_FILENO);
  // The copies made by dup2 stay open across exec even if the original descriptor is marked
  // close-on-exec. An output without a descriptor goes to /dev/null.
  dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
  dup2(err_fd >= 0 ? err_fd : null_fd, STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Follows the shell's convention, so a death by signal differs from a plain exit: SIGKILL (9)
// gives 137.
int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads one word of a PPM header, skipping comments from # to the end of the line. It consumes the
// single whitespace character after the word; after the last header word the stream therefore
// stands on the first pixel byte.
bool ReadToken(std::istream& in, std::string& token) {
  token.clear();
  for (int c = in.get(); c != EOF; c = in.get()) {
    if (c == '#') {
      while (c != EOF && c != '\n') c = in.get();
      continue;
    }
    if (std::isspace(c) != 0) {
      if (!token.empty()) return true;
      continue;
    }
    token.push_back(static_cast<char>(c));
  }
  return !token.empty();
}

}  // namespace

// Looks for an executable in the PATH folders; empty PATH entries are skipped, not taken as the
// current folder.
bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// --- Child ------------------------------------------------------------------

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& cwd, const std::filesystem::path& log, int keep_fd) {
  // Opened before the fork so that both output streams share one file. Append mode keeps what an
  // earlier child wrote to the same log.
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    // Cleared only in the child's copy, so keep_fd survives this exec but does not leak into
    // programs started later by the test.
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    ExecChild(argv, env, cwd, log_fd, log_fd);
  }
  if (log_fd >= 0) close(log_fd);
}

// The source gives up its pid; otherwise its destructor would kill the process that has just
// moved.
Child::Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The process held so far ends before its pid is overwritten, or nobody could end or reap it.
    Kill();
    pid_ = other.pid_;
    other.pid_ = -1;
  }
  return *this;
}

Child::~Child() { Kill(); }

// Polls every 20 ms. An empty result means that the time ran out, that there is no process, or
// that waitpid failed. The process is checked before the clock, so a zero timeout still asks once.
std::optional<int> Child::WaitExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Once reaped, the pid may be given to another process, so Kill must no longer signal it.
      pid_ = -1;
      return StatusCode(status);
    }
    if (r < 0 || std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Child::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Reaps the process, so no zombie remains and it is really gone on return.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Collects standard output only; standard error stays that of the test. If the pipe or the fork
// fails, the status keeps its default value.
CommandResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  CommandResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    // If the pipe's end already is descriptor 1, dup2 changes nothing and the close-on-exec mark
    // would remain, closing the output at exec.
    fcntl(fds[1], F_SETFD, 0);
    ExecChild(argv, env, {}, fds[1], STDERR_FILENO);
  }
  // While the test holds a writing end itself, read would never report the end of the output.
  close(fds[1]);
  char buffer[4096];
  // Drained before waitpid: a command that fills the pipe would block, and waiting for its exit
  // first would never end.
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  // The pid is tested first because waitpid(-1) would reap any other child, such as the X server.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) result.status = StatusCode(status);
  return result;
}

// --- Images ------------------------------------------------------------------

std::optional<Image> ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic, width, height, maxval;
  if (!ReadToken(in, magic) || magic != "P6" || !ReadToken(in, width) || !ReadToken(in, height) ||
      !ReadToken(in, maxval)) {
    return std::nullopt;
  }
  Image image;
  image.width = std::atoi(width.c_str());
  image.height = std::atoi(height.c_str());
  const int max = std::atoi(maxval.c_str());
  if (image.width <= 0 || image.height <= 0 || (max != 255 && max != 65535)) return std::nullopt;
  // 16-bit samples store the high byte first, so the loop below takes the first byte of each pair
  // and drops the other.
  const std::size_t bytes_per_sample = max == 255 ? 1 : 2;
  const std::size_t count =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  std::vector<unsigned char> data(count * 3 * bytes_per_sample);
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
    return std::nullopt;
  }
  image.rgb.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Packs red, green and blue into 0xRRGGBB: samples 0x12, 0x34, 0x56 become 0x123456.
    std::uint32_t pixel = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      // The high byte of a 16-bit sample.
      pixel = (pixel << 8) | data[(i * 3 + c) * bytes_per_sample];
    }
    image.rgb[i] = pixel;
  }
  return image;
}

std::optional<Image> ReadPng(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
  // Set after the header is read and before the buffer is sized: libpng converts to this format,
  // and PNG_IMAGE_SIZE depends on it.
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> data(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, data.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return std::nullopt;
  }
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (std::size_t i = 0; i < image.rgb.size(); ++i) {
    image.rgb[i] = (std::uint32_t{data[i * 3]} << 16) | (std::uint32_t{data[i * 3 + 1]} << 8) |
                   data[i * 3 + 2];
  }
  return image;
}

// --- X server ------------------------------------------------------------------

XServer::XServer(const std::filesystem::path& work_dir, int width, int height)
    : work_dir_(work_dir) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "no pipe";
    return;
  }
  // -displayfd: the server takes the first free display and writes its
  // number to the descriptor once it accepts clients. -noreset: by default
  // the server resets whenever its last client leaves, which puts the pointer
  // back in the middle and drops a client that connects meanwhile (every
  // xdotool call is a client of its own, so kavent starting while one
  // polls for its window could not connect).
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = Child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                   "-nolisten", "tcp", "-noreset"},
                  {}, work_dir, work_dir / "xvfb.log", fds[1]);
  // With the server holding the only writing end, its early death ends the read below at once
  // instead of after 15 seconds.
  close(fds[1]);
  std::string number;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fds[0], POLLIN, 0};
    // The short poll returns to the loop's deadline check, so a silent server cannot block the
    // test.
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(fds[0], &c, 1) != 1) break;
    // The newline ends the number: "99" and a newline give display :99.
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start (see " + (work_dir / "xvfb.log").string() + ")";
    return;
  }
  display_ = ":" + number;
}

bool XServer::Xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, {DisplayEnv()}).status == 0;
}

// Searches at least once, then every 100 ms, and returns the first match. xdotool takes the name
// as a regular expression: the anchors demand the whole title, and special characters in it act as
// a pattern.
std::optional<std::string> XServer::FindWindow(const std::string& title,
                                               std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  do {
    const CommandResult r = Run({"xdotool", "search", "--name", "^" + title + "$"}, {DisplayEnv()});
    std::stringstream lines(r.output);
    std::string id;
    if (r.status == 0 && std::getline(lines, id) && !id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < until);
  return std::nullopt;
}

// Parses lines such as WIDTH=640 and ignores other keys; a result needs all four values, so a
// partial answer is not passed on.
std::optional<Geometry> XServer::WindowGeometry(const std::string& window) const {
  const CommandResult r = Run({"xdotool", "getwindowgeometry", "--shell", window}, {DisplayEnv()});
  if (r.status != 0) return std::nullopt;
  Geometry g;
  int found = 0;
  std::stringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value, ++found;
    if (key == "Y") g.y = value, ++found;
    if (key == "WIDTH") g.width = value, ++found;
    if (key == "HEIGHT") g.height = value, ++found;
  }
  if (found != 4) return std::nullopt;
  return g;
}

std::optional<Image> XServer::Screenshot() const {
  const std::filesystem::path shot = work_dir_ / "screen.ppm";
  // Removes the previous picture, so that it cannot be read as the new one.
  std::filesystem::remove(shot);
  const CommandResult r =
      Run({"import", "-window", "root", "-depth", "8", "ppm:" + shot.string()}, {DisplayEnv()});
  if (r.status != 0) return std::nullopt;
  return ReadPpm(shot);
}

}  // namespace window_test
