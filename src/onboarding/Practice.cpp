#include "onboarding/Practice.h"

#include "platform/Platform.h"

namespace vemble {

namespace {
struct PracticeBuildsState {
  std::vector<Practice> all = {Practice("com.vemble.app.practice.code"),
                               Practice("com.vemble.app.practice"),
                               Practice("com.vemble.app.practice.notes")};
};
}  // namespace

std::vector<Practice>& Practice::all() {
  return plat::services().get<PracticeBuildsState>().all;
}

std::optional<plat::AppInfo> Practice::app() const {
  for (const plat::AppInfo& a : plat::apps().byBundleID(bundleID))
    if (!a.terminated) return a;
  return std::nullopt;
}

}  // namespace vemble
