#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Helpers.h"

namespace vemble::plat::sim {

class SimRunLoop;
class Journal;

// Helper programs on the simulated desktop. A start runs the test's `onStart` (which puts the
// program's application and windows on the desktop and answers its pid); the test speaks for the
// helpers with `send`, naming the sender the way the bus would. Starts, ends and posts are
// journaled
// ("helpers", ...).
class SimHelpers final : public Helpers {
 public:
  SimHelpers(SimRunLoop& main, Journal& j) : main_(main), j_(j) {}

  std::vector<std::string> folders() override { return {"/usr/lib/vemble"}; }
  std::optional<Pid> start(const std::string& path, const std::vector<std::string>& args,
                           std::string* error) override;
  bool running(Pid pid) override { return running_.contains(pid); }
  bool terminate(Pid pid) override;
  Token observe(std::string name, std::function<void(const HelperNote&)> onMain) override;
  void post(std::string name, Dict info) override;

  // The test's side.
  std::function<std::optional<Pid>(const std::string& path, const std::vector<std::string>& args)>
      onStart;
  std::function<void(Pid)> onTerminate;  // default: the helper ends at once
  // The helpers hear a notice Vemble posted (none by default).
  std::function<void(const HelperNote&)> onPost;
  // A notice as the bus delivers it, from the process `sender`.
  void send(std::string name, Pid sender, Dict info);
  // The helper ends (crash, quit).
  void end(Pid pid);

  struct Start {
    std::string path;
    std::vector<std::string> args;
  };
  const std::vector<Start>& starts() const { return starts_; }
  const std::vector<HelperNote>& posts() const { return posts_; }
  const std::vector<Pid>& terminated() const { return terminated_; }

 private:
  struct Observer {
    std::string name;
    std::function<void(const HelperNote&)> fn;
    bool removed = false;
  };
  SimRunLoop& main_;
  Journal& j_;
  std::set<Pid> running_;
  std::vector<Start> starts_;
  std::vector<HelperNote> posts_;
  std::vector<Pid> terminated_;
  std::shared_ptr<std::vector<std::shared_ptr<Observer>>> observers_ =
      std::make_shared<std::vector<std::shared_ptr<Observer>>>();
};

}  // namespace vemble::plat::sim
