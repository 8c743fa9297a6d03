#pragma once

// A client of the test's own on the shared X server: one process, one pid, as many top-level
// windows as asked for, so that one application can have windows in several workspaces. It is
// this test program started again with VEMBLE_WINDOW_MAKER set; it reads its orders on stdin.

#include <xcb/xcb.h>

#include <sys/types.h>

#include <optional>
#include <string>

#include "base/Geometry.h"
#include "x11/XServer.h"

namespace vemble::test {

class WindowMaker {
 public:
  WindowMaker(XServer& server, XTruth& truth);
  ~WindowMaker();
  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Opens a window with this title at this place (the frame's top-left) and waits for the
  // window manager to list it.
  std::optional<xcb_window_t> open(const std::string& title, Rect frame);
  // Asks for the window and returns at once, as a client opening many windows together does.
  void openNow(const std::string& title, Rect frame);
  // A dialog transient for the window titled `parent`, placed by the window manager.
  void dialogNow(const std::string& parent, const std::string& title, Size size);
  // A window the window manager does not manage (override-redirect), as menus and popups are.
  void popupNow(const std::string& title, Rect frame);
  // Gives the window _NET_WM_ICON pictures of 16 (opaque red), 128 (blue at half alpha) and 48
  // (opaque green) pixels.
  void setIcons(const std::string& title);
  // Destroys the window; the process keeps running.
  void close(const std::string& title);
  // Ends the process (SIGKILL) at once.
  void kill();

 private:
  void order(const std::string& line);
  XTruth& truth_;
  pid_t pid_ = 0;
  int to_ = -1;
};

}  // namespace vemble::test
