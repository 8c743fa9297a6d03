#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>

#include "base/Value.h"
#include "platform/Apps.h"
#include "platform/Types.h"

namespace vemble::plat {

struct Note {
  std::string name;
  std::any object;
  Dict info;
};

// The in-process notification centre. Posting is synchronous: every observer has run when post
// returns. Delivery follows registration order over a snapshot taken at post time: an observer
// removed meanwhile is skipped, one added meanwhile is not reached. [main]
struct Notifications {
  virtual ~Notifications() = default;
  virtual Token observe(std::string name, std::function<void(const Note&)> fn) = 0;
  virtual void post(const Note& note) = 0;
  void post(std::string name) { post(Note{std::move(name), {}, {}}); }
};

// The workspace's notifications about applications, sleep, Spaces, sessions and screens.
enum class WsEvent {
  WillLaunch,
  DidLaunch,
  DidTerminate,
  DidActivate,
  DidDeactivate,
  DidHide,
  DidUnhide,
  WillSleep,
  DidWake,
  WillPowerOff,
  ActiveSpaceChanged,
  SessionResignedActive,
  SessionBecameActive,
  ScreenParametersChanged,
};

// Handlers run on the main thread as main-queue entries (every mode). The application is absent
// when the notification carried none or something of another type.
struct WorkspaceEvents {
  virtual ~WorkspaceEvents() = default;
  virtual Token observe(WsEvent event, std::function<void(const std::optional<AppRef>&)> fn) = 0;
};

// The program's own application events.
enum class AppEvent { ResignedActive, BecameActive, AnyWindowWillClose };
struct AppEvents {
  virtual ~AppEvents() = default;
  virtual Token observe(AppEvent event, Task fn) = 0;
};

// Notifications between the processes of the login session. Handlers run on the main thread.
struct DistributedCenter {
  virtual ~DistributedCenter() = default;
  virtual Token observe(
      std::string name,
      std::function<void(const std::optional<Value>& object, const Dict& info)> fn) = 0;
  virtual void post(std::string name, std::optional<Value> object = {}, Dict info = {}) = 0;
};

}  // namespace vemble::plat
