/*
 * Checks the decisions on whether a process tree is busy: its processor share from timed samples,
 * the pids that belong to it, what counts as idle in a terminal, and recent sleep assertions. The
 * functions are pure, with times and process listings passed in, so no test waits or starts a
 * process. Samples are built through addSample, which also drops old ones, before cpuPercent reads
 * them. The messages are compared word for word, so a change of wording needs a change here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "freeze/core/FreezeCore.h"

namespace vemble {
namespace {

using FreezeCore::Sample;
using ::testing::ElementsAre;

// Feeding the pairs through addSample one at a time applies the same trimming of old samples as in
// use, which a ready-made vector would bypass.
std::vector<Sample> sampled(const std::vector<Sample>& pairs) {
  std::vector<Sample> out;
  for (const Sample& s : pairs) FreezeCore::addSample(out, s.t, s.cpu);
  return out;
}

TEST(FreezeCoreTest, ProcessorShareOverTheSampleWindow) {
  struct Case {
    const char* what;
    std::vector<Sample> samples;
    std::optional<double> percent;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"0 to 30 s, 0.3 s used", {{0, 1.0}, {10, 1.1}, {20, 1.2}, {30, 1.3}}, 1.0},
      {"0 and 10 s only: under 25 s", {{0, 1.0}, {10, 2.0}}, std::nullopt},
      // The oldest pair within 32 s is the one at 11 s: a 22 s span is not enough.
      {"0, 11, 22, 33 s", {{0, 0}, {11, 0}, {22, 0}, {33, 0}}, std::nullopt},
      {"exactly 25 s", {{0, 0}, {25, 0.5}}, 2.0},
      {"exactly 32 s back counts", {{0, 0}, {32, 3.2}}, 10.0},
      {"a falling sum is 0 %", {{0, 5.0}, {30, 4.0}}, 0.0},
      {"several cores exceed 100 %", {{0, 0}, {30, 60}}, 200.0},
  };
  for (const Case& c : cases) {
    // The share is the processor time used divided by the time passed: 0.3 s over 30 s is 1 %.
    // With samples at 0, 11, 22 and 33 s the window starts at 33 - 32 = 1, so the one at 0 is out
    // and the rest span only 22 s. A falling sum would give a negative share and is raised to 0.
    std::optional<double> got = FreezeCore::cpuPercent(sampled(c.samples));
    // Once this holds, a value in got means there is one in c.percent too, so both can be
    // dereferenced below. A mismatch ends the whole test and leaves the later cases unchecked.
    ASSERT_EQ(got.has_value(), c.percent.has_value()) << c.what;
    if (got) {
      EXPECT_NEAR(*got, *c.percent, 1e-9) << c.what;
    }
  }
}

TEST(FreezeCoreTest, SamplesKeepFortyFiveSecondsBehindTheNewest) {
  std::vector<Sample> s = sampled({{0, 0}, {10, 1}, {45, 2}});
  EXPECT_THAT(s, ElementsAre(Sample{0, 0}, Sample{10, 1}, Sample{45, 2}));  // 45 s old stays
  // The limit becomes 55 - 45 = 10, so the sample at 0 goes and the one exactly at 10 stays.
  FreezeCore::addSample(s, 55, 3);
  EXPECT_THAT(s, ElementsAre(Sample{10, 1}, Sample{45, 2}, Sample{55, 3}));
  EXPECT_EQ(FreezeCore::sampleSpan(s), 45);
  // Half a second more moves the limit to 10.5, which now drops the sample at 10.
  FreezeCore::addSample(s, 55.5, 4);
  EXPECT_THAT(s, ElementsAre(Sample{45, 2}, Sample{55, 3}, Sample{55.5, 4}));
  EXPECT_EQ(FreezeCore::sampleSpan({}), 0);
}

TEST(FreezeCoreTest, TreesStopAtOtherApplicationsAndListEachPidOnce) {
  // 10 ─┬─ 11 ── 12
  //     ├─ 20 (another application) ── 21
  //     └─ 13
  // The listing may repeat a pid and may loop back to the root. A process's children are listed
  // when it is reached; the last one listed is descended into first.
  std::unordered_map<Pid, std::vector<Pid>> children = {
      {10, {11, 20, 13, 11}}, {11, {12, 10}}, {20, {21}}, {12, {}}};
  // Reaching 10 lists 11 and 13; 20 is excluded and the second 11 is already known. 13 was listed
  // last and is visited first but has no children. Then 11 adds 12, and its link back to 10 is
  // ignored, which keeps the walk from going round forever.
  EXPECT_THAT(FreezeCore::tree(10, children, {20}), ElementsAre(10, 11, 13, 12));
  // With nothing excluded, 20 is listed between 11 and 13. It is visited before 11, so its child
  // 21 comes ahead of 12.
  EXPECT_THAT(FreezeCore::tree(10, children, {}), ElementsAre(10, 11, 20, 13, 21, 12));
  // The root stays even when it is excluded itself.
  EXPECT_THAT(FreezeCore::tree(20, children, {20}), ElementsAre(20, 21));
  // A pid without an entry in the listing is still a tree of one.
  EXPECT_THAT(FreezeCore::tree(99, children, {}), ElementsAre(99));
}

TEST(FreezeCoreTest, TextsOfTheBusyChecks) {
  EXPECT_EQ(FreezeCore::audioState(true, true), "playing and recording");
  EXPECT_EQ(FreezeCore::audioState(true, false), "playing");
  EXPECT_EQ(FreezeCore::audioState(false, true), "recording");
  EXPECT_EQ(FreezeCore::audioState(false, false), "");
  // Seconds are rounded, not cut off: 19.6 becomes 20. The share below keeps one decimal, so 3.04
  // reads 3.0.
  EXPECT_EQ(FreezeCore::measuringText(19.6), "measuring CPU (20s of samples)");
  EXPECT_EQ(FreezeCore::cpuText(3.04), "CPU 3.0% over the last 30s");
  EXPECT_EQ(FreezeCore::audioText("playing", 42), "audio playing (pid 42)");
  EXPECT_EQ(FreezeCore::runningText("make", 77), "running make (pid 77)");
}

TEST(FreezeCoreTest, WhatLeavesATerminalIdle) {
  // The two counts make any addition to these lists, or removal from them, show up here.
  EXPECT_EQ(FreezeCore::terminals().size(), 10u);
  EXPECT_EQ(FreezeCore::idleShells().size(), 15u);
  // A leading '-' is how login shells are conventionally named and must not hide the shell behind
  // it. The iTermServer name is accepted with its version suffix.
  for (const char* idle : {"zsh", "-zsh", "login", "dash", "-ksh", "nu", "iTermServer-3.5.0"})
    EXPECT_TRUE(FreezeCore::isIdleInTerminal(idle)) << idle;
  // Neither "zsh5" nor "iTerm" counts as idle, so comparing only the beginning of a shell's name
  // would be wrong.
  for (const char* busy : {"make", "vim", "python3", "zsh5", "iTerm", "?", ""})
    EXPECT_FALSE(FreezeCore::isIdleInTerminal(busy)) << busy;
}

TEST(FreezeCoreTest, RecentSleepAssertions) {
  const double now = 1'000'000;
  using A = FreezeCore::Assertion;
  struct Case {
    const char* what;
    // An assertion holds the pid, the type, the start time and the name; the last three may be
    // absent.
    std::vector<A> list;
    std::optional<std::string> reason;
  } cases[] = {
      {"taken 599 s ago",
       {{5, "PreventUserIdleDisplaySleep", now - 599, "Playing video"}},
       "PreventUserIdleDisplaySleep assertion taken 599s ago (Playing video)"},
      {"taken 600 s ago", {{5, "PreventUserIdleDisplaySleep", now - 600, "x"}}, std::nullopt},
      {"no start date",
       {{5, "PreventSystemSleep", std::nullopt, "x"}},
       "PreventSystemSleep assertion (start time unknown)"},
      {"no name",
       {{5, "NoIdleSleepAssertion", now - 10, std::nullopt}},
       "NoIdleSleepAssertion assertion taken 10s ago (?)"},
      {"another process", {{6, "PreventSystemSleep", std::nullopt, "x"}}, std::nullopt},
      {"a type that does not keep it awake",
       {{5, "PreventDiskIdle", std::nullopt, "x"}, {5, std::nullopt, std::nullopt, "x"}},
       std::nullopt},
      {"an old one, then a recent one",
       {{5, "PreventSystemSleep", now - 900, "old"}, {5, "PreventSystemSleep", now - 1, "new"}},
       "PreventSystemSleep assertion taken 1s ago (new)"},
  };
  // Only pids 4 and 5 are asked about, so the assertion of pid 6 is skipped. An age of 599 s
  // counts and 600 s does not, while an unknown start counts as recent. An old assertion doesn't
  // end the search, so a later recent one is still found.
  for (const Case& c : cases)
    EXPECT_EQ(FreezeCore::recentAssertion(c.list, {4, 5}, now), c.reason) << c.what;
}

}  // namespace
}  // namespace vemble
