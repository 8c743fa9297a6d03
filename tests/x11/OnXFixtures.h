#pragma once

// Fixtures for the tests that run real programs on the shared X server: the real `vemble` program
// started as a user's session starts it (its own session bus, configuration and data folders), the
// pies it opens at the pointer, and a Qt application of the test program's own.

#include <gtest/gtest.h>

#include <sys/types.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "workspaces/SessionRecords.h"
#include "x11/WindowMaker.h"
#include "x11/X11Desk.h"
#include "x11/XServer.h"

namespace vemble::test {

// The real program on the shared X server, with a session bus and folders of its own that the
// fixture removes afterwards, and a connection of the test's own that reads the screen. Its helpers
// are members, so that a test file's own helpers of the same names cannot make a call ambiguous.
class ProgramOnX : public ::testing::Test {
 public:
  using Clock = std::chrono::steady_clock;

  // Polls `done` every 10 ms until it holds or `seconds` of real time have passed.
  static bool waitUntil(const std::function<bool()>& done, double seconds = 10);
  // The child's wait status once it has ended; none while it still runs after `seconds`.
  static std::optional<int> exitOf(pid_t pid, double seconds);
  static std::string contentsOf(const std::string& path);
  // $VEMBLE_BINARY, else the program built beside this test program.
  static std::string vembleBinary();
  // Starts argv with `env` over the inherited environment; output to `logFd` when given.
  static pid_t spawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int logFd = -1);

 protected:
  // The middle of the screen Xvfb was started with, where pies open under the pointer.
  static constexpr int kX = 720, kY = 450;

  void SetUp() override;
  void TearDown() override;

  std::vector<std::string> env() const;
  std::string settingsFile() const;
  // Starts the program and waits for its launch to finish (its first-run record on disk).
  pid_t launch(const std::vector<std::string>& args = {});
  // The same as a user who has seen the tour, so that its first card does not stand on the
  // screen (under the pointer) in a test of something else.
  pid_t launchTourSeen();
  // Hands a URL to the running program, as a user's second start would.
  void command(const std::string& url);
  // Lets the program notice what just changed on the desktop (new or closed clients).
  static void settle();
  // Ends the program through its quit sequence.
  void quit(pid_t pid);
  void crash(pid_t pid);
  std::optional<Session> savedSession();

  bool xdotool(std::vector<std::string> args);
  WindowMaker& maker();
  xcb_window_t open(WindowMaker& m, const std::string& title, Rect frame);
  // A stock client of its own process.
  xcb_window_t client(const std::vector<std::string>& argv, const std::string& title);
  xcb_window_t term(const std::string& title, int x, int y);

  // The screen Xvfb was started with; a monitor added in a test lies within it.
  static std::vector<Rect> displays() { return {Rect{0, 0, 1440, 900}}; }
  // On screen as a user sees it: shown and more than a sliver of it on a display.
  bool onScreen(xcb_window_t w);
  bool allOn(const std::vector<xcb_window_t>& ws);
  bool allOff(const std::vector<xcb_window_t>& ws);
  bool switched(const std::vector<xcb_window_t>& on, const std::vector<xcb_window_t>& off,
                double seconds = 10);
  std::map<xcb_window_t, Rect> frames(const std::vector<xcb_window_t>& ws);
  std::string describe(const std::vector<xcb_window_t>& ws);

  // The screen as the root shows it (a compositing manager paints there too).
  QImage shot();
  // A part of it, with its place on the screen as the image's offset(): what a wait that looks
  // again every few milliseconds reads, since the whole screen costs the server, the socket and
  // this program a copy of 5 MB each time.
  QImage shot(const QRect& part);
  // A screen point's pixel of a whole or partial shot.
  static QRgb pixelAt(const QImage& shot, int x, int y) {
    return shot.pixel(x - shot.offset().x(), y - shot.offset().y());
  }
  // The screen once it has stopped changing (an animation has ended).
  QImage still();
  // Kept beside the test's temporary files for people to look at, as vemble-<name>.png.
  static void save(const QImage& image, const std::string& name);

  XServer* server_ = nullptr;
  std::unique_ptr<XTruth> truth_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::string folder_, busAddress_;
  pid_t bus_ = 0;
  std::vector<pid_t> vembles_, clients_;
  std::vector<std::unique_ptr<WindowMaker>> makers_;

 private:
  void startBus();
};

// The program's pies, opened through its URL scheme at the pointer, which stands in the middle of
// the screen, and picked from with xdotool.
class PiesOnX : public ProgramOnX {
 protected:
  void SetUp() override;

  // Where ring slot `i` of `count` sits on the screen, the pie opened at the pointer at its
  // default size.
  static QPoint slot(int i, int count);
  // Opens a pie that stays open, and waits until it shows and has stopped moving.
  QImage openPie(const std::string& kind, const QImage& before);
  // The same for a pie held open as long as its key is held.
  QImage holdPie(const std::string& kind, const QImage& before);
  // Moves the pointer onto a point and lets the pie see it arrive there.
  void point(QPoint at);
  // Points at an item of a held pie and lets go, as a user holding the pie's key does.
  void pick(QPoint at);

 private:
  QImage showPie(const std::string& kind, const std::string& url, const QImage& before);
};

// A QApplication of the test program's own on the shared X server: the desks' core application
// gives way to it, one application a process.
class QtAppOnX : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { app_.reset(); }
  // Runs Qt's events until `done` or `seconds` pass.
  static bool settle(const std::function<bool()>& done, double seconds = 3);

  XServer* server_ = nullptr;
  std::unique_ptr<ScopedEnv> display_, qpa_;
  int argc_ = 1;
  char name_[9] = "test_x11";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

}  // namespace vemble::test
