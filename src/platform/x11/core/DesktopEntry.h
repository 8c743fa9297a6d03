#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Desktop entries (the freedesktop.org .desktop files) as applications' identities on Linux: the
// entry's id stands for a bundle identifier, its Name for the application's name, its path for the
// bundle's location, and its Exec line starts it.
namespace vemble::X11Core {

struct DesktopEntry {
  std::string id;    // the desktop-file id without ".desktop" ("org.gnome.Terminal")
  std::string path;  // the file
  std::string name, exec, tryExec, startupWMClass, icon;
  bool noDisplay = false, hidden = false;
  std::vector<std::string> mimeTypes;  // MimeType, in order
  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// The [Desktop Entry] group of an application entry; none for another type, a missing group or
// name, or a hidden (deleted) entry. Unlocalised keys only.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              std::string path);

// The desktop-file id of a file found at `relative` under an applications folder:
// "kde/konsole.desktop" → "kde-konsole". None when it is no .desktop file.
std::optional<std::string> desktopFileId(std::string_view relative);

// What a client window tells about its application.
struct ClientIdentity {
  std::string gtkApplicationId;     // _GTK_APPLICATION_ID
  std::string wmInstance, wmClass;  // WM_CLASS
  std::string executable;           // the process's executable path
};

// The entry of the application, in order of certainty: the GTK application id; StartupWMClass
// equal to the class; an entry id equal to the class or instance (case ignored); the Exec
// program's name equal to the instance or the executable's name. Earlier entries win ties (the
// list is in XDG data-dir precedence). None when nothing matches.
std::optional<DesktopEntry> matchEntry(const ClientIdentity& client,
                                       std::span<const DesktopEntry> entries);

// The application's bundle identifier and name: its entry's id and Name, else the window class
// (which stands in for an application that installed no entry), else the executable's name.
struct AppIdentity {
  std::optional<std::string> bundleID, name, bundlePath;
  friend bool operator==(const AppIdentity&, const AppIdentity&) = default;
};
AppIdentity identify(const ClientIdentity& client, std::span<const DesktopEntry> entries);

// The Exec line as an argument vector: quoting and escapes undone, %f %u the first of `files`,
// %F %U all of them, %i "--icon" and the icon, %c the name, %k the entry's path, %% a "%"; the
// deprecated codes vanish. Empty when the line cannot be parsed (an open quote).
std::vector<std::string> execArgv(std::string_view exec, std::span<const std::string> files,
                                  const DesktopEntry& entry);

}  // namespace vemble::X11Core
