// The Caps Lock check on the real platform: a check under way when the program's services go
// away is waited for, so that it never reads a desktop that is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <vector>

#include "host/HostTestSupport.h"
#include "input/CapsLockCheck.h"
#include "platform/Dispatch.h"
#include "platform/InputDevices.h"
#include "platform/Platform.h"
#include "platform/host/HostPlatform.h"

namespace vemble {
namespace {

using test::ScopedEnv;

// Answers slowly, and tells when it is asked and when it has answered.
struct SlowListenAccess final : plat::ListenAccess {
  std::atomic<bool> asked{false}, answered{false};
  bool granted() override {
    asked = true;
    plat::dispatch().sleep(0.3);
    answered = true;
    return true;
  }
  bool request() override { return true; }
  void openSettings() override {}
};

TEST(CapsLockCheckHost, ACheckUnderWayIsWaitedForWhenTheProgramsServicesGo) {
  test::WithQtApp qt;
  test::TempDir dir;
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  std::optional<plat::host::HostPlatform> platform;
  platform.emplace(std::vector<std::string>{});
  plat::Platform* previous = plat::installed() ? &plat::get() : nullptr;
  SlowListenAccess listen;
  platform->platform().listen = &listen;
  plat::install(&platform->platform());

  CapsLockCheck::detect(nullptr);
  for (int i = 0; i < 500 && !listen.asked; ++i) plat::dispatch().sleep(0.01);
  ASSERT_TRUE(listen.asked) << "the check did not start";
  platform->platform().services->clear();
  EXPECT_TRUE(listen.answered)
      << "the check was still reading the platform after its services went";

  platform.reset();
  plat::install(previous);
}

}  // namespace
}  // namespace vemble
