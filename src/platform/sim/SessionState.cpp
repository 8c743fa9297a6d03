/*
 * Keeps the login session's state and tells the program of changes by journal entries, posted
 * events and, on unlock, a distributed notice. Changes of state go through rebuild() first, so
 * whoever reacts to the notice reads a dictionary that already matches.
 */
#include "platform/sim/SessionState.h"

namespace vemble::plat::sim {

void SessionState::lockScreen() {
  ctx_.check();
  locked_ = true;
  rebuild();
  ctx_.record("desktop", "lock");
}

void SessionState::unlockScreen() {
  ctx_.check();
  locked_ = false;
  rebuild();
  ctx_.record("desktop", "unlock");
  ctx_.distributed().inject("com.apple.screenIsUnlocked");
}

void SessionState::setOnConsole(bool onConsole) {
  ctx_.check();
  // A repeated value leaves no journal entry and posts no event.
  if (onConsole_ == onConsole) return;
  onConsole_ = onConsole;
  rebuild();
  ctx_.record("desktop", "console", onConsole ? "on" : "off");
  events_.post(onConsole ? WsEvent::SessionBecameActive : WsEvent::SessionResignedActive,
               std::nullopt);
}

void SessionState::powerOff() {
  ctx_.check();
  ctx_.record("desktop", "powerOff");
  events_.post(WsEvent::WillPowerOff, std::nullopt);
}

void SessionState::willSleep() {
  ctx_.check();
  ctx_.record("desktop", "sleep");
  events_.post(WsEvent::WillSleep, std::nullopt);
}

void SessionState::didWake() {
  ctx_.check();
  // Renumbering comes before the DidWake event, so a handler that lists windows meets the new
  // numbers.
  if (renumberOnWake_) windows_.renumberAll(*renumberOnWake_);
  ctx_.record("desktop", "wake");
  events_.post(WsEvent::DidWake, std::nullopt);
}

void SessionState::rebuild() {
  if (dictionaryMissing_) {
    dictionary_ = nullptr;
    return;
  }
  // A fresh dictionary each time: readers still holding the previous one keep an unchanged
  // snapshot.
  auto dict = std::make_shared<Dict>();
  dict->set("CGSSessionUniqueSessionUUID", uuid_);
  dict->set("kCGSSessionOnConsoleKey", onConsole_);
  if (locked_) dict->set("CGSSessionScreenIsLocked", true);
  dictionary_ = std::move(dict);
}

}  // namespace vemble::plat::sim
