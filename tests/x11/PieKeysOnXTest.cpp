// The pies' keys on a real X desktop (Xvfb and openbox), typed as a user types them: xdotool holds
// Super+` down past the keyboard's auto-repeat, with Num Lock off and on, and the window pie stays
// on the screen until the keys go up, then goes; nothing of it reaches the terminal in front.
// Alt+Caps Lock opens the workspace pie and leaves the Caps Lock lock as it was. The same program
// runs with no compositing manager, then under xcompmgr, then under picom.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "x11/OnXFixtures.h"

namespace vemble::test::piekeys {
namespace {

class PieKeysOnX : public PiesOnX {
 protected:
  void TearDown() override {
    // The server is shared with the tests that follow: the locks go back off.
    if (server_) {
      if (lockOn("Num Lock")) xdotool({"key", "Num_Lock"});
      if (lockOn("Caps Lock")) xdotool({"key", "Caps_Lock"});
    }
    if (compositor_ > 0) {
      ::kill(compositor_, SIGTERM);
      exitOf(compositor_, 5);
    }
    PiesOnX::TearDown();
  }

  // What `xset q` says of a lock: "Caps Lock:   off".
  bool lockOn(const std::string& lock) {
    std::string out;
    const std::string command = "DISPLAY=" + server_->display() + " xset q 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[512];
      while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
      ::pclose(p);
    }
    std::smatch m;
    const std::regex re(lock + ":\\s+(on|off)");
    return std::regex_search(out, m, re) && m[1] == "on";
  }

  // The program's windows that are shown over the pointer: the pie's panels while one is open.
  int panelsOverThePointer(pid_t vemble) {
    int n = 0;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!r) return 0;
    xcb_window_t* kids = xcb_query_tree_children(r);
    const std::vector<xcb_window_t> all(kids, kids + xcb_query_tree_children_length(r));
    std::free(r);
    auto* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 11, "_NET_WM_PID"), nullptr);
    const xcb_atom_t pidAtom = atom ? atom->atom : XCB_NONE;
    std::free(atom);
    for (xcb_window_t w : all) {
      auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
      const bool shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->override_redirect;
      std::free(a);
      if (!shown) continue;
      auto* p = xcb_get_property_reply(
          c_, xcb_get_property(c_, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      const bool ours = p && xcb_get_property_value_length(p) == 4 &&
                        *static_cast<uint32_t*>(xcb_get_property_value(p)) == uint32_t(vemble);
      std::free(p);
      if (!ours) continue;
      auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
      if (g && kX >= g->x && kY >= g->y && kX < g->x + g->width && kY < g->y + g->height) ++n;
      std::free(g);
    }
    return n;
  }

  // What the terminal was typed: it writes every byte it receives to the file.
  std::string typed() { return contentsOf(folder_ + "/typed"); }
  bool typedBecomes(const std::string& want) {
    return waitUntil([&] { return typed() == want; }, 10);
  }

  // The log's lines since `from` that contain `text`.
  std::vector<std::string> logged(size_t from, const std::string& text) {
    const std::string all = contentsOf(folder_ + "/vemble.log");
    std::vector<std::string> out;
    size_t at = std::min(from, all.size());
    while (at < all.size()) {
      size_t end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      const std::string line = all.substr(at, end - at);
      if (line.find(text) != std::string::npos) out.push_back(line);
      at = end + 1;
    }
    return out;
  }
  size_t logSize() { return contentsOf(folder_ + "/vemble.log").size(); }

  // Holds the keys down past the auto-repeat's first repeats: the pie shows at once and stays
  // the whole time; let go, it goes, and the let-go is read once, after the whole hold.
  // `shotName`: the screen is kept as a picture a second into the hold.
  void holdAndLetGo(pid_t vemble, const std::string& keys, const std::string& what,
                    const std::string& shotName = "") {
    SCOPED_TRACE(what);
    ASSERT_EQ(panelsOverThePointer(vemble), 0) << "a pie stands open already";
    const size_t from = logSize();
    ASSERT_TRUE(xdotool({"keydown", keys}));
    EXPECT_TRUE(waitUntil([&] { return panelsOverThePointer(vemble) > 0; }, 5))
        << "no pie showed while the keys were held";
    // The keyboard repeats after 0.66 s, 25 times a second.
    for (int i = 0; i < 6; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      EXPECT_GT(panelsOverThePointer(vemble), 0)
          << "the pie went while the keys were held, at " << (i + 1) * 250 << " ms";
      if (i == 3 && !shotName.empty()) save(shot(), shotName);
    }
    EXPECT_TRUE(logged(from, "key let go").empty())
        << "a let-go was read while the keys were held: " << logged(from, "key let go").front();
    ASSERT_TRUE(xdotool({"keyup", keys}));
    EXPECT_TRUE(waitUntil([&] { return panelsOverThePointer(vemble) == 0; }, 5))
        << "the pie stayed after the let-go";
    const std::vector<std::string> letGo = logged(from, "key let go");
    ASSERT_EQ(letGo.size(), 1u) << "the let-go was read " << letGo.size() << " times";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(letGo[0], m, std::regex("after ([0-9.]+)s"))) << letGo[0];
    EXPECT_GE(std::stod(m[1]), 1.4) << letGo[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(typed(), "a") << "the terminal got keys of the pie";
  }

  pid_t compositor_ = 0;
};

TEST_F(PieKeysOnX, HeldPieKeysShowTheirPieReachNoApplicationAndLeaveCapsLockAsItWas) {
  ASSERT_FALSE(lockOn("Caps Lock"));
  ASSERT_FALSE(lockOn("Num Lock"));
  // A desktop of a known colour, so that the pictures tell black apart.
  ASSERT_TRUE(exitOf(server_->spawn({"xsetroot", "-solid", "#3060a0"}), 10));
  const pid_t vemble = launchTourSeen();
  ASSERT_GT(vemble, 0);
  const std::string file = folder_ + "/typed";
  const xcb_window_t term = client({"xterm", "-T", "keys-term", "-geometry", "60x12+80+80", "-e",
                                    "sh", "-c", "stty raw -echo; exec cat > '" + file + "'"},
                                   "keys-term");
  ASSERT_NE(term, 0u);
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(term)}));
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(kX), std::to_string(kY)}));
  ASSERT_TRUE(waitUntil([&] { return !logged(0, "HID tap installed").empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(xdotool({"type", "a"}));
  ASSERT_TRUE(typedBecomes("a")) << "the terminal does not get the keys: " << typed();
  EXPECT_TRUE(logged(0, "Super+` is taken").empty()) << "openbox holds Super+`";

  // No compositing manager; Num Lock off, then on.
  holdAndLetGo(vemble, "super+grave", "Super+`", "pie-keys-window-pie-held");
  ASSERT_TRUE(xdotool({"key", "Num_Lock"}));
  ASSERT_TRUE(waitUntil([&] { return lockOn("Num Lock"); }, 5));
  holdAndLetGo(vemble, "super+grave", "Super+` with Num Lock on");

  // The workspace pie on Alt+Caps Lock: the lock stays as it was, off and then on.
  holdAndLetGo(vemble, "alt+Caps_Lock", "Alt+Caps Lock", "pie-keys-workspace-pie-held");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(lockOn("Caps Lock")) << "the pie key turned Caps Lock on";
  ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
  ASSERT_TRUE(waitUntil([&] { return lockOn("Caps Lock"); }, 5)) << "Caps Lock alone toggles it";
  holdAndLetGo(vemble, "alt+Caps_Lock", "Alt+Caps Lock with Caps Lock on");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(lockOn("Caps Lock")) << "the pie key turned Caps Lock off";
  ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
  ASSERT_TRUE(waitUntil([&] { return !lockOn("Caps Lock"); }, 5));

  // Under each compositing manager.
  struct Manager {
    const char* path;
    std::vector<std::string> argv;
  };
  for (const Manager& m : {Manager{"/usr/bin/xcompmgr", {"xcompmgr", "-c"}},
                           Manager{"/usr/bin/picom", {"picom", "--backend", "xrender"}}}) {
    if (access(m.path, X_OK) != 0) continue;
    if (compositor_ > 0) {
      ::kill(compositor_, SIGTERM);
      exitOf(compositor_, 5);
    }
    compositor_ = server_->spawn(m.argv);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    holdAndLetGo(vemble, "super+grave", "Super+` under " + m.argv[0],
                 "pie-keys-window-pie-held-" + m.argv[0]);
  }

  ASSERT_TRUE(xdotool({"windowactivate", "--sync", std::to_string(term)}));
  ASSERT_TRUE(xdotool({"type", "b"}));
  EXPECT_TRUE(typedBecomes("ab")) << "the terminal got more than the letters typed: \"" << typed()
                                  << "\"";
  quit(vemble);
}

}  // namespace
}  // namespace vemble::test::piekeys
