// The main of every test program on the simulated desktop: faults of the simulated program fail
// the running test instead of aborting the process, and the simulation seed comes from the
// environment.
//
//   VEMBLE_SIM_SEED=<n>   every world whose test names no seed runs under seed n (default 0)
//   VEMBLE_SIM_SEEDS=<n>  runs every test n times, under seeds 1 to n

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/Connections.h"
#include "platform/sim/World.h"

// Panels measure text; fontconfig keeps its configuration for the life of the process, which is
// not a leak of ours. Weak: a folder with suppressions of its own (tests/x11) keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions();
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

using vemble::plat::sim::World;

uint64_t seedFromEnvironment(const char* name, uint64_t absent) {
  const char* text = std::getenv(name);
  if (!text || !*text) return absent;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (*end != '\0') {
    std::fprintf(stderr, "%s=%s is not a number\n", name, text);
    std::exit(2);
  }
  return v;
}

// Sets the seed of each sweep iteration and names the seed of every failing test.
class SeedReporter : public ::testing::EmptyTestEventListener {
 public:
  explicit SeedReporter(bool sweep) : sweep_(sweep) {}

  void OnTestIterationStart(const ::testing::UnitTest&, int iteration) override {
    if (!sweep_) return;
    World::setDefaultSeed(static_cast<uint64_t>(iteration) + 1);
    std::printf("[   SEED   ] %llu\n", static_cast<unsigned long long>(World::defaultSeed()));
  }

  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Failed()) return;
    auto seed = static_cast<unsigned long long>(World::defaultSeed());
    std::printf(
        "[   SEED   ] %s.%s failed under simulation seed %llu "
        "(VEMBLE_SIM_SEED=%llu repeats it)\n",
        info.test_suite_name(), info.name(), seed, seed);
  }

 private:
  bool sweep_;
};

}  // namespace

int main(int argc, char** argv) {
  vemble::connectSubsystems();
  ::testing::InitGoogleTest(&argc, argv);
  World::setDefaultSeed(seedFromEnvironment("VEMBLE_SIM_SEED", 0));
  uint64_t sweep = seedFromEnvironment("VEMBLE_SIM_SEEDS", 0);
  if (sweep > 0) GTEST_FLAG_SET(repeat, static_cast<int>(sweep));
  vemble::plat::sim::setFaultHandler([](const std::string& report) { ADD_FAILURE() << report; });
  ::testing::UnitTest::GetInstance()->listeners().Append(new SeedReporter(sweep > 0));
  return RUN_ALL_TESTS();
}
