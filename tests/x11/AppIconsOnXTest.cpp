// Applications' icons on a real X desktop: the icon an application's desktop entry names in the
// XDG icon folders, else the picture its window publishes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/Apps.h"
#include "platform/Platform.h"
#include "x11/WindowMaker.h"
#include "x11/X11Desk.h"

namespace vemble::test {
namespace {

class AppIconsOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    desk_ = X11Desk::make(&why);
    if (!desk_) GTEST_SKIP() << "no X server here: " << why;
  }
  void TearDown() override { desk_.reset(); }
  std::string home() const { return std::getenv("HOME"); }
  std::unique_ptr<X11Desk> desk_;
};

TEST_F(AppIconsOnX, WithoutAnEntryTheWindowsPictureNearestTheSizeDrawnIsTaken) {
  WindowMaker maker(desk_->server(), desk_->truth());
  ASSERT_TRUE(maker.ok());
  ASSERT_TRUE(maker.open("with icons", {100, 100, 200, 150}));
  maker.setIcons("with icons");
  std::optional<plat::Image> icon;
  ASSERT_TRUE(desk_->waitFor(
      [&] {
        // The window manager's default picture is there until the client's own replaces it.
        icon = plat::apps().icon(maker.pid());
        return icon && icon->pixelWidth == 128;
      },
      5));
  EXPECT_EQ(icon->tag, "icon:window");
  ASSERT_EQ(icon->pixelWidth, 128) << "the picture nearest the largest size drawn";
  EXPECT_EQ(icon->pixelHeight, 128);
  ASSERT_TRUE(icon->pixels);
  ASSERT_EQ(icon->pixels->size(), 128u * 128u);
  // Straight alpha from the window, premultiplied for drawing.
  EXPECT_EQ((*icon->pixels)[0], 0x80000080u);
  EXPECT_EQ(icon->scale, 2);
}

TEST_F(AppIconsOnX, TheDesktopEntrysIconIsTakenFromTheIconFoldersBeforeTheWindows) {
  const std::string apps = home() + "/.local/share/applications";
  const std::string icons = home() + "/.local/share/icons/hicolor/48x48/apps";
  std::filesystem::create_directories(apps);
  std::filesystem::create_directories(icons);
  std::ofstream(apps + "/org.example.Maker.desktop")
      << "[Desktop Entry]\nType=Application\nName=Maker\nExec=true\n"
         "StartupWMClass=VembleMaker\nIcon=org.example.maker-icon\n";
  QImage green(48, 48, QImage::Format_ARGB32);
  green.fill(QColor(0, 255, 0));
  ASSERT_TRUE(green.save(QString::fromStdString(icons + "/org.example.maker-icon.png"), "PNG"));

  WindowMaker maker(desk_->server(), desk_->truth());
  ASSERT_TRUE(maker.ok());
  ASSERT_TRUE(maker.open("plain", {100, 100, 200, 150}));
  maker.setIcons("plain");
  std::optional<plat::AppInfo> app;
  ASSERT_TRUE(desk_->waitFor(
      [&] {
        app = plat::apps().byPid(maker.pid());
        return app && app->bundleID;
      },
      5));
  EXPECT_EQ(app->bundleID, "org.example.Maker");
  std::optional<plat::Image> icon = plat::apps().icon(maker.pid());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->tag, "icon:theme:org.example.maker-icon");
  EXPECT_EQ(icon->pixelWidth, 48);
  ASSERT_TRUE(icon->pixels);
  EXPECT_EQ((*icon->pixels)[0], 0xFF00FF00u);
  EXPECT_EQ(plat::apps().iconForFile(*app->bundlePath)->tag, icon->tag);
}

// Found by fuzzing: an entry whose Icon= names a pipe held the main thread in open() until
// something wrote to it. Such an icon is no picture: the window's own is taken.
TEST_F(AppIconsOnX, AnIconNamingAPipeIsPassedOverWithoutWaiting) {
  const std::string apps = home() + "/.local/share/applications";
  std::filesystem::create_directories(apps);
  const std::string pipe = home() + "/icon-pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::ofstream(apps + "/org.example.Maker.desktop")
      << "[Desktop Entry]\nType=Application\nName=Maker\nExec=true\n"
         "StartupWMClass=VembleMaker\nIcon="
      << pipe << "\n";
  WindowMaker maker(desk_->server(), desk_->truth());
  ASSERT_TRUE(maker.ok());
  ASSERT_TRUE(maker.open("piped", {100, 100, 200, 150}));
  maker.setIcons("piped");
  std::optional<plat::AppInfo> app;
  ASSERT_TRUE(desk_->waitFor(
      [&] {
        app = plat::apps().byPid(maker.pid());
        return app && app->bundlePath;
      },
      5));
  // Were the lookup to wait on the pipe, a writer comes after a few seconds and ends the wait.
  std::atomic<bool> done{false}, rescued{false};
  std::thread watchdog([&] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    rescued = true;
  });
  std::optional<plat::Image> fromEntry = plat::apps().iconForFile(*app->bundlePath);
  done = true;
  watchdog.join();
  EXPECT_FALSE(rescued) << "the icon's lookup waited on the pipe";
  EXPECT_FALSE(fromEntry);
  std::optional<plat::Image> icon;
  EXPECT_TRUE(desk_->waitFor(
      [&] {
        icon = plat::apps().icon(maker.pid());
        return icon && icon->pixelWidth == 128;
      },
      5));
  EXPECT_EQ(icon ? icon->tag : "", "icon:window");
}

}  // namespace
}  // namespace vemble::test
