#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/host/HostPlatform.h"
#include "platform/x11/X11Desktop.h"
#include "x11/Desks.h"
#include "x11/XServer.h"

namespace vemble::test {

// Sets an environment variable for the object's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Ends the Qt core application the desks run on, for a test that makes a QApplication of its own;
// the next desk makes a new one.
void endQtCore();

// The program's host platform with the X11 backend on the shared X server, installed for the
// object's lifetime, with a fresh home and configuration folder.
class X11Desk final : public Desk {
 public:
  static std::unique_ptr<X11Desk> make(std::string* why);
  ~X11Desk() override;

  std::optional<Client> start(const std::string& title, Rect frame) override;
  bool waitFor(const std::function<bool()>& done, double seconds) override;
  std::optional<Rect> frame(WindowID w) override { return truth_.frame(w); }
  bool shown(WindowID w) override { return truth_.shown(w); }
  std::vector<WindowID> frontToBack(const std::vector<WindowID>& of) override;
  bool exists(WindowID w) override { return truth_.exists(w); }
  void kill(const Client& c) override;
  bool addDisplay() override;
  bool removeDisplay() override;

  plat::x11::X11Desktop& desktop() { return *desktop_; }
  plat::host::HostPlatform& host() { return *platform_; }
  XServer& server() { return server_; }
  XTruth& truth() { return truth_; }

 private:
  X11Desk(XServer& server, const std::string& folder);
  XServer& server_;
  std::string folder_;
  ScopedEnv home_, config_;
  XTruth truth_;
  std::optional<plat::host::HostPlatform> platform_;
  std::unique_ptr<plat::x11::X11Desktop> desktop_;
  plat::Platform* previous_ = nullptr;
  std::vector<pid_t> clients_;
};

}  // namespace vemble::test
