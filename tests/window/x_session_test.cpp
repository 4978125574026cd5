// The test's X server stays one server from its first client to its last:
// what one client leaves behind is there for the next, and a client that
// connects while another is leaving is let in. The window tests depend on
// both: each xdotool call is a client of its own, and kavent starts while
// they come and go.
#include "x_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

namespace window_test {
namespace {

using namespace std::chrono_literals;

class XSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    char pattern[] = "/tmp/kavent-xsession-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    server_ = std::make_unique<XServer>(dir_, 1024, 768);
    ASSERT_TRUE(server_->ready()) << server_->error();
  }

  void TearDown() override {
    server_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::unique_ptr<XServer> server_;
};

TEST_F(XSession, ThePointerStaysWhereTheLastClientPutIt) {
  ASSERT_TRUE(server_->Xdotool({"mousemove", "1023", "767"}));
  const CommandResult where =
      window_test::Run({"xdotool", "getmouselocation", "--shell"}, {server_->DisplayEnv()});
  ASSERT_EQ(where.status, 0);
  EXPECT_NE(where.output.find("X=1023\nY=767\n"), std::string::npos) << where.output;
}

// Connects to the server's local socket and sends the connection setup, as
// any client does first; true when the server answers it with success.
bool LetIn(const std::string& display_env) {
  const std::string path = "/tmp/.X11-unix/X" + display_env.substr(display_env.find(':') + 1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Little-endian, protocol 11.0, no authorization.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char answer = 0;
  pollfd p{fd, POLLIN, 0};
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  send(fd, setup, sizeof setup, MSG_NOSIGNAL) == sizeof setup &&
                  poll(&p, 1, 5000) == 1 && read(fd, &answer, 1) == 1 && answer == 1;
  close(fd);
  return ok;
}

// xdotool calls in the background, each a client that comes and leaves, and
// meanwhile one quick client after the other.
TEST_F(XSession, AClientComingWhileAnotherLeavesIsLetIn) {
  Child others(
      {"sh", "-c", "i=0; while [ $i -lt 60 ]; do xdotool getmouselocation; i=$((i + 1)); done"},
      {server_->DisplayEnv()}, dir_, dir_ / "others.log");
  ASSERT_TRUE(others.started());
  int clients = 0;
  int refused = 0;
  while (!others.WaitExit(0ms).has_value()) {
    ++clients;
    if (!LetIn(server_->DisplayEnv())) ++refused;
  }
  EXPECT_EQ(refused, 0) << "of " << clients << " clients";
}

}  // namespace
}  // namespace window_test
