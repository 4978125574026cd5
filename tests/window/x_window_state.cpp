// The two things of a window that xdotool cannot do or tell quickly: the
// close button's request, and whether the window is still on the screen.
// Xlib stays in this file: its macros (None, Status, Bool) clash with others.
#include <X11/Xlib.h>

#include <string>

#include "x_session.h"

namespace window_test {

namespace {

// A window that is gone answers with an error; that is an answer too.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Connection {
  explicit Connection(const std::string& display) : d(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(IgnoreXError);
  }
  ~Connection() {
    if (d != nullptr) XCloseDisplay(d);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* d;
};

Window WindowId(const std::string& window) { return static_cast<Window>(std::stoul(window)); }

}  // namespace

bool XServer::RequestClose(const std::string& window) const {
  const Connection x(display_);
  if (x.d == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = WindowId(window);
  event.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(x.d, WindowId(window), False, NoEventMask, &event) != 0;
  XSync(x.d, False);
  return sent;
}

std::optional<bool> XServer::WindowShown(const std::string& window) const {
  const Connection x(display_);
  if (x.d == nullptr) return std::nullopt;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x.d, WindowId(window), &attributes) == 0) return false;
  return attributes.map_state == IsViewable;
}

}  // namespace window_test
