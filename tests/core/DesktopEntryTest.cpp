// Desktop entries as applications' identities, as tables.
#include "platform/x11/core/DesktopEntry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vemble::X11Core {
namespace {

// Checks how a desktop entry's text becomes a record, how a running client is matched to one of
// those records, and how an Exec line becomes the arguments to start. Matching tries the client's
// properties from the most to the least certain, and naming falls back on the client's own class
// or program when no entry fits. The helper here builds records without the parser, so the
// matching and Exec tables don't depend on parsing; it derives the path from the id and leaves the
// window class empty unless one is given.
DesktopEntry entry(std::string id, std::string name, std::string exec, std::string wmClass = "") {
  DesktopEntry e;
  e.id = id;
  e.path = "/usr/share/applications/" + id + ".desktop";
  e.name = std::move(name);
  e.exec = std::move(exec);
  e.startupWMClass = std::move(wmClass);
  return e;
}

TEST(DesktopEntryTest, TheDesktopEntryGroupOfAnApplicationIsRead) {
  // The action group repeats Name and Exec, and a German name follows the plain one; none of them
  // may replace the values of the main group. The spaces and the carriage return around Gedit must
  // be trimmed, or the class would never equal a window's.
  const char* text =
      "# comment\n"
      "[Desktop Entry]\n"
      "Version=1.0\n"
      "Type=Application\n"
      "Name=Text Editor\n"
      "Name[de]=Texteditor\n"
      "Exec=gedit %U\n"
      "Icon=org.gnome.gedit\n"
      "StartupWMClass = Gedit \r\n"
      "NoDisplay=true\n"
      "Comment=Edit\\stext\\nfiles\n"
      "\n"
      "[Desktop Action new-window]\n"
      "Name=New Window\n"
      "Exec=gedit --new-window\n";
  auto e = parseDesktopEntry(text, "org.gnome.gedit", "/x/org.gnome.gedit.desktop");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->id, "org.gnome.gedit");
  EXPECT_EQ(e->path, "/x/org.gnome.gedit.desktop");
  EXPECT_EQ(e->name, "Text Editor");
  EXPECT_EQ(e->exec, "gedit %U");
  EXPECT_EQ(e->icon, "org.gnome.gedit");
  EXPECT_EQ(e->startupWMClass, "Gedit");
  // NoDisplay is only recorded and the entry is still returned, whereas Hidden=true in the table
  // below refuses it.
  EXPECT_TRUE(e->noDisplay);

  struct Case {
    const char* what;
    const char* text;
  };
  // The deleted entry is complete apart from Hidden, and the one in another group has a valid Type
  // and Name, so each is refused for the reason it is labelled with.
  const Case refused[] = {
      {"a link", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://x\n"},
      {"no name", "[Desktop Entry]\nType=Application\nExec=x\n"},
      {"deleted", "[Desktop Entry]\nType=Application\nName=X\nExec=x\nHidden=true\n"},
      {"another group only", "[Desktop Action a]\nType=Application\nName=X\n"},
      {"empty", ""},
  };
  for (const Case& c : refused)
    EXPECT_EQ(parseDesktopEntry(c.text, "x", "/x"), std::nullopt) << c.what;
}

TEST(DesktopEntryTest, DesktopFileIdsJoinSubfoldersWithDashes) {
  EXPECT_EQ(desktopFileId("org.gnome.Terminal.desktop"), "org.gnome.Terminal");
  EXPECT_EQ(desktopFileId("kde/konsole.desktop"), "kde-konsole");
  EXPECT_EQ(desktopFileId("notes.txt"), std::nullopt);
  // With the suffix removed nothing is left, and an empty id is refused.
  EXPECT_EQ(desktopFileId(".desktop"), std::nullopt);
}

TEST(DesktopEntryTest, AClientFindsItsEntryInOrderOfCertainty) {
  // Some entries compete on purpose: the program of GIMP-other is gimp, which is also the id of
  // the entry before it, and the xterm entry has no StartupWMClass.
  const std::vector<DesktopEntry> entries = {
      entry("debian-uxterm", "UXTerm", "uxterm", "UXTerm"),
      entry("debian-xterm", "XTerm", "xterm"),
      entry("org.gnome.Terminal", "Terminal", "gnome-terminal"),
      entry("firefox-esr", "Firefox ESR", "/usr/lib/firefox-esr/firefox-esr %u", "Firefox-esr"),
      entry("code", "Visual Studio Code", "/usr/share/code/code --unity-launch %F", "Code"),
      entry("gimp", "GIMP", "env GIMP_X=1 gimp-2.10 %U"),
      entry("GIMP-other", "GIMP (other)", "gimp"),
      entry("org.videolan.VLC", "VLC", "\"/opt/my apps/vlc\" --started-from-file %U"),
  };
  struct Case {
    const char* what;
    // The fields are, in order, the GTK application id, the window's instance, its class and the
    // path of its executable.
    ClientIdentity client;
    std::optional<std::string> id;
  };
  // The UXTerm client also has the instance xterm, which is the Exec program of debian-xterm, so
  // it shows the class being tried before the instance. Class Gimp finds the id gimp regardless of
  // case. For env, both the command and the GIMP_X=1 assignment are skipped to reach gimp-2.10.
  const Case cases[] = {
      {"the GTK application id first",
       {"org.gnome.Terminal", "gnome-terminal-server", "Gnome-terminal", ""},
       "org.gnome.Terminal"},
      {"an unknown GTK id falls through to the class",
       {"org.example.Gone", "code", "Code", ""},
       "code"},
      {"StartupWMClass equal to the class", {"", "xterm", "UXTerm", ""}, "debian-uxterm"},
      {"StartupWMClass with another case", {"", "Navigator", "firefox-esr", ""}, "firefox-esr"},
      {"the entry id equal to the class", {"", "main", "Gimp", ""}, "gimp"},
      {"the Exec program equal to the instance", {"", "xterm", "XTerm", ""}, "debian-xterm"},
      {"the Exec program behind env", {"", "gimp-2.10", "Gimp-2.10", ""}, "gimp"},
      {"a quoted Exec program", {"", "vlc", "Vlc", ""}, "org.videolan.VLC"},
      {"the executable's name",
       {"", "somewhere", "Somewhere", "/usr/bin/gnome-terminal"},
       "org.gnome.Terminal"},
      {"nothing matches", {"", "xclock", "XClock", "/usr/bin/xclock"}, std::nullopt},
      {"no identity at all", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto e = matchEntry(c.client, entries);
    // Reduced to an optional id so that a missing match can be compared with std::nullopt in the
    // same table.
    EXPECT_EQ(e ? std::optional(e->id) : std::nullopt, c.id) << c.what;
  }
}

TEST(DesktopEntryTest, AnApplicationWithoutAnEntryIsNamedByItsClassElseItsProgram) {
  const std::vector<DesktopEntry> entries = {entry("debian-xterm", "XTerm", "xterm")};
  EXPECT_EQ(identify({"", "xterm", "XTerm", "/usr/bin/xterm"}, entries),
            (AppIdentity{"debian-xterm", "XTerm", "/usr/share/applications/debian-xterm.desktop"}));
  // Without an entry the class serves as both id and name, and there is no path. The capitals in
  // XClock show that it came from the class and not from the program xclock.
  EXPECT_EQ(identify({"", "xclock", "XClock", "/usr/bin/xclock"}, entries),
            (AppIdentity{"XClock", "XClock", std::nullopt}));
  // With no class either, the last component of the executable's path is used.
  EXPECT_EQ(identify({"", "", "", "/usr/bin/xlogo"}, entries),
            (AppIdentity{"xlogo", "xlogo", std::nullopt}));
  EXPECT_EQ(identify({}, entries), AppIdentity{});
}

TEST(DesktopEntryTest, ExecLinesBecomeArgumentVectorsWithoutAShell) {
  // Its own Exec is empty because each case passes the line separately; the entry only supplies
  // the values for %c, %k and %i.
  DesktopEntry e = entry("app", "My App", "");
  e.icon = "app-icon";
  // Both contain a space, and the second a semicolon, so any splitting after the file codes are
  // filled in would show up as extra arguments.
  const std::vector<std::string> two = {"/tmp/a b.txt", "https://example.com/?q=1;rm -rf"};
  struct Case {
    const char* what;
    std::string exec;
    std::vector<std::string> files;
    std::vector<std::string> argv;
  };
  // A code inside a word fills that word, so --name=%c stays one argument although the name has a
  // space, while %i turns into two. Codes without a value vanish and leave no empty argument.
  // \$HOME loses its backslash but isn't expanded. An open quote gives an empty vector, dropping
  // even the app already read.
  const Case cases[] = {
      {"plain", "xterm -T hello", {}, {"xterm", "-T", "hello"}},
      {"all files, each one argument", "app %F", two, {"app", two[0], two[1]}},
      {"one file", "app %u --x", two, {"app", two[0], "--x"}},
      {"no file: the code goes away", "app %f", {}, {"app"}},
      {"quotes and escapes",
       R"("/opt/my apps/run" "say \"hi\"" "a\\b" "\$HOME")",
       {},
       {"/opt/my apps/run", "say \"hi\"", "a\\b", "$HOME"}},
      {"name, entry path and icon",
       "app --name=%c --desktop %k %i",
       {},
       {"app", "--name=My App", "--desktop", e.path, "--icon", "app-icon"}},
      {"a literal percent and deprecated codes", "app 100%% %d %m", {}, {"app", "100%"}},
      {"shell characters stay plain text",
       "app ;ls |cat $(id)",
       {},
       {"app", ";ls", "|cat", "$(id)"}},
      {"an open quote", "app \"unterminated", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(execArgv(c.exec, c.files, e), c.argv) << c.what;
}

}  // namespace
}  // namespace vemble::X11Core
