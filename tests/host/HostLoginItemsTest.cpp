/*
 * Checks that turning the login item on and off writes and removes one desktop entry, and that its
 * status follows that file. The tests that touch the disk hand HostLoginItems a temporary
 * autostart folder, call setEnabled or write the entry by hand, then compare status with what lies
 * there. Entry texts are compared whole, so a changed key, order or quote fails here. The last
 * test covers another subject: which sound names have an event in the sound theme, and that a name
 * without one is refused.
 */
#include "platform/host/HostLoginItems.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/HostTestSupport.h"
#include "platform/host/HostSounds.h"

namespace vemble::plat::host {
namespace {

using Status = LoginItems::Status;

std::string read(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

TEST(HostLoginItemsTest, TheAutostartEntryIsTheRegistration) {
  test::TempDir dir;
  // Neither `config` nor `autostart` exists yet, so enabling has to create both levels.
  std::string autostart = dir / "config/autostart";
  HostLoginItems login(autostart, "/opt/vemble/bin/vemble");
  EXPECT_EQ(login.status(), Status::NotRegistered);

  EXPECT_EQ(login.setEnabled(true), std::nullopt);  // creates the folder
  EXPECT_EQ(login.status(), Status::Enabled);
  EXPECT_EQ(read(autostart + "/vemble.desktop"),
            "[Desktop Entry]\nType=Application\nName=Vemble\nExec=\"/opt/vemble/bin/vemble\"\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");

  EXPECT_EQ(login.setEnabled(false), std::nullopt);
  EXPECT_EQ(login.status(), Status::NotRegistered);
  EXPECT_FALSE(std::filesystem::exists(autostart + "/vemble.desktop"));
  EXPECT_EQ(login.setEnabled(false), std::nullopt);  // nothing to remove
}

// An entry that starts a build folder's program would start whatever that folder holds at the next
// login, or nothing: only an installed program registers.
TEST(HostLoginItemsTest, OnlyAnInstalledProgramRegisters) {
  struct Case {
    const char* name;
    const char* executable;  // under the temporary folder
    bool registers;
  } cases[] = {
      {"buildFolder", "repo/build/src/vemble", false},
      {"deepInBuildFolder", "repo/build/a/b/c/vemble", false},
      {"buildFolderItself", "repo/build/vemble", false},
      {"installPrefix", "prefix/bin/vemble", true},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // The same tree serves each case, and the executable itself is never created: the answer has
    // to come from its path and the folders above it. For repo/build/a/b/c/vemble, CMakeCache.txt
    // lies three folders above the one named for the program.
    std::filesystem::create_directories(dir / "repo/build/src");
    std::ofstream(dir / "repo/build/CMakeCache.txt") << "CMAKE_BUILD_TYPE:STRING=Debug\n";
    std::ofstream(dir / "repo/CMakeLists.txt") << "project(x)\n";
    std::string autostart = dir / "autostart";
    HostLoginItems login(autostart, dir / c.executable);
    auto error = login.setEnabled(true);
    EXPECT_EQ(!error.has_value(), c.registers) << c.name;
    EXPECT_EQ(std::filesystem::exists(autostart + "/vemble.desktop"), c.registers) << c.name;
    EXPECT_EQ(login.status(), c.registers ? Status::Enabled : Status::NotRegistered) << c.name;
  }
}

TEST(HostLoginItemsTest, AHiddenEntryIsNotEnabled) {
  test::TempDir dir;
  HostLoginItems login(dir.path(), "/usr/bin/vemble");
  // Hidden counts only inside the [Desktop Entry] group, with or without spaces around the equals
  // sign. An empty file still reads as Enabled: the entry's presence is enough unless it says
  // otherwise.
  struct Case {
    const char* text;
    Status status;
  } cases[] = {
      {"[Desktop Entry]\nExec=vemble\nHidden=true\n", Status::NotRegistered},
      {"[Desktop Entry]\nExec=vemble\nHidden = true\n", Status::NotRegistered},
      {"[Desktop Entry]\nExec=vemble\nHidden=false\n", Status::Enabled},
      {"[Desktop Entry]\nExec=vemble\n[Desktop Action x]\nHidden=true\n", Status::Enabled},
      {"", Status::Enabled},
  };
  for (const auto& c : cases) {
    // Opening the stream truncates the file, so a case leaves nothing for the next. One `login`
    // serves them all, so status has to read the file again at each call.
    std::ofstream(dir / "vemble.desktop") << c.text;
    EXPECT_EQ(login.status(), c.status) << c.text;
  }
}

// Two escapes stack up: quoting puts a backslash before a quote, dollar, backtick or backslash,
// then the entry's string rules double each backslash. One backslash in the path thus becomes
// four, and a dollar gets two in front. A percent sign is doubled, since a single one starts a
// field code.
TEST(HostLoginItemsTest, ExecQuotesThePathAsDesktopEntriesRequire) {
  EXPECT_EQ(HostLoginItems::entryText("/home/a b/100% \"v\"/$x`y`\\z"),
            "[Desktop Entry]\nType=Application\nName=Vemble\n"
            "Exec=\"/home/a b/100%% \\\\\"v\\\\\"/\\\\$x\\\\`y\\\\`\\\\\\\\z\"\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
}

TEST(HostSoundsTest, TheFourSoundsMapToTheSoundTheme) {
  EXPECT_EQ(HostSounds::eventFor("Pop"), "message");
  EXPECT_EQ(HostSounds::eventFor("Tink"), "audio-volume-change");
  EXPECT_EQ(HostSounds::eventFor("Funk"), "complete");
  EXPECT_EQ(HostSounds::eventFor("Basso"), "dialog-warning");
  EXPECT_EQ(HostSounds::eventFor("Glass"), std::nullopt);
  HostSounds sounds;
  EXPECT_FALSE(sounds.load("Glass"));
  sounds.play("Glass", 1);  // never loaded: nothing, whatever the sound server
  sounds.stop("Glass");
}

}  // namespace
}  // namespace vemble::plat::host
