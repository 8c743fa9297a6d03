#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemble {

// The path rules of moving the program into the applications folder: pure, no platform. Every
// path and folder is normalised first ("//" becomes "/", a trailing "/" goes; "/" stays).
namespace MoveCore {

enum class Location { applications, translocated, volume, elsewhere };
// The case name, as logged.
std::string_view name(Location location);

std::string normalized(std::string_view path);
// Where the bundle at `path` runs from; a path equal to an application folder is not inside it.
Location location(std::string_view path, const std::vector<std::string>& applicationDirs);
// The path the bundle gets in `folder`: it keeps its own file name.
std::string destination(std::string_view path, std::string_view folder);
// The mount point of the disk image that `path` lies on: the longest that holds it, the earlier
// on a tie; none when it lies on none.
std::optional<std::string> diskImageMount(std::string_view path,
                                          const std::vector<std::string>& imageMounts);

// What the launch does about the program's place.
enum class Offer { none, ask };
Offer offer(Location location, bool declined);

// How the copy is made.
enum class Copy {
  asUser,
  asAdmin,
  // The destination holds another application of that name: nothing is quit or replaced.
  refuse,
};
struct Target {
  bool folderWritable = true;
  bool exists = false;
  bool writable = true;
  // The bundle identifier of what is at the destination, when something is.
  std::optional<std::string> bundleID;
};
Copy copy(const Target& target, std::string_view ownBundleID);
// The refusal's text for a destination named `name` (its file name).
std::string refusal(std::string_view name);

// The bundle the move discards after the copy: none from the applications folder, none from a
// disk image (the image is ejected instead), the user's real copy (`original`) when translocated,
// else the bundle itself.
std::optional<std::string> discard(std::string_view path, Location location,
                                   const std::vector<std::string>& imageMounts,
                                   const std::optional<std::string>& original);
// The disk image to eject once the new copy is open: only when starting from a volume.
std::optional<std::string> ejectAfter(std::string_view path, Location location,
                                      const std::vector<std::string>& imageMounts);

}  // namespace MoveCore

// The offer at launch to move the program into the applications folder.
//
// A Linux program runs from where its package manager or the user put it, and there is no
// applications folder to move it to: the launch always finds it in place and goes on, showing
// nothing. The path rules above are what a desktop with such a folder decides from.
//
// Main thread only.
class MoveToApplications {
 public:
  MoveToApplications() = delete;

  // True when a copy was made and its relaunch is under way: the caller must terminate at once.
  static bool runIfNeeded();
  // What runIfNeeded answers; a test puts a move that happened in its place.
  static std::function<bool()>& offer();
};

}  // namespace vemble
