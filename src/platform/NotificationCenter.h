#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Notifications.h"

namespace vemble::plat {

// The in-process notification centre, shared by every backend.
class NotificationCenter final : public Notifications {
 public:
  NotificationCenter();
  ~NotificationCenter() override;
  Token observe(std::string name, std::function<void(const Note&)> fn) override;
  void post(const Note& note) override;
  using Notifications::post;

  // Called for every post before delivery (the simulated desktop's journal).
  void setPostObserver(std::function<void(const Note&)> fn) { postObserver_ = std::move(fn); }

 private:
  struct Observer {
    uint64_t id;
    std::string name;
    std::function<void(const Note&)> fn;
    bool removed = false;
  };
  struct State {
    std::vector<std::shared_ptr<Observer>> observers;
    uint64_t nextId = 1;
  };
  std::shared_ptr<State> state_;
  std::function<void(const Note&)> postObserver_;
};

}  // namespace vemble::plat
