#pragma once

// A real X desktop for the tests: Xvfb on a display it picks itself, openbox managing it, stock
// clients (xterm, xlogo, xclock), and a connection of the test's own that reads the server's
// answers, independent of the backend under test.

#include <xcb/xcb.h>

#include <spawn.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"

namespace vemble::test {

// `argv` started so that the kernel kills it when this test program ends, however it ends: a
// sanitizer's abort or a timeout's kill skips every destructor, and a server or client left
// behind would keep the test runner's output open and the run waiting for ever.
std::vector<std::string> tiedToThisProgram(std::vector<std::string> argv);

// Starts `argv` tied to this test program, in this program's environment with the variables that
// `env` sets ("NAME=value") replaced and those `dropped` names left out; `actions` may redirect its
// standard streams. 0 when it cannot start.
pid_t spawnTied(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const posix_spawn_file_actions_t* actions = nullptr,
                const std::vector<std::string>& dropped = {});

class XServer {
 public:
  // The server every test of this program shares, started on first use; null when Xvfb or
  // openbox cannot start here (why() tells).
  static XServer* shared();
  static const std::string& why();
  // A server of its own with `count` X screens of 640 × 480 and no window manager; null when it
  // cannot start.
  static std::unique_ptr<XServer> withScreens(int count);
  // A desktop of its own like the shared one (one 1440 × 900 screen, openbox): a new X session.
  static std::unique_ptr<XServer> desktop();
  ~XServer();

  const std::string& display() const { return display_; }
  // The window manager's process.
  pid_t windowManager() const { return wm_; }
  // Starts `argv` with DISPLAY set to this server.
  pid_t spawn(const std::vector<std::string>& argv);

 private:
  XServer() = default;
  bool start(int screens = 1, bool manager = true);
  std::string display_;
  pid_t xvfb_ = 0, wm_ = 0;
};

// The server's own answers, through a connection of the test's own.
class XTruth {
 public:
  explicit XTruth(const std::string& display);
  ~XTruth();
  bool ok() const { return c_ != nullptr; }

  // The managed client with this title.
  std::optional<xcb_window_t> byTitle(const std::string& title);
  // A child of the root with this title, such as a window the window manager does not manage.
  std::optional<xcb_window_t> rootChildByTitle(const std::string& title);
  // The frame: the client's place on the root grown by the window manager's frame extents.
  std::optional<Rect> frame(xcb_window_t w);
  // Mapped, viewable and not iconic.
  bool shown(xcb_window_t w);
  bool exists(xcb_window_t w);
  // Minimised as a user does it (the window manager iconifies it), and the window manager's
  // answer: WM_STATE iconic.
  void minimise(xcb_window_t w);
  bool iconic(xcb_window_t w);
  // Brought back from the minimised state as a taskbar does it.
  void restore(xcb_window_t w);
  // The given clients front to back, in the order of their frames among the root's children.
  std::vector<xcb_window_t> frontToBack(const std::vector<xcb_window_t>& clients);
  // Makes the server announce a change of its outputs. Xvfb keeps a monitor list changed with
  // SetMonitor to itself, where a real display's arrival changes outputs and is announced.
  void announceMonitors();
  // The window the keyboard's input goes to, as the server says (a client, or one of its own).
  xcb_window_t inputFocus();
  // Another client holds the whole keyboard: the test's own grab of it is refused.
  bool keyboardTaken();
  // Another client holds this key with exactly these modifiers (X masks) on the root.
  bool keyTaken(uint8_t code, uint16_t mods);
  // Asks the window manager to activate the client, as wmctrl -a and pagers do.
  void activate(xcb_window_t w);
  // Asks the window manager to put the client into full screen or out of it (wmctrl -b).
  void setFullScreen(xcb_window_t w, bool on);
  bool fullScreen(xcb_window_t w);
  // Presses and lets go of each key (X key codes) through XTest, wherever the focus is.
  void type(const std::vector<uint8_t>& codes);
  // One key (an X key code) pressed or let go through XTest.
  void key(uint8_t code, bool down);
  // The left button clicked at a point of the root through XTest.
  void click(double x, double y);
  // The pointer moved to a point of the root through XTest.
  void point(double x, double y);
  // The left button pressed or let go through XTest, wherever the pointer is.
  void button(bool down);
  // The client's own rectangle on the root, without the window manager's frame.
  std::optional<Rect> client(xcb_window_t w);

 private:
  xcb_atom_t atom(const std::string& name);
  xcb_window_t topOf(xcb_window_t w);
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
};

}  // namespace vemble::test
