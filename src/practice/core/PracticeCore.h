#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Geometry.h"

// The practice applications' pure pieces: which build is which, where their windows stand, how the
// mock-up scales, the glow cache's keys and the grain tile. Plain values in, plain values out.
namespace vemble::PracticeCore {

// What a window shows; its key is the window's name in the messages to Vemble.
enum class Project { a, b, fresh, n };
inline constexpr std::array<Project, 4> kProjects = {Project::a, Project::b, Project::fresh,
                                                     Project::n};
std::string_view key(Project p);  // "a", "b", "new", "n"
std::optional<Project> projectFromKey(std::string_view key);
std::string_view title(Project p);  // "saas-dashboard", "Shopping", "New Window", "Notes"

// The three programs built from one source.
enum class Flavour { notes, code, browser };
struct Build {
  Flavour flavour;
  std::string_view bundleID, name, executable;
  Project own;  // its project window, the one it reports and restores
};
const Build& build(Flavour f);
inline constexpr std::array<Flavour, 3> kFlavours = {Flavour::code, Flavour::browser,
                                                     Flavour::notes};

// Frames here are in a y-up space (origin at the bottom-left of the whole screen area).
struct Pair {
  ScreenRect first, second;
};
// The two practice windows side by side around the middle of the visible frame (a 1440 × 900
// screen when there is none).
Pair pairFrames(std::optional<ScreenRect> visible);
// Where the build's own window opens at launch (and comes back when it never had a frame).
ScreenRect launchFrame(Flavour f, const Pair& pair);
// Where File > New Window puts a window when `visibleExtras` earlier extra windows are visible.
ScreenRect newWindowFrame(const ScreenRect& visible, const Pair& pair, int visibleExtras);
// y-up ↔ y-down (top-left origin) for a screen area of the given height.
ScreenRect flipped(const ScreenRect& r, double screenHeight);

// The mock-up's shrink factor for a view of the given height in points.
double wireframeScale(double viewHeight);

// Whether a "restore" of that window key concerns this build.
bool restores(Flavour f, std::string_view windowKey);

// Whether two executables lie in one folder (the programs installed together); false when either
// path is empty or has no folder.
bool sameFolder(std::string_view a, std::string_view b);

// The parent to watch from the "-vemblePID" value: none for a missing, non-positive or
// out-of-range value.
std::optional<int32_t> watchedParent(std::optional<long long> value);

// The glow picture's pixel size for a view size and display scale: none below 17 pixels either way
// (or for a size no integer holds).
std::optional<std::pair<int, int>> glowPixels(double wPoints, double hPoints, double scale);

// The glow pictures already rendered, by project, appearance and pixel size. A miss that finds 25
// entries or more empties the whole cache before the new picture goes in.
struct GlowKey {
  Project project;
  bool dark;
  int w, h;
  friend bool operator==(const GlowKey&, const GlowKey&) = default;
};
struct GlowKeyHash {
  size_t operator()(const GlowKey& k) const noexcept {
    return (static_cast<size_t>(k.project) * 2 + (k.dark ? 1 : 0)) ^
           (static_cast<size_t>(static_cast<uint32_t>(k.w)) << 3) ^
           (static_cast<size_t>(static_cast<uint32_t>(k.h)) << 23);
  }
};
template <class Picture>
class GlowCache {
 public:
  static constexpr size_t kLimit = 25;
  const Picture* find(const GlowKey& k) const {
    auto it = map_.find(k);
    return it == map_.end() ? nullptr : &it->second;
  }
  // Stores a freshly rendered picture (the caller looked it up first and missed).
  const Picture& store(const GlowKey& k, Picture p) {
    if (map_.size() >= kLimit) map_.clear();
    return map_.insert_or_assign(k, std::move(p)).first->second;
  }
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<GlowKey, Picture, GlowKeyHash> map_;
};

// The grain: bytes of a 32-bit xorshift generator (13, 17, 5), byte i the low 8 bits of the state
// after step i + 1.
inline constexpr uint32_t kGrainSeed = 0x9E3779B9u;
inline constexpr int kGrainSide = 128;
std::vector<uint8_t> grainBytes(uint32_t seed = kGrainSeed, size_t count = kGrainSide * kGrainSide);

}  // namespace vemble::PracticeCore
