#pragma once

// The login session as the window server reports it (locked, on the console, its identifier) and
// the machine's sleep, wake and power-off notices.

#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DesktopEvents.h"
#include "platform/sim/WindowStack.h"

namespace vemble::plat::sim {

class SessionState {
 public:
  SessionState(DesktopContext& ctx, DesktopEvents& events, WindowStack& windows)
      : ctx_(ctx), events_(events), windows_(windows) {
    rebuild();
  }

  void lockScreen();
  void unlockScreen();  // also the distributed "com.apple.screenIsUnlocked"
  // A console switch: session resign or become active.
  void setOnConsole(bool onConsole);
  void setSessionUUID(std::string uuid) {
    uuid_ = std::move(uuid);
    rebuild();
  }
  void setDictionaryMissing(bool missing) {
    dictionaryMissing_ = missing;
    rebuild();
  }
  void powerOff();
  void willSleep();
  void didWake();
  // Every later wake renumbers every window of the other applications (none: stop doing so).
  void setRenumberOnWake(std::optional<WakeRenumber> r) { renumberOnWake_ = r; }

  // The window server's session dictionary; the locked key is there only while locked.
  std::shared_ptr<const Dict> dictionary() const { return dictionary_; }

 private:
  // Made again whenever what it shows changes, so that reads share it.
  void rebuild();

  DesktopContext& ctx_;
  DesktopEvents& events_;
  WindowStack& windows_;
  bool locked_ = false, onConsole_ = true, dictionaryMissing_ = false;
  std::string uuid_ = "A1B2C3D4-0000-4000-8000-00000000C0DE";
  std::optional<WakeRenumber> renumberOnWake_;
  std::shared_ptr<const Dict> dictionary_;
};

}  // namespace vemble::plat::sim
