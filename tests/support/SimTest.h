#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/World.h"

namespace vemble::test {

// A test on a fresh simulated desktop: the test body runs as the program's main thread.
class SimTest : public ::testing::Test {
 protected:
  SimTest() : world_(std::make_unique<plat::sim::World>()) {}
  plat::sim::World& world() { return *world_; }
  void advance(double seconds) { world_->advance(seconds); }
  double now() const { return world_->now(); }
  // Virtual seconds since t0, rounded to the microsecond so exact expectations read naturally.
  double since(double t0) const { return std::round((world_->now() - t0) * 1e6) / 1e6; }

  // The value stored under `key` in the program's own defaults domain.
  std::optional<Value> stored(const std::string& key) const;
  // How often a notification was posted, and a defaults key written, since the journal began.
  size_t posts(std::string_view name) const;
  size_t writes(std::string_view key) const;

  // Every journal entry, for failure messages.
  std::string journalText() const { return world_->journal().render(); }

 private:
  std::unique_ptr<plat::sim::World> world_;
};

// The indexes at which the patterns occur in order; fails listing the journal when one is missing.
::testing::AssertionResult inOrder(const plat::sim::Journal& journal,
                                   std::initializer_list<plat::sim::Journal::Pattern> patterns);

}  // namespace vemble::test
