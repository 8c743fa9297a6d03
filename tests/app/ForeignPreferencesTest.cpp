// Other programs' preferences store booleans where the settings store reads numbers: there a
// boolean counts (true is 1). The program's own settings keep their strict types.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "base/Value.h"
#include "platform/sim/SimBasics.h"
#include "platform/sim/World.h"
#include "store/SettingsManager.h"

namespace vemble {
namespace {

// The first of the two trackpad domains. A true here is enough by itself, while a false leaves the
// decision to the Bluetooth domain.
constexpr const char* kBuiltIn = "com.apple.AppleMultitouchTrackpad";
constexpr const char* kBluetooth = "com.apple.driver.AppleBluetoothMultitouch.trackpad";

// Each case on a desktop of its own, with only its trackpad settings.
TEST(ForeignPreferencesTest, TrackpadFlagsStoredAsBooleansCount) {
  struct Case {
    const char* what;
    // Domain, key and value of each preference to store.
    std::vector<std::tuple<std::string, std::string, Value>> prefs;
    // The fewest and the most fingers of a swipe. A three-finger drag that is on takes three
    // fingers away, giving {4, 4}; with the drag off the range is {3, 3}, and with both system
    // swipes on it is {3, 4}.
    SettingsManager::FingerRange range;
  } cases[] = {
      {"three-finger swipe stored as true",
       {{kBuiltIn, "TrackpadThreeFingerHorizSwipeGesture", true}},
       {3, 3}},
      {"three- and four-finger swipes stored as true",
       {{kBuiltIn, "TrackpadThreeFingerHorizSwipeGesture", true},
        {kBuiltIn, "TrackpadFourFingerHorizSwipeGesture", true}},
       {3, 4}},
      {"three-finger drag stored as true", {{kBuiltIn, "TrackpadThreeFingerDrag", true}}, {4, 4}},
      {"a built-in false lets the Bluetooth true decide",
       {{kBuiltIn, "TrackpadThreeFingerDrag", false},
        {kBluetooth, "TrackpadThreeFingerDrag", true}},
       {4, 4}},
      {"a Bluetooth false is off", {{kBluetooth, "TrackpadThreeFingerDrag", false}}, {3, 3}},
      {"a fraction below one is off", {{kBuiltIn, "TrackpadThreeFingerDrag", 0.5}}, {3, 3}},
      {"a huge number is on", {{kBuiltIn, "TrackpadThreeFingerDrag", 1e300}}, {4, 4}},
      {"not a number is off",
       {{kBuiltIn, "TrackpadThreeFingerDrag", std::numeric_limits<double>::quiet_NaN()}},
       {3, 3}},
  };
  for (const auto& c : cases) {
    // A new world for each row gives shared() a store that has seen no other row's preferences.
    // They are seeded before the store is first asked.
    plat::sim::World w;
    for (const auto& [domain, key, value] : c.prefs) w.prefs().seed(domain, key, value);
    EXPECT_EQ(SettingsManager::shared().resolvedSwipeFingers(), c.range) << c.what;
  }
}

// A true read as a number would be 1. The getters must instead return what they give without a
// usable number: 0.5, 0.08 and 0.
TEST(ForeignPreferencesTest, OwnSettingsStoredAsBooleansAreNoNumbers) {
  plat::sim::World w;
  w.defaults().seed("soundVolume", true);
  w.defaults().seed("cmdTabPieDelay", true);
  w.defaults().seed("swipeFingers", true);
  SettingsManager& s = SettingsManager::shared();
  EXPECT_EQ(s.soundVolume(), 0.5);
  EXPECT_EQ(s.cmdTabPieDelay(), 0.08);
  EXPECT_EQ(s.swipeFingers(), 0);
}

}  // namespace
}  // namespace vemble
