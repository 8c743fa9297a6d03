/*
 * Keeps a shared list of observers and posts one main-queue entry for each whose name matches
 * exactly.
 */
#include "platform/host/SystemNoticeCenter.h"

#include <utility>

namespace vemble::plat::host {

Token SystemNoticeCenter::observe(
    std::string name, std::function<void(const std::optional<Value>&, const Dict&)> fn) {
  auto o = std::make_shared<Observer>(Observer{std::move(name), std::move(fn)});
  observers_->push_back(o);
  std::weak_ptr<Observers> weak = observers_;
  return Token([weak, o] {
    // The flag silences entries already queued. The weak reference lets a token outlive the
    // centre.
    o->removed = true;
    if (auto list = weak.lock()) std::erase(*list, o);
  });
}

void SystemNoticeCenter::deliver(const std::string& name, const std::optional<Value>& object) {
  Observers snapshot = *observers_;
  for (const auto& o : snapshot) {
    if (o->name != name) continue;
    main_.post(
        [o, object] {
          if (!o->removed) o->fn(object, Dict{});
        },
        "distributed notice");
  }
}

}  // namespace vemble::plat::host
