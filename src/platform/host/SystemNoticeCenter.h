#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "platform/Notifications.h"
#include "platform/RunLoop.h"

namespace vemble::plat::host {

// The distributed centre on Linux: the notices the system itself sends (see SessionNotices),
// delivered to their observers as main-queue entries, in registration order. Posts reach no other
// process: nothing here listens to peers on the session bus, so no peer can pose as the system.
class SystemNoticeCenter final : public DistributedCenter {
 public:
  explicit SystemNoticeCenter(RunLoop& main) : main_(main) {}
  Token observe(std::string name,
                std::function<void(const std::optional<Value>&, const Dict&)> fn) override;
  void post(std::string, std::optional<Value>, Dict) override {}
  // A notice from one of the system's own sources. [main]
  void deliver(const std::string& name, const std::optional<Value>& object = std::nullopt);

 private:
  struct Observer {
    std::string name;
    std::function<void(const std::optional<Value>&, const Dict&)> fn;
    bool removed = false;
  };
  using Observers = std::vector<std::shared_ptr<Observer>>;
  RunLoop& main_;
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

}  // namespace vemble::plat::host
