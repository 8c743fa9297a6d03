/*
 * Simulates helper programs and the notice traffic between them and the program. Starting and
 * ending go through the test's callbacks and a set of running pids, while notices travel in both
 * directions as tasks on the main run loop. Observers live in a shared list, so a token's function
 * and a queued notice can each deal with an observer that has gone.
 */
#include "platform/sim/SimHelpers.h"

#include "base/Text.h"
#include "platform/sim/Journal.h"
#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

std::optional<Pid> SimHelpers::start(const std::string& path, const std::vector<std::string>& args,
                                     std::string* error) {
  starts_.push_back({path, args});
  j_.record("helpers", "start", path + " " + text::joined(args, " "));
  // Without onStart, or when it answers no pid, the start fails, yet the attempt already stands in
  // starts_ and the journal.
  std::optional<Pid> pid = onStart ? onStart(path, args) : std::nullopt;
  if (!pid) {
    if (error) *error = "cannot start " + path;
    return std::nullopt;
  }
  running_.insert(*pid);
  return pid;
}

bool SimHelpers::terminate(Pid pid) {
  if (!running_.contains(pid)) return false;
  terminated_.push_back(pid);
  j_.record("helpers", "terminate", std::to_string(pid));
  // With onTerminate set, the pid stays in running_ until the test calls end itself.
  if (onTerminate)
    onTerminate(pid);
  else
    end(pid);
  return true;
}

void SimHelpers::end(Pid pid) {
  if (running_.erase(pid) > 0) j_.record("helpers", "end", std::to_string(pid));
}

Token SimHelpers::observe(std::string name, std::function<void(const HelperNote&)> onMain) {
  auto o = std::make_shared<Observer>(Observer{std::move(name), std::move(onMain)});
  observers_->push_back(o);
  std::weak_ptr<std::vector<std::shared_ptr<Observer>>> weak = observers_;
  return Token([weak, o] {
    // The flag stops notices already queued for this observer; erasing it from the list only stops
    // later ones.
    o->removed = true;
    if (auto list = weak.lock()) std::erase(*list, o);
  });
}

void SimHelpers::post(std::string name, Dict info) {
  j_.record("helpers", "post", name);
  posts_.push_back({std::move(name), 0, std::move(info)});
  // The helpers hear it once Vemble's turn is over, as a bus delivers it.
  if (onPost)
    main_.post(
        [this, note = posts_.back()] {
          // Tested again because onPost may have been cleared since the task was queued.
          if (onPost) onPost(note);
        },
        "helpers: heard");
}

void SimHelpers::send(std::string name, Pid sender, Dict info) {
  j_.record("helpers", "send", name + " from " + std::to_string(sender));
  HelperNote note{name, sender, std::move(info)};
  for (const auto& o : *observers_) {
    if (o->name != name) continue;
    main_.post(
        [o, note] {
          if (!o->removed) o->fn(note);
        },
        "helper notice");
  }
}

}  // namespace vemble::plat::sim
