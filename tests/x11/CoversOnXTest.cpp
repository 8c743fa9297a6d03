// The covers on a real desktop that paints its root window (hsetroot, as feh and most desktops
// do): with "Perfect corner" as an earlier version let the user leave it, a parked window's corner
// shows the wallpaper; a new wallpaper shows there within a second; and at rest the cover is not
// restacked. Without a compositing manager, under xcompmgr and under picom, since the cover is
// drawn differently under each.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "x11/OnXFixtures.h"

namespace vemble::test {
namespace {

struct Mode {
  const char* name;
  std::vector<std::string> compositor;  // none: no compositing manager
};

class CoverWallpaperOnX : public ProgramOnX, public ::testing::WithParamInterface<Mode> {
 protected:
  void TearDown() override {
    if (compositor_ > 0) {
      ::kill(compositor_, SIGTERM);
      ::waitpid(compositor_, nullptr, 0);
    }
    ProgramOnX::TearDown();
  }
  bool compositing() {
    auto* a = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 13, "_NET_WM_CM_S0"), nullptr);
    if (!a) return false;
    auto* o = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, a->atom), nullptr);
    const bool owned = o && o->owner != 0;
    free(a);
    free(o);
    return owned;
  }
  bool setRoot(const char* colour) {
    auto status = exitOf(server_->spawn({"hsetroot", "-solid", colour}), 10);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }
  uint32_t at(int x, int y) { return pixelAt(shot(QRect(x, y, 1, 1)), x, y) & 0xffffff; }
  // The points of the parked windows' corner the cover shows fully: the sliver's own pixel and
  // one inside the cover's opaque part.
  bool cornerShows(uint32_t colour) { return at(1439, 899) == colour && at(1425, 893) == colour; }
  size_t reorders() {
    const std::string log = contentsOf(folder_ + "/vemble.log");
    size_t n = 0;
    for (size_t i = log.find("reordered above"); i != std::string::npos;
         i = log.find("reordered above", i + 1))
      ++n;
    return n;
  }

  pid_t compositor_ = 0;
};

TEST_P(CoverWallpaperOnX, TheCornerShowsTheWallpaperAndFollowsANewOneWithinASecond) {
  const Mode& mode = GetParam();
  if (!setRoot("#a05020")) GTEST_SKIP() << "no hsetroot here (scripts/deps installs it)";
  if (!mode.compositor.empty()) {
    if (access(("/usr/bin/" + mode.compositor.front()).c_str(), X_OK) != 0)
      GTEST_SKIP() << mode.compositor.front() << " is not installed (scripts/deps installs it)";
    compositor_ = server_->spawn(mode.compositor);
    ASSERT_TRUE(waitUntil([&] { return compositing(); })) << mode.name << " did not start";
  }
  // "Perfect corner" turned off, as the user of an earlier version may have left it.
  std::filesystem::create_directories(folder_ + "/config/vemble");
  std::ofstream(settingsFile()) << R"({"hasSeenWelcome": true, "parkCoverExact": false})";
  const auto logo =
      client({"xlogo", "-title", "cover-logo", "-geometry", "300x300+500+200"}, "cover-logo");
  ASSERT_FALSE(HasFailure());
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);
  command("vemble://new?name=Two");
  ASSERT_TRUE(switched({}, {logo})) << describe({logo});
  // A window of Two in front of the parked one, as a user's desktop has them.
  client({"xlogo", "-title", "cover-front", "-geometry", "200x200+200+200"}, "cover-front");
  ASSERT_FALSE(HasFailure());

  EXPECT_TRUE(waitUntil([&] { return cornerShows(0xa05020); }))
      << mode.name << ": the corner shows " << std::hex << at(1439, 899) << " and "
      << at(1425, 893);
  save(still(), std::string("covers-") + mode.name + "-first");

  // New wallpapers, one after the other: each shows on the cover within a second.
  for (const char* colour : {"#2050a0", "#30a040"}) {
    const uint32_t want = std::stoul(colour + 1, nullptr, 16);
    ASSERT_TRUE(setRoot(colour));
    EXPECT_TRUE(waitUntil([&] { return cornerShows(want); }, 1.0))
        << mode.name << ": " << colour << " is not on the cover a second later: " << std::hex
        << at(1439, 899) << " and " << at(1425, 893);
  }
  save(still(), std::string("covers-") + mode.name + "-changed");

  // At rest, over a periodic refresh, the cover stays where it stands and is not restacked.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const size_t before = reorders();
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_EQ(reorders(), before) << mode.name << ": the cover was restacked at rest";
  EXPECT_TRUE(cornerShows(0x30a040));
  quit(vemble);
}

INSTANTIATE_TEST_SUITE_P(Modes, CoverWallpaperOnX,
                         ::testing::Values(Mode{"plain", {}}, Mode{"xcompmgr", {"xcompmgr", "-c"}},
                                           Mode{"picom", {"picom", "--backend", "xrender"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemble::test
