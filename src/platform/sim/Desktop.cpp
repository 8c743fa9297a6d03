/*
 * Wires the desktop's components into one model, hands them to the platform as its families, and
 * runs what follows a display change. Process ends and continue signals are passed on to the
 * application table.
 */
#include "platform/sim/Desktop.h"

namespace vemble::plat::sim {

// apps_ is built before windows_ yet takes a reference to it, so its constructor must not use the
// window stack.
Desktop::Desktop(WorldParts& parts)
    : ctx_(parts),
      events_(ctx_),
      ax_(ctx_),
      layout_(ctx_, events_),
      bundles_(ctx_),
      apps_(ctx_, events_, ax_, bundles_, windows_),
      windows_(ctx_, layout_, ax_, events_, apps_),
      session_(ctx_, events_, windows_),
      input_(ctx_, apps_, layout_, ax_),
      axFamily_(ctx_, ax_, apps_, windows_),
      ws_(ctx_, windows_, apps_, layout_, session_),
      screens_(ctx_, layout_, apps_, windows_),
      front_(ctx_, apps_, windows_),
      appsFamily_(ctx_, apps_, bundles_, events_),
      listen_(ctx_),
      keyboards_(ctx_, listen_),
      touch_(ctx_),
      panels_(ctx_, layout_, windows_, look_) {
  apps_.addSystemProcesses();
  windows_.syncSystemWindows();

  // The callbacks check this weak pointer so that one firing after the desktop is gone does not
  // touch apps_.
  std::weak_ptr<bool> alive = alive_;
  ctx_.ptable().onEnd([this, alive](Pid pid) {
    if (!alive.expired()) apps_.processEnded(pid);
  });
  ctx_.ptable().onSignal([this, alive](Pid pid, Sig sig) {
    if (!alive.expired() && sig == Sig::Cont) apps_.processContinued(pid);
  });
}

Desktop::~Desktop() = default;

// The platform gets plain pointers into this desktop, which must outlive their use.
void Desktop::install(Platform& p) {
  p.ax = &axFamily_;
  p.ws = &ws_;
  p.front = &front_;
  p.screens = &screens_;
  p.apps = &appsFamily_;
  p.workspace = &events_;
  p.appEvents = &events_;
  p.taps = &input_;
  p.caps = &input_;
  p.monitors = &input_;
  p.hid = &keyboards_;
  p.listen = &listen_;
  p.touch = &touch_;
  p.look = &look_;
  p.panels = &panels_;
  p.animator = &panels_.animator();
}

// The event is posted last, after Spaces and windows have been brought in line with the new
// layout.
void Desktop::displaysChanged(const std::string& what) {
  layout_.settleSpaces();
  windows_.dropLostSpaces();
  windows_.syncSystemWindows();
  ctx_.record("screens", "displays", what);
  windows_.bringBackLostWindows();
  events_.post(WsEvent::ScreenParametersChanged, std::nullopt);
}

}  // namespace vemble::plat::sim
