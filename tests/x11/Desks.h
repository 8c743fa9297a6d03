#pragma once

// The desktops the contract tests run on: the simulated one, and a real X server under openbox
// with the X11 backend. Each starts clients with one titled window, runs the program's main loop
// and answers from the desktop itself (the simulation's model, or the X server), never from the
// platform interface the test exercises.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "platform/Platform.h"

namespace vemble::test {

class Desk {
 public:
  struct Client {
    Pid pid = 0;
    WindowID window = 0;
  };
  virtual ~Desk() = default;
  // A client with one window titled `title` at about `frame`, once the platform lists it.
  virtual std::optional<Client> start(const std::string& title, Rect frame) = 0;
  // Runs the main loop until `done` answers true, at most `seconds` (virtual on the simulation).
  virtual bool waitFor(const std::function<bool()>& done, double seconds) = 0;
  // The desktop's own answers.
  virtual std::optional<Rect> frame(WindowID w) = 0;
  virtual bool shown(WindowID w) = 0;
  virtual std::vector<WindowID> frontToBack(const std::vector<WindowID>& of) = 0;
  virtual bool exists(WindowID w) = 0;
  // The client ends by itself, as if killed.
  virtual void kill(const Client& c) = 0;
  // A second display to the right half of the first one, and its removal.
  virtual bool addDisplay() = 0;
  virtual bool removeDisplay() = 0;
};

// The simulated desktop; the test body is its main thread.
std::unique_ptr<Desk> makeSimDesk();
// The X server shared by the test program with the X11 backend on a host platform; null with
// the reason when no X server can start here.
std::unique_ptr<Desk> makeX11Desk(std::string* why);

}  // namespace vemble::test
