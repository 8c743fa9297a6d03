/*
 * Keeps application specs by bundle path and signature verdicts by executable path, and answers
 * lookups from them. An application that starts running comes in through add, which respects a
 * verdict already recorded, while install replaces it. Lookups that find nothing yield null,
 * nullopt or false.
 */
#include "platform/sim/Bundles.h"

namespace vemble::plat::sim {

// The order matters: the executable path builds on the bundle path just filled in, so the name
// "Example" alone gives "/Applications/Example.app/Contents/MacOS/Example".
void Bundles::complete(AppSpec& spec) {
  if (!spec.bundlePath && spec.name) spec.bundlePath = "/Applications/" + *spec.name + ".app";
  if (!spec.executablePath && spec.bundlePath)
    spec.executablePath = *spec.bundlePath + "/Contents/MacOS/" + spec.name.value_or("App");
  if (spec.iconTag.empty())
    spec.iconTag = "icon:" + spec.bundleID.value_or(spec.name.value_or("app"));
}

void Bundles::add(AppSpec spec) {
  if (spec.executablePath && !signatures_.count(*spec.executablePath))
    signatures_[*spec.executablePath] = spec.platformSigned;
  if (spec.bundlePath) bundles_[*spec.bundlePath] = std::move(spec);
}

void Bundles::install(AppSpec spec) {
  ctx_.check();
  complete(spec);
  if (spec.executablePath) signatures_[*spec.executablePath] = spec.platformSigned;
  if (!spec.bundlePath) ctx_.fault("installApp: the application needs a bundle path or a name");
  bundles_[*spec.bundlePath] = std::move(spec);
}

const AppSpec* Bundles::find(std::string_view bundlePath) const {
  auto b = bundles_.find(bundlePath);
  return b == bundles_.end() ? nullptr : &b->second;
}

// Scans in path order, so of two bundles sharing an id the one whose path sorts first wins.
std::optional<std::string> Bundles::locate(std::string_view bundleID) const {
  for (auto& [path, spec] : bundles_)
    if (spec.bundleID && *spec.bundleID == bundleID) return path;
  return std::nullopt;
}

bool Bundles::isPlatformSigned(std::string_view executablePath) const {
  auto s = signatures_.find(executablePath);
  return s != signatures_.end() && s->second;
}

std::optional<std::string> Bundles::fileIcon(std::string_view path) const {
  auto f = fileIcons_.find(path);
  return f == fileIcons_.end() ? std::nullopt : std::optional<std::string>(f->second);
}

}  // namespace vemble::plat::sim
