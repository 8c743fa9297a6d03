// The guided tour walked from a first run to its last card on a real X desktop, as a new user
// walks it: xdotool keys and clicks only, on the card's own buttons and the pies. At each step the
// card's title is checked, and what the step's move did to the practice windows is read from the
// X server. One program start per desktop look (no compositing manager, or one).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "x11/OnXFixtures.h"

namespace vemble::test::tour_walk_on_x {
namespace {

// The desktop's looks the walk is made on.
enum class Look { plain, xcompmgr, picom };

std::string lookName(Look l) {
  switch (l) {
    case Look::plain:
      return "NoCompositor";
    case Look::xcompmgr:
      return "Xcompmgr";
    case Look::picom:
      return "Picom";
  }
  return "";
}

class TourWalkOnX : public ProgramOnX, public ::testing::WithParamInterface<Look> {
 protected:
  static constexpr int kScreenHeight = 900;
  // Where the pointer rests when a pie opens: the pie opens under it.
  static constexpr int kPieX = kX, kPieY = 400;
  // The pie's gap item ("+") below its centre, the pie drawn at its default size.
  static constexpr int kPlusY = kPieY + 113;

  void SetUp() override {
    ProgramOnX::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A known colour behind everything, so that black shows as black on the screenshots.
    const pid_t root = server_->spawn({"hsetroot", "-solid", "#3a6ea5"});
    if (root > 0) exitOf(root, 10);
    const char* program = GetParam() == Look::xcompmgr ? "/usr/bin/xcompmgr"
                          : GetParam() == Look::picom  ? "/usr/bin/picom"
                                                       : nullptr;
    if (program) {
      if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
      compositor_ = GetParam() == Look::xcompmgr
                        ? server_->spawn({program, "-c"})
                        : server_->spawn({program, "--backend", "xrender"});
      ASSERT_GT(compositor_, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }

  void TearDown() override {
    if (compositor_ > 0) {
      ::kill(compositor_, SIGTERM);
      ::waitpid(compositor_, nullptr, 0);
    }
    ProgramOnX::TearDown();
  }

  std::string log() const { return contentsOf(folder_ + "/vemble.log"); }
  // What the program logged from `from` on.
  std::string since(size_t from) const {
    const std::string all = log();
    return all.size() > from ? all.substr(from) : std::string();
  }
  bool logged(const std::string& what, size_t from, double seconds = 10) {
    return waitUntil([&] { return since(from).find(what) != std::string::npos; }, seconds);
  }
  // The last value of a logged line "<prefix><value>".
  std::optional<std::string> last(const std::string& prefix) const {
    const std::string all = log();
    const size_t at = all.rfind(prefix);
    if (at == std::string::npos) return std::nullopt;
    const size_t start = at + prefix.size();
    return all.substr(start, all.find('\n', start) - start);
  }

  // The card's title as it showed last.
  std::string title() const { return last("[Onboarding] coach card: ").value_or(""); }
  // The card's frame on the screen (y down), as placed last.
  QRect card() const {
    double x = 0, y = 0, w = 0, h = 0;
    auto at = last("[Onboarding] coach card at ");
    if (!at || std::sscanf(at->c_str(), "{{%lf, %lf}, {%lf, %lf}}", &x, &y, &w, &h) != 4) return {};
    return QRect(static_cast<int>(x), static_cast<int>(kScreenHeight - y - h), static_cast<int>(w),
                 static_cast<int>(h));
  }
  // Waits for the card of that title, drawn where it was placed: its place has not changed for a
  // moment, and the screen there no longer shows the card before it.
  void waitForCard(const std::string& want) {
    ASSERT_TRUE(waitUntil([&] { return title() == want; }, 20))
        << "the card reads \"" << title() << "\", not \"" << want << "\"";
    QRect placed;
    ASSERT_TRUE(waitUntil(
        [&] {
          const QRect now = card();
          const bool same = now == placed;
          placed = now;
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
          return same;
        },
        10));
    // The card before is gone from where it stood, and the new one covers its place: hardly any
    // of the desktop's colour shows through there.
    auto desktop = [](const QImage& img) {
      int n = 0;
      for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4)
          if ((img.pixel(x, y) & 0xffffff) == 0x3a6ea5) ++n;
      return n * 16.0 / std::max(1, img.width() * img.height());
    };
    double through = 1;
    const bool drawn = waitUntil(
        [&] {
          const bool gone = shown_.isNull() || shot(shownAt_) != shown_;
          const QImage now = shot(placed);
          through = now.isNull() ? 1 : desktop(now);
          return gone && through < 0.25;
        },
        20);
    if (!drawn) shoot("not-drawn-" + want.substr(0, 8));
    ASSERT_TRUE(drawn) << "the " << want << " card was never drawn where it was placed (" << through
                       << " of its place shows the desktop)";
    // Its first frames settle (a tick grows in, a picture fades up).
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    shown_ = shot(placed);
    shownAt_ = placed;
  }

  // The centre of the card's filled accent button (Get Started, Next, Open …, Done), found as a
  // user finds it: the lowest wide run of the accent colour on the screen (a card's button stands
  // under its pictures, which may hold the accent too).
  std::optional<QPoint> accentButton() {
    const QImage img = shot();
    if (img.isNull()) return std::nullopt;
    auto accent = [](QRgb p) {
      return qRed(p) < 40 && qGreen(p) > 100 && qGreen(p) < 145 && qBlue(p) > 230;
    };
    auto longest = [&](int y, int* middle) {
      int run = 0, best = 0;
      for (int x = 0; x < img.width(); ++x) {
        run = accent(img.pixel(x, y)) ? run + 1 : 0;
        if (run > best) best = run, *middle = x - run / 2;
      }
      return best;
    };
    int x = 0;
    for (int y = img.height() - 1; y >= 0; --y) {
      if (longest(y, &x) < 50) continue;
      // The button's rows run up from here; its middle is halfway up them.
      int top = y, unused = 0;
      while (top > 0 && longest(top - 1, &unused) >= 40) --top;
      return QPoint(x, (top + y) / 2);
    }
    return std::nullopt;
  }
  void click(QPoint at) {
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y())}));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(xdotool({"click", "1"}));
  }
  void clickButton(const std::string& what) {
    std::optional<QPoint> at;
    waitUntil([&] { return (at = accentButton()).has_value(); }, 10);
    if (!at) save(shot(), "tour-walk-" + lookName(GetParam()) + "-no-button");
    ASSERT_TRUE(at) << "no " << what << " button on the " << title() << " card";
    click(*at);
  }
  void key(const std::string& keys) { ASSERT_TRUE(xdotool({"key", keys})); }
  // Taps the workspace pie's keys with the pointer where the pie should open, and waits for it.
  void tapPie(size_t from) {
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kPieX), std::to_string(kPieY)}));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    key("alt+Caps_Lock");
    ASSERT_TRUE(logged("key let go: moved=", from)) << "the pie did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // The open pie and the card do not cover each other: the card's words stay readable.
  void cardClearOfPie() {
    const QRect pie(kPieX - 190, kPieY - 190, 380, 440);
    EXPECT_FALSE(card().intersects(pie)) << "the card stands under the pie";
  }
  xcb_window_t window(const std::string& name) {
    std::optional<xcb_window_t> w;
    EXPECT_TRUE(waitUntil([&] { return (w = truth_->byTitle(name)).has_value(); }, 20))
        << name << " never showed";
    return w.value_or(0);
  }
  void shoot(const std::string& step) {
    save(shot(), "tour-walk-" + lookName(GetParam()) + "-" + step);
  }

  pid_t compositor_ = 0;
  QImage shown_;   // the last card as it was drawn
  QRect shownAt_;  // and where
};

TEST_P(TourWalkOnX, AFirstRunWalksTheWholeTourWithKeysAndClicks) {
  const pid_t vemble = launch();
  ASSERT_GT(vemble, 0);

  // Welcome, on a first run.
  waitForCard("A workspace for every project.");
  shoot("welcome");
  size_t mark = log().size();
  clickButton("Get Started");

  // The workspace pie: the practice stage is built, its two windows on the screen.
  waitForCard("The workspace pie");
  ASSERT_TRUE(logged("Vemble Code ready", mark, 30));
  ASSERT_TRUE(logged("Vemble Browser ready", mark, 30));
  const xcb_window_t code = window("saas-dashboard"), shop = window("Shopping");
  EXPECT_TRUE(waitUntil([&] { return allOn({code, shop}); }, 10)) << describe({code, shop});
  mark = log().size();
  tapPie(mark);
  cardClearOfPie();
  shoot("keys-pie");
  key("alt+Caps_Lock");
  ASSERT_TRUE(logged("onboarding step 2 done", mark)) << since(mark);
  EXPECT_TRUE(allOn({code, shop})) << "tapping the pie open and closed moved nothing";
  waitForCard("The workspace pie");
  clickButton("Next");

  // Your own workspace: Shift-click + takes the focused Shopping window to a workspace of its own.
  waitForCard("Your own workspace");
  mark = log().size();
  tapPie(mark);
  cardClearOfPie();
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(kPieX), std::to_string(kPlusY)}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(xdotool({"keydown", "shift", "click", "1", "keyup", "shift"}));
  ASSERT_TRUE(logged("onboarding step 3 done", mark)) << since(mark);
  EXPECT_TRUE(switched({shop}, {code})) << describe({code, shop});
  waitForCard("Your own workspace");
  clickButton("Next");

  // Switching workspaces: back to Work by its keys (this machine has no touchpad to swipe on).
  waitForCard("Switching workspaces");
  EXPECT_EQ(since(mark).find("wipe right"), std::string::npos);
  mark = log().size();
  key("super+Left");
  ASSERT_TRUE(logged("onboarding step 4 done", mark)) << since(mark);
  EXPECT_TRUE(switched({code}, {shop})) << describe({code, shop});
  waitForCard("Switching workspaces");
  clickButton("Next");

  // The app pie: its switcher key, or, where the window manager holds that key, the card says so
  // and offers Next.
  waitForCard("The app pie");
  const xcb_window_t notes = window("Notes");
  EXPECT_TRUE(waitUntil([&] { return allOn({code, notes}); }, 10)) << describe({code, notes});
  const bool taken = log().find("+Tab is taken by another program") != std::string::npos;
  mark = log().size();
  if (taken) {
    shoot("app-pie-taken");
    clickButton("Next");
  } else {
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(kPieX), std::to_string(kPieY)}));
    ASSERT_TRUE(xdotool({"keydown", "super", "key", "Tab"}));
    ASSERT_TRUE(logged("onboarding arrow \"Point here", mark)) << since(mark);
    cardClearOfPie();
    int x = 0, y = 0;
    const std::string arrow = since(mark).substr(since(mark).find("onboarding arrow \"Point here"));
    ASSERT_EQ(std::sscanf(arrow.substr(arrow.find("\" at ") + 5).c_str(), "%d,%d", &x, &y), 2);
    ASSERT_TRUE(xdotool(
        {"mousemove", std::to_string(x), std::to_string(kScreenHeight - y), "keyup", "super"}));
    ASSERT_TRUE(logged("onboarding step 5 done", mark)) << since(mark);
    EXPECT_TRUE(allOn({code, notes})) << "switching apps stayed in Work";
    waitForCard("The app pie");
    clickButton("Next");
  }

  // Apps open where you are: + makes a fresh, empty workspace; the card's button opens the
  // practice browser's new window right there.
  waitForCard("Apps open where you are");
  mark = log().size();
  tapPie(mark);
  ASSERT_TRUE(xdotool({"mousemove", std::to_string(kPieX), std::to_string(kPlusY)}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(xdotool({"click", "1"}));
  ASSERT_TRUE(logged("ask-here arrow: button", mark, 15)) << since(mark);
  EXPECT_TRUE(allOff({code, shop, notes})) << describe({code, shop, notes});
  waitForCard("Apps open where you are");
  EXPECT_EQ(since(mark).find("onboarding step 6 done"), std::string::npos)
      << "the step waits for the user";
  shoot("ask-here");
  clickButton("Open Vemble Browser");
  ASSERT_TRUE(logged("onboarding step 6 done", mark, 15)) << since(mark);
  const xcb_window_t fresh = window("New Window");
  EXPECT_TRUE(waitUntil([&] { return onScreen(fresh); }, 10)) << describe({fresh});
  EXPECT_TRUE(allOff({code, shop, notes})) << describe({code, shop, notes});
  waitForCard("Apps open where you are");
  clickButton("Next");

  // It runs itself, then the finish card; Done ends the tour and the practice programs with it.
  waitForCard("It runs itself");
  shoot("runs-itself");
  clickButton("Next");
  waitForCard("You're set");
  shoot("finish");
  mark = log().size();
  clickButton("Done");
  ASSERT_TRUE(logged("onboarding done at step 8", mark)) << since(mark);
  EXPECT_TRUE(waitUntil([&] { return !truth_->byTitle("saas-dashboard"); }, 10));
  quit(vemble);
}

INSTANTIATE_TEST_SUITE_P(Looks, TourWalkOnX, ::testing::Values(Look::plain),
                         [](const ::testing::TestParamInfo<Look>& i) { return lookName(i.param); });

}  // namespace
}  // namespace vemble::test::tour_walk_on_x
