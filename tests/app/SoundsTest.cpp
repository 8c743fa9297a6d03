/*
 * Checks the sound player and the haptic tick against a simulated platform. Requests to the player
 * are worked off on a named queue, so the tests advance simulated time and then compare the
 * recorded loads, plays and stops. The volume comes from the stored defaults, which tests seed
 * directly, even between two plays. The haptic tests compare the recorded ticks with the log
 * lines, which a shared flag limits to one per opening.
 */
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/World.h"
#include "store/Haptics.h"
#include "store/SoundManager.h"
#include "support/SimTest.h"

namespace vemble {
namespace {

class SoundsTest : public test::SimTest {
 protected:
  plat::sim::SimSounds& sounds() { return world().sounds(); }
  // Reduces the recorded plays to name and volume, so that one comparison covers both content and
  // order. The silent priming play is part of the list.
  std::vector<std::pair<std::string, double>> plays() {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& p : sounds().plays()) out.emplace_back(p.name, p.volume);
    return out;
  }
};

TEST_F(SoundsTest, LoadsTheFourSoundsOnItsQueueAndPrimesTheOutput) {
  SoundManager::shared();
  advance(0.01);
  EXPECT_EQ(sounds().loaded(), (std::set<std::string>{"Pop", "Tink", "Funk", "Basso"}));
  // Nothing on the main thread, whatever order the threads ran in.
  for (const auto& load : world().journal().matching({"sound", "load", ""}))
    EXPECT_EQ(load.thread, "com.vemble.sound") << load.args;
  EXPECT_TRUE(test::inOrder(world().journal(), {{"sound", "load", "Pop"},
                                                {"sound", "load", "Tink"},
                                                {"sound", "load", "Funk"},
                                                {"sound", "load", "Basso"},
                                                {"sound", "play", "Tink 0"},
                                                {"sound", "stop", "Tink"}}));
  // The priming play is the only one so far. The assertion stops the test here, because the next
  // line reads element 0.
  ASSERT_EQ(sounds().plays().size(), 1u);
  EXPECT_EQ(sounds().plays()[0].thread, "com.vemble.sound");
}

TEST_F(SoundsTest, PlaysAtTheUsersVolumeReadAtEachPlay) {
  SoundManager& player = SoundManager::shared();
  advance(0.01);
  player.play("Pop");
  player.play("Tink");
  player.play("Tink");  // restarts the first
  // Seeded before time advances: the three earlier requests must keep 0.5 even if the queue has
  // not reached them, and only Funk gets 0.8.
  world().defaults().seed("soundVolume", 0.8);
  player.play("Funk");
  advance(0.01);
  EXPECT_EQ(plays(), (std::vector<std::pair<std::string, double>>{
                         {"Tink", 0}, {"Pop", 0.5}, {"Tink", 0.5}, {"Tink", 0.5}, {"Funk", 0.8}}));
  for (const auto& p : sounds().plays()) EXPECT_EQ(p.thread, "com.vemble.sound");
}

TEST_F(SoundsTest, SilenceQueuesNothing) {
  SoundManager& player = SoundManager::shared();
  advance(0.01);
  // Priming has already recorded a play, so the test compares with this count and not with zero.
  size_t before = sounds().plays().size();
  // Zero as a double, a negative number and zero as an integer must all count as silence.
  for (Value v : {Value(0.0), Value(-0.5), Value(int64_t{0})}) {
    world().defaults().seed("soundVolume", v);
    player.play("Pop");
  }
  advance(0.01);
  EXPECT_EQ(sounds().plays().size(), before);
}

TEST_F(SoundsTest, SoundsThatDidNotLoadPlayNothing) {
  // Set before the first call to shared(), since that call starts the loading.
  sounds().setLoadable({"Pop", "Funk"});
  SoundManager& player = SoundManager::shared();
  advance(0.01);
  player.play("Tink");
  player.play("Basso");
  player.play("Glass");
  player.play("Pop");
  advance(0.01);
  // Without "Tink" the output is not primed either.
  EXPECT_EQ(plays(), (std::vector<std::pair<std::string, double>>{{"Pop", 0.5}}));
  EXPECT_TRUE(sounds().stops().empty());
}

TEST_F(SoundsTest, APlayRequestedBeforeTheLoadFinishesStillPlays) {
  SoundManager& player = SoundManager::shared();
  player.play("Basso");  // queued behind the loading
  advance(0.01);
  ASSERT_FALSE(plays().empty());
  // Looks at the last play because the priming play comes ahead of it.
  EXPECT_EQ(plays().back(), (std::pair<std::string, double>{"Basso", 0.5}));
}

TEST_F(SoundsTest, HapticTicksLogTheFirstOfEachPie) {
  Haptics::setLoggedThisOpen(false);
  Haptics::tick();
  Haptics::tick();
  EXPECT_EQ(world().haptics().ticks().size(), 2u);
  auto lines = world().log().find("Haptics", "haptic:");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "haptic: perform(.alignment) called (app active=no)");
  EXPECT_EQ(lines[0].level, plat::Level::Info);

  // The next pie: this application is active now.
  world().desktop().activate(world().desktop().selfPid());
  Haptics::setLoggedThisOpen(false);
  Haptics::tick();
  lines = world().log().find("Haptics", "haptic:");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "haptic: perform(.alignment) called (app active=yes)");
}

TEST_F(SoundsTest, HapticsOffGivesNoTickAndNoLine) {
  world().defaults().seed("haptics", false);
  Haptics::tick();
  EXPECT_TRUE(world().haptics().ticks().empty());
  EXPECT_EQ(world().log().count("Haptics", ""), 0u);
  // A tick that is switched off leaves the flag alone, so it does not use up the one line of that
  // opening.
  EXPECT_FALSE(Haptics::loggedThisOpen());
}

}  // namespace
}  // namespace vemble
