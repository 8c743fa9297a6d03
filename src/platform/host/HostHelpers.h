#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Helpers.h"
#include "platform/RunLoop.h"
#include "platform/host/UniqueFd.h"

class QDBusConnection;

namespace vemble::plat::host {

class PracticeBus;

// Helper programs on Linux: started with posix_spawn and held by a pidfd from the moment they
// exist (a child is not reaped before we hold it), so a pid counts as ours only while that
// descriptor still refers to it. Notices travel as PracticeBus signals on the session bus.
//
// Construct and use on the main thread once the Qt application exists.
class HostHelpers final : public Helpers {
 public:
  // `folders`: where helpers are installed, in order (beside the executable first).
  HostHelpers(const QDBusConnection& bus, MainLoop& main, std::vector<std::string> folders);
  ~HostHelpers() override;

  std::vector<std::string> folders() override { return folders_; }
  std::optional<Pid> start(const std::string& path, const std::vector<std::string>& args,
                           std::string* error) override;
  bool running(Pid pid) override;
  bool terminate(Pid pid) override;
  Token observe(std::string name, std::function<void(const HelperNote&)> onMain) override;
  void post(std::string name, Dict info) override;

  // The folder of this process's executable.
  static std::string executableFolder();

 private:
  struct Observer {
    std::string name;
    std::function<void(const HelperNote&)> fn;
    bool removed = false;
  };
  MainLoop& main_;
  std::vector<std::string> folders_;
  std::map<Pid, UniqueFd> children_;
  std::unique_ptr<PracticeBus> bus_;
  std::shared_ptr<std::vector<std::shared_ptr<Observer>>> observers_ =
      std::make_shared<std::vector<std::shared_ptr<Observer>>>();
};

}  // namespace vemble::plat::host
