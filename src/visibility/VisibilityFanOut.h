#pragma once

// The fan-out of Accessibility jobs over the per-process queues: one job per application, waited
// for within a budget, late answers handed to the main queue. A template, so it lives here for the
// files that use it.

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"

namespace vemble {

template <class T>
std::map<Pid, T> WindowVisibility::perApp(std::vector<Job<T>> jobs, std::string_view what,
                                          double budget, std::function<void()> meanwhile,
                                          std::function<void(Pid, T)> late) {
  if (jobs.empty()) return {};
  // Shared with the jobs: one that finishes after the wait still finds the done flag set.
  struct FanOut {
    plat::Mutex lock{"WindowVisibility.fanOut"};
    std::map<Pid, T> results VEMBLE_GUARDED_BY(lock);
    bool done VEMBLE_GUARDED_BY(lock) = false;
    plat::Group group;
  };
  auto fan = std::make_shared<FanOut>();
  // One late handler for all jobs: it may hold a whole layout's batches.
  auto lateShared =
      late ? std::make_shared<const std::function<void(Pid, T)>>(std::move(late)) : nullptr;
  for (auto& [pid, job] : jobs) {
    axQueue(pid)->async(fan->group, [fan, pid = pid, job = std::move(job), late = lateShared] {
      T answer = job();
      fan->lock.lock();
      if (!fan->done) {
        fan->results.insert_or_assign(pid, std::move(answer));
        fan->lock.unlock();
        return;
      }
      fan->lock.unlock();
      if (!late) return;
      plat::mainLoop().post(
          [late, pid, answer = std::move(answer)]() mutable { (*late)(pid, std::move(answer)); },
          "late answer");
    });
  }

  plat::Clock& clock = plat::clock();
  const double deadline = clock.media() + budget;
  bool success = false;
  if (meanwhile) {
    for (double now = clock.media(); now < deadline; now = clock.media()) {
      if (fan->group.waitUntil(std::min(now + 0.002, deadline))) {
        success = true;
        break;
      }
      meanwhile();
    }
  } else {
    success = fan->group.waitUntil(deadline);
  }
  if (!success && !lateShared)
    plat::logf(visibility::kLog, plat::Level::Error,
               "applyLayout: %{public}@ timed out for some apps", std::string(what));

  plat::LockGuard guard(fan->lock);
  fan->done = true;
  // Nothing is added once done.
  return std::move(fan->results);
}

}  // namespace vemble
