/*
 * Delivers desktop events in two steps: matching listeners are collected when the event happens,
 * and their callbacks run later from the main loop or, for application changes, from a serial
 * queue. Each listener is a shared object with a removed flag, checked when it is collected and
 * again just before its call, so one removed in between is skipped.
 */
#include "platform/sim/DesktopEvents.h"

#include <algorithm>
#include <string>

#include "platform/sim/JournalText.h"
#include "platform/sim/SimDispatch.h"

namespace vemble::plat::sim {

const char* wsEventName(WsEvent e) {
  switch (e) {
    case WsEvent::WillLaunch:
      return "willLaunch";
    case WsEvent::DidLaunch:
      return "didLaunch";
    case WsEvent::DidTerminate:
      return "didTerminate";
    case WsEvent::DidActivate:
      return "didActivate";
    case WsEvent::DidDeactivate:
      return "didDeactivate";
    case WsEvent::DidHide:
      return "didHide";
    case WsEvent::DidUnhide:
      return "didUnhide";
    case WsEvent::WillSleep:
      return "willSleep";
    case WsEvent::DidWake:
      return "didWake";
    case WsEvent::WillPowerOff:
      return "willPowerOff";
    case WsEvent::ActiveSpaceChanged:
      return "activeSpaceChanged";
    case WsEvent::SessionResignedActive:
      return "sessionResignedActive";
    case WsEvent::SessionBecameActive:
      return "sessionBecameActive";
    case WsEvent::ScreenParametersChanged:
      return "screenParametersChanged";
  }
  return "?";
}

template <class L>
Token DesktopEvents::add(const List<L>& list, std::shared_ptr<L> l) {
  list->push_back(l);
  // Held weakly, so that a token which outlives this object finds no list to erase from. The
  // listener itself is held strongly, which keeps its flag valid for as long as the token's action
  // exists.
  std::weak_ptr<std::vector<std::shared_ptr<L>>> weak = list;
  return Token([weak, l] {
    // Deliveries already queued have their own pointer to the listener, and erasing it from the
    // list would not stop them; the flag does.
    l->removed = true;
    if (auto alive = weak.lock()) std::erase(*alive, l);
  });
}

void DesktopEvents::post(WsEvent event, std::optional<AppRef> app) {
  std::string name = wsEventName(event);
  // Journaled before listeners are looked up, so an event that nobody observes is recorded too.
  ctx_.record("desktop", "wsEvent",
              name + (app ? " " + pidText(app->pid) : std::string(" no-app")));
  std::vector<std::shared_ptr<WsListener>> targets;
  for (auto& l : *ws_)
    if (l->event == event && !l->removed) targets.push_back(l);
  if (targets.empty()) return;
  // One task calls all the targets, which keeps registration order and lets a callback that
  // removes a later target stop it within the same round.
  ctx_.main().post(
      [targets = std::move(targets), app = std::move(app)] {
        for (auto& l : targets)
          if (!l->removed) l->fn(app);
      },
      "workspace " + name);
}

void DesktopEvents::post(AppEvent event) {
  const char* name = event == AppEvent::ResignedActive ? "resignedActive"
                     : event == AppEvent::BecameActive ? "becameActive"
                                                       : "anyWindowWillClose";
  ctx_.record("desktop", "appEvent", name);
  std::vector<std::shared_ptr<AppEventListener>> targets;
  for (auto& l : *appEvents_)
    if (l->event == event && !l->removed) targets.push_back(l);
  if (targets.empty()) return;
  ctx_.main().post(
      [targets = std::move(targets)] {
        for (auto& l : targets)
          if (!l->removed) l->fn();
      },
      std::string("app ") + name);
}

// Matches the pid exactly: a change of application 42 reaches the observers of 42 but not those of
// the running list, which are registered under 0.
void DesktopEvents::appChanged(Pid pid) {
  std::vector<std::shared_ptr<AppsListener>> targets;
  for (auto& l : *apps_)
    if (l->event == pid && !l->removed) targets.push_back(l);
  if (targets.empty()) return;
  // The queue is made at the first change that has an observer, then reused, so later changes line
  // up behind earlier ones.
  if (!kvoQueue_) kvoQueue_ = ctx_.dispatch().serial("sim.apps.observers", Qos::Default);
  for (auto& l : targets)
    kvoQueue_->async([l] {
      if (!l->removed) l->fn();
    });
}

Token DesktopEvents::observe(WsEvent event, std::function<void(const std::optional<AppRef>&)> fn) {
  ctx_.check();
  return add(ws_, std::make_shared<WsListener>(WsListener{event, std::move(fn)}));
}

Token DesktopEvents::observe(AppEvent event, Task fn) {
  ctx_.check();
  return add(appEvents_,
             std::make_shared<AppEventListener>(AppEventListener{event, std::move(fn)}));
}

Token DesktopEvents::observeApps(Pid pid, std::function<void()> fn) {
  return add(apps_, std::make_shared<AppsListener>(AppsListener{pid, std::move(fn)}));
}

}  // namespace vemble::plat::sim
