#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/JsonFwd.h"
#include "base/Uuid.h"
#include "base/Value.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "workspaces/SessionRecords.h"

namespace vemble::test {

// A test on a fresh simulated desktop: the test body runs as the program's main thread. Every
// suite launches its applications and reads and writes the program's stored records through the
// helpers here.
class SimTest : public ::testing::Test {
 protected:
  SimTest() : world_(std::make_unique<plat::sim::World>()) { checkQuits(); }
  // For a test that depends on one interleaving (seed 0: strict FIFO order).
  explicit SimTest(plat::sim::World::Options options)
      : world_(std::make_unique<plat::sim::World>(options)) {
    checkQuits();
  }
  plat::sim::World& world() { return *world_; }
  plat::sim::Desktop& desk() { return world_->desktop(); }
  plat::Accessibility& ax() { return plat::accessibility(); }
  void advance(double seconds) { world_->advance(seconds); }
  double now() const { return world_->now(); }
  // Virtual seconds since t0, rounded to the microsecond so exact expectations read naturally.
  double since(double t0) const { return std::round((world_->now() - t0) * 1e6) / 1e6; }

  // ---- Applications and windows (Launching.cpp) ----

  // An application whose name is the last part of its bundle identifier.
  static plat::sim::AppSpec appSpec(const std::string& bundleID,
                                    plat::sim::AppProfile profile = {});
  // A window with that title and frame.
  static plat::sim::WindowSpec windowSpec(const std::string& title,
                                          Rect frame = {100, 100, 800, 600});
  // Launches the application; it finishes launching as time runs.
  Pid launch(const std::string& bundleID, plat::sim::AppProfile profile = {});
  // Launches the application and runs the main loop until it has finished launching and opened
  // the windows of its spec (no time passes for a spec without delays).
  Pid launchReady(const std::string& bundleID, plat::sim::AppProfile profile = {});
  Pid launchReady(plat::sim::AppSpec spec);
  WindowID open(Pid pid, const std::string& title, Rect frame = {100, 100, 800, 600});
  WindowID open(Pid pid, const plat::sim::WindowSpec& spec);
  // An application that finished launching, with these windows opened in this order.
  struct Launched {
    Pid pid = 0;
    std::vector<WindowID> windows;
  };
  Launched launchWith(plat::sim::AppSpec spec, const std::vector<plat::sim::WindowSpec>& windows);

  // ---- The program's stored records (StoredRecords.cpp) ----

  // The value stored under `key` in the program's own defaults domain.
  std::optional<Value> stored(const std::string& key) const;
  // How often a notification was posted, and a defaults key written, since the journal began.
  size_t posts(std::string_view name) const;
  size_t writes(std::string_view key) const;

  // Records stored as the program writes them, for it to read when it next looks.
  void seedSession(const Session& session);
  void seedQuitRecords(const QuitRecords& records);
  void seedAppRules(const std::map<std::string, Uuid>& rules);  // bundle identifier → workspace
  // Data as it is, for records the program may not be able to read.
  void seedJson(const std::string& key, const std::string& text);

  // The stored session; the test fails when there is none or it does not decode.
  Session storedSession();
  // The stored quit records; none when absent, one record "<undecodable>" when they do not decode.
  QuitRecords storedQuitRecords() const;
  // The stored app rules; a value that is not text reads "<not text>".
  std::map<std::string, std::string> storedAppRules() const;
  // A stored record's JSON; null when the key holds no data.
  json::Json storedJson(const std::string& key) const;
  // A stored list of strings; {"<not a list>"} when the key holds something else.
  std::optional<std::vector<std::string>> storedList(const std::string& key) const;

  // Every journal entry, for failure messages.
  std::string journalText() const { return world_->journal().render(); }

 private:
  // Checked in every test at the instant the program ends by quitting: no process is still
  // stopped (a paused application would stay stopped until the next launch).
  void checkQuits();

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
