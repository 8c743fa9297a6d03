#pragma once

// Event delivery of the simulated desktop: workspace events and the program's own application
// events through the main loop, and changes of the running applications on a thread of their own.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Apps.h"
#include "platform/Dispatch.h"
#include "platform/Notifications.h"
#include "platform/sim/DesktopContext.h"

namespace vemble::plat::sim {

// Every event is journaled under "desktop" ("wsEvent", "appEvent") when it happens, and reaches
// the observers registered at that instant in registration order. Observers of the running list
// and of one application's policy and finished-launching flag are called on a serial queue of
// their own ("sim.apps.observers"), as key-value observation calls them, so that a missing hop to
// the main thread shows.
class DesktopEvents final : public WorkspaceEvents, public AppEvents {
 public:
  explicit DesktopEvents(DesktopContext& ctx) : ctx_(ctx) {}

  // nullopt: a notification without (or with a mistyped) application.
  void post(WsEvent event, std::optional<AppRef> app);
  void post(AppEvent event);
  // An application joined or left the running list.
  void listChanged() { appChanged(0); }
  // An application's policy or finished-launching flag changed.
  void appChanged(Pid pid);

  Token observe(WsEvent event, std::function<void(const std::optional<AppRef>&)> fn) override;
  Token observe(AppEvent event, Task fn) override;
  // Observers of the running list (pid 0) or of one application.
  Token observeApps(Pid pid, std::function<void()> fn);

 private:
  template <class Event, class Fn>
  struct Listener {
    Event event;
    Fn fn;
    bool removed = false;
  };
  template <class L>
  using List = std::shared_ptr<std::vector<std::shared_ptr<L>>>;
  template <class L>
  static Token add(const List<L>& list, std::shared_ptr<L> l);

  using WsListener = Listener<WsEvent, std::function<void(const std::optional<AppRef>&)>>;
  using AppEventListener = Listener<AppEvent, Task>;
  using AppsListener = Listener<Pid, std::function<void()>>;

  DesktopContext& ctx_;
  List<WsListener> ws_ = std::make_shared<std::vector<std::shared_ptr<WsListener>>>();
  List<AppEventListener> appEvents_ =
      std::make_shared<std::vector<std::shared_ptr<AppEventListener>>>();
  List<AppsListener> apps_ = std::make_shared<std::vector<std::shared_ptr<AppsListener>>>();
  std::shared_ptr<Queue> kvoQueue_;
};

const char* wsEventName(WsEvent e);

}  // namespace vemble::plat::sim
