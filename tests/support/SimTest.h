#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/World.h"

namespace vemble::test {

// A test on a fresh simulated desktop: the test body runs as the program's main thread.
class SimTest : public ::testing::Test {
 protected:
  SimTest() : world_(std::make_unique<plat::sim::World>()) {}
  // For a test that depends on one interleaving (seed 0: strict FIFO order).
  explicit SimTest(plat::sim::World::Options options)
      : world_(std::make_unique<plat::sim::World>(options)) {}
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

// Collects the fault reports of the simulated program while it lives, instead of failing the test
// (the test then asserts on them). Only threads of the simulation report, one at a time.
class FaultCapture {
 public:
  FaultCapture();
  ~FaultCapture();
  FaultCapture(const FaultCapture&) = delete;
  FaultCapture& operator=(const FaultCapture&) = delete;
  const std::vector<std::string>& reports() const { return reports_; }

 private:
  std::vector<std::string> reports_;
  plat::sim::FaultHandler previous_;
};

// The indexes at which the patterns occur in order; fails listing the journal when one is missing.
::testing::AssertionResult inOrder(const plat::sim::Journal& journal,
                                   std::initializer_list<plat::sim::Journal::Pattern> patterns);

}  // namespace vemble::test
