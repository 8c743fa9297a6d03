/*
 * Keeps named observers in registration order and delivers each post synchronously to those whose
 * name matches, after the optional post observer has heard it.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace vemble::plat {

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}
NotificationCenter::~NotificationCenter() = default;

Token NotificationCenter::observe(std::string name, std::function<void(const Note&)> fn) {
  auto o = std::make_shared<Observer>(Observer{state_->nextId++, std::move(name), std::move(fn)});
  state_->observers.push_back(o);
  std::weak_ptr<State> weak = state_;
  // The flag is set first, so a delivery already holding this observer in its snapshot skips it;
  // the weak state lets the closure run after the centre is gone.
  return Token([weak, o] {
    o->removed = true;
    if (auto s = weak.lock()) std::erase(s->observers, o);
  });
}

void NotificationCenter::post(const Note& note) {
  if (postObserver_) postObserver_(note);
  // A snapshot: observers added meanwhile are not reached, removed ones are skipped.
  std::vector<std::shared_ptr<Observer>> snapshot;
  for (auto& o : state_->observers)
    if (o->name == note.name) snapshot.push_back(o);
  for (auto& o : snapshot)
    if (!o->removed) o->fn(note);
}

}  // namespace vemble::plat
