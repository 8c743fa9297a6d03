#include "onboarding/MoveToApplications.h"

#include "platform/Platform.h"

namespace vemble {

namespace MoveCore {

namespace {
bool startsWithFolder(std::string_view path, std::string_view folder) {
  // "/" holds every other absolute path.
  if (folder == "/") return path.size() > 1 && path.starts_with('/');
  return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}
}  // namespace

std::string_view name(Location location) {
  switch (location) {
    case Location::applications:
      return "applications";
    case Location::translocated:
      return "translocated";
    case Location::volume:
      return "volume";
    case Location::elsewhere:
      return "elsewhere";
  }
  return "elsewhere";
}

std::string normalized(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

Location location(std::string_view path, const std::vector<std::string>& applicationDirs) {
  const std::string p = normalized(path);
  for (const std::string& dir : applicationDirs)
    if (startsWithFolder(p, normalized(dir))) return Location::applications;
  if (p.find("/AppTranslocation/") != std::string::npos &&
      (p.starts_with("/private/var/folders/") || p.starts_with("/var/folders/")))
    return Location::translocated;
  if (p.starts_with("/Volumes/")) return Location::volume;
  return Location::elsewhere;
}

std::string destination(std::string_view path, std::string_view folder) {
  const std::string p = normalized(path);
  const size_t slash = p.rfind('/');
  const std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
  const std::string f = normalized(folder);
  return (f == "/" ? std::string() : f) + "/" + last;
}

std::optional<std::string> diskImageMount(std::string_view path,
                                          const std::vector<std::string>& imageMounts) {
  const std::string p = normalized(path);
  std::optional<std::string> best;
  for (const std::string& mount : imageMounts) {
    std::string m = normalized(mount);
    if (startsWithFolder(p, m) && (!best || m.size() > best->size())) best = std::move(m);
  }
  return best;
}

Offer offer(Location location, bool declined) {
  return location == Location::applications || declined ? Offer::none : Offer::ask;
}

Copy copy(const Target& target, std::string_view ownBundleID) {
  // A file name is no proof of identity: only another copy of this program may be replaced.
  if (target.exists && target.bundleID != std::optional<std::string>(ownBundleID))
    return Copy::refuse;
  if (!target.folderWritable || (target.exists && !target.writable)) return Copy::asAdmin;
  return Copy::asUser;
}

std::string refusal(std::string_view name) {
  return "Another app named \u201c" + std::string(name) + "\u201d is already in Applications.";
}

std::optional<std::string> discard(std::string_view path, Location location,
                                   const std::vector<std::string>& imageMounts,
                                   const std::optional<std::string>& original) {
  switch (location) {
    case Location::applications:
      return std::nullopt;
    case Location::translocated:
      if (!original) return std::nullopt;
      return normalized(*original);
    case Location::volume:
      if (diskImageMount(path, imageMounts)) return std::nullopt;
      return normalized(path);
    case Location::elsewhere:
      return normalized(path);
  }
  return std::nullopt;
}

std::optional<std::string> ejectAfter(std::string_view path, Location location,
                                      const std::vector<std::string>& imageMounts) {
  if (location != Location::volume) return std::nullopt;
  return diskImageMount(path, imageMounts);
}

}  // namespace MoveCore

namespace {
struct MoveOfferState {
  // Already in place: no output, the launch goes on.
  std::function<bool()> offer = [] { return false; };
};
}  // namespace

bool MoveToApplications::runIfNeeded() {
  auto& fn = offer();
  return fn && fn();
}

std::function<bool()>& MoveToApplications::offer() {
  return plat::services().get<MoveOfferState>().offer;
}

}  // namespace vemble
