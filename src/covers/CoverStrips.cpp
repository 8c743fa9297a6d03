// The covers' wallpaper: which picture a display shows, the key its strips are kept under, and
// the strips themselves, rendered off the main thread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "covers/CoverLog.h"
#include "covers/ParkCover.h"
#include "covers/StripRender.h"
#include "covers/core/DynamicPicture.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/ImageOps.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/PropertyLists.h"

namespace vemble {

namespace {

using CoverGeometry::Pixels;
using WallpaperChoice::Source;

// In seconds: how long a cached key is reused, the limit on waiting for a changing copied
// wallpaper to hold still, and the pause before copying it again.
constexpr double kKeyReuse = 1.0, kSettleFor = 20, kSettleAgain = 0.5;

std::string argbText(uint32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%08X", c);
  return buffer;
}

// The file's pixel source for a solid desktop: no file at all.
constexpr std::string_view kSolidScheme = "solid:";

std::optional<Value> parsePlist(const Bytes& b) {
  return plat::parsePropertyList(b);
}

// The desktop's pictures; none on a desktop that tells nothing about its wallpaper.
plat::Wallpapers* desktopPictures() {
  return plat::get().wallpapers;
}

// A null a never matches, so strips recorded without pixels count as changed. Sizes are compared
// as well because 2 by 8 and 8 by 2 pixels hold equally much data.
bool samePixels(const std::shared_ptr<const Pixels>& a, const Pixels& b) {
  return a && a->width == b.width && a->height == b.height && a->data == b.data;
}

}  // namespace

bool ParkCover::isDark() const {
  return plat::apps().self().darkAppearance();
}

std::string ParkCover::storePath() const {
  return plat::system().home() +
         "/Library/Application Support/com.apple.wallpaper/Store/Index.plist";
}

// Answers from the last read and starts a new one when the file's time differs or this display was
// not covered. Until that read lands the caller gets the older answer, or nothing before the first
// one.
std::optional<WallpaperChoice::StoreChoice> ParkCover::storeChoice(DisplayID id) {
  std::optional<double> modified = plat::files().modifiedWall(storePath());
  auto uuid = plat::screens().displayUUID(id);
  if (!uuid) return std::nullopt;
  if (!store_ || store_->modified != modified || !store_->choices.contains(*uuid)) {
    readStore(modified);
  }
  if (!store_) return std::nullopt;
  auto it = store_->choices.find(*uuid);
  return it == store_->choices.end() ? std::nullopt : it->second;
}

void ParkCover::readStore(std::optional<double> modified) {
  // One read at a time: the store's choices are asked for again when it lands, and a store that
  // changed meanwhile is read once more then.
  if (storeReading_) return;
  storeReading_ = true;
  std::vector<std::string> uuids;
  for (const Screen& s : screens()) {
    if (auto uuid = plat::screens().displayUUID(s.id)) uuids.push_back(*uuid);
  }
  std::weak_ptr<bool> alive = alive_;
  // A store of any size is parsed on the render queue, never on the main thread.
  renderQueue_->async([this, alive, gate = gate_, path = storePath(), uuids, modified] {
    // The lock is held for the whole job, so code that closes the gate under it waits for a
    // running job, and jobs that start later return at once.
    plat::LockGuard entered(gate->lock);
    if (!gate->open) return;
    StoreRead read{modified, {}};
    std::optional<Value> root;
    if (auto text = plat::files().read(path)) {
      root = plat::parsePropertyList(Bytes(text->begin(), text->end()));
    }
    for (const std::string& uuid : uuids) {
      // A display without a choice, or an unreadable store, still gets an entry. Without it
      // storeChoice would find the display missing and ask for another read each time.
      read.choices[uuid] =
          root ? WallpaperChoice::storeChoice(*root, uuid, parsePlist) : std::nullopt;
    }
    plat::mainLoop().post(
        [this, alive, read = std::move(read)]() mutable {
          if (auto a = alive.lock(); !a || !*a) return;
          // These steps must precede choiceMoved, which asks storeChoice again: it needs the new
          // choices and must be able to start another read if the file changed meanwhile. Cached
          // keys go too, since they were built from the old choices.
          storeReading_ = false;
          store_ = std::move(read);
          keys_.clear();
          if (choiceMoved()) liveMayMove();
        },
        "ParkCover.storeRead");
  });
}

std::string ParkCover::choiceSignature(const Screen& screen) {
  plat::Wallpapers* pictures = desktopPictures();
  auto picture = pictures ? pictures->picture(screen.id) : std::nullopt;
  std::optional<std::string> path;
  if (picture) path = picture->path;
  return WallpaperChoice::choiceSignature(path, storeChoice(screen.id));
}

// Joins the signatures of all screens and remembers them, so each call compares with the one
// before. The first call counts as moved.
bool ParkCover::choiceMoved() {
  std::string all;
  for (const Screen& s : screens()) all += (all.empty() ? "" : ";") + choiceSignature(s);
  bool moved = !lastChoices_ || *lastChoices_ != all;
  lastChoices_ = all;
  return moved;
}

ParkCover::Choice ParkCover::choose(const Screen& screen, bool dark) {
  Choice c;
  plat::Wallpapers* pictures = desktopPictures();
  if (!pictures) return c;
  c.picture = pictures->picture(screen.id);
  if (!c.picture) return c;
  switch (c.picture->kind) {
    case plat::DesktopPicture::Kind::Drawn:
      // Only the desktop's own drawing matches it, and copying it needs no permission and holds
      // no other application's window: always copied.
      c.source = Source{.path = c.picture->path, .capture = true};
      return c;
    case plat::DesktopPicture::Kind::Solid:
      // No file is involved, so the colour itself becomes the path, as in "solid:#FF102030", and a
      // new colour gives a new path.
      c.source = Source{.path = std::string(kSolidScheme) + argbText(c.picture->solid),
                        .firstFrame = true};
      return c;
    case plat::DesktopPicture::Kind::File:
      break;
  }
  const std::string& path = c.picture->path;
  auto info = fileInfo_.find(path);
  if (info == fileInfo_.end())
    info = fileInfo_.emplace(path, plat::wallpapers().inspect(path)).first;
  WallpaperChoice::PictureFacts facts;
  facts.path = path;
  facts.resolvedPath = plat::files().realPath(path).value_or(path);
  facts.dynamic = info->second && info->second->images > 1;
  facts.choice = storeChoice(screen.id);
  facts.chosenOn = chosenOn();
  // A picture file is drawn by the desktop as the file says: it is matched from the file.
  facts.liveCopy = false;
  // A built-in picture that is not copied is matched by its substitute thumbnail, blurred.
  c.source = WallpaperChoice::pictureSource(facts, [&] {
    WallpaperChoice::FileReader files{
        [](const std::string& p) { return plat::files().exists(p); },
        [](const std::string& p) -> std::optional<Value> {
          auto text = plat::files().read(p);
          if (!text) return std::nullopt;
          return plat::parsePropertyList(Bytes(text->begin(), text->end()));
        }};
    return WallpaperChoice::standIn(facts.choice, dark, plat::system().home(), files);
  });
  return c;
}

std::optional<std::string> ParkCover::wallpaperKey(const Screen& screen) {
  bool dark = isDark();
  Choice c = choose(screen, dark);
  if (!c.source) return std::nullopt;
  const auto& frame = screen.info.frame;
  if (c.source->capture) {
    // A copy has no file whose date could tell of a change, so the key is made with the wall time
    // along with the choice, appearance, size and scale.
    return WallpaperChoice::captureKey(choiceSignature(screen), dark, frame.size(),
                                       screen.info.backingScale, plat::clock().wall());
  }
  WallpaperChoice::KeyFacts f;
  // choose has already filled fileInfo_ for the desktop's picture. A substitute's path may have no
  // entry and then doesn't count as time-driven.
  auto info = fileInfo_.find(c.source->path);
  if (info != fileInfo_.end() && info->second && info->second->images > 1) {
    for (const auto& t : info->second->tags) f.timeDriven |= t.name == "solar" || t.name == "h24";
  }
  f.since1970 = plat::clock().wall();
  // The height taken at the top of the screen, with y growing upwards: a frame top of 1000 and a
  // visible top of 975 give 25.
  f.menuBarInset = frame.maxY() - screen.info.visibleFrame.maxY();
  if (!c.source->path.starts_with(kSolidScheme)) {
    f.modified = plat::files().modifiedWall(c.source->path).value_or(0);
  }
  // describe keeps kinds apart, so an integer 3 and a double 3.0 give different text, "3" and
  // "3.0".
  if (c.picture->scaling) f.scaling = describe(*c.picture->scaling);
  if (c.picture->allowClipping) f.clipping = describe(*c.picture->allowClipping);
  f.dark = dark;
  f.screen = frame.size();
  f.backingScale = screen.info.backingScale;
  return WallpaperChoice::fileKey(*c.source, f);
}

// A missing key is cached like any other. A finished store read and liveMayMove clear the cache
// early, because a changed choice must not wait out the reuse time.
std::optional<std::string> ParkCover::cachedKey(const Screen& screen) {
  double t = plat::clock().media();
  if (auto it = keys_.find(screen.id); it != keys_.end() && t - it->second.at < kKeyReuse) {
    return it->second.key;
  }
  auto key = wallpaperKey(screen);
  keys_[screen.id] = {key, t};
  return key;
}

void ParkCover::render(const Screen& screen) {
  const DisplayID id = screen.id;
  // One render per display at a time; a request during a render is dropped, not queued. The mark
  // is removed on the main loop when the result arrives.
  if (rendering_.contains(id)) return;
  bool dark = isDark();
  auto key = wallpaperKey(screen);
  Choice c = choose(screen, dark);
  if (!key || !c.source) return;
  rendering_.insert(id);
  const double scale = screen.info.backingScale;
  const Size size = screen.info.frame.size();
  std::weak_ptr<bool> alive = alive_;
  if (c.source->capture) {
    renderQueue_->async([this, alive, gate = gate_, id, scale, size, key = *key] {
      plat::LockGuard entered(gate->lock);
      if (!gate->open) return;
      auto left = plat::wallpapers().copy(id, {0, 0, CoverGeometry::kStripWidth, size.h}, scale);
      auto right = plat::wallpapers().copy(
          id, {size.w - CoverGeometry::kStripWidth, 0, CoverGeometry::kStripWidth, size.h}, scale);
      std::optional<std::pair<Pixels, Pixels>> got;
      // Both edges or neither: a single failed copy leaves got empty, which copied treats as
      // failure.
      if (left && right) got = std::pair{fromImage(*left), fromImage(*right)};
      plat::mainLoop().post(
          [this, alive, id, scale, key, got = std::move(got)]() mutable {
            if (auto a = alive.lock(); !a || !*a) return;
            copied(id, key, scale, std::move(got));
          },
          "ParkCover.copied");
    });
    return;
  }
  StripJob job;
  job.path = c.source->path;
  job.display = size;
  job.scale = scale;
  job.dark = dark;
  if (c.source->fitWidth) {
    job.fitTop = std::max(0.0, screen.info.frame.maxY() - screen.info.visibleFrame.maxY());
  }
  job.haze = c.source->haze();
  job.firstFrame = c.source->firstFrame;
  job.style = c.source->style;
  job.options = {c.picture->scaling, c.picture->allowClipping};
  job.fill = c.picture->fill.value_or(0xff000000);
  if (c.picture->kind == plat::DesktopPicture::Kind::Solid) job.solid = c.picture->solid;
  double wall = plat::clock().wall();
  double offset = plat::clock().utcOffset(wall);
  // Seconds into the local day. The inner fmod is negative for times before 1970, so a day is
  // added and the remainder taken again: -3600 becomes 82800, which is 23:00, and 48600 gives
  // 13:30.
  double local = std::fmod(std::fmod(wall + offset, 86400) + 86400, 86400);
  job.now = {wall, offset, static_cast<int>(local / 3600),
             static_cast<int>(std::fmod(local, 3600) / 60)};
  renderQueue_->async([this, alive, gate = gate_, id, job, key = *key] {
    plat::LockGuard entered(gate->lock);
    if (!gate->open) return;
    auto got = renderStrips(job);
    plat::mainLoop().post(
        [this, alive, id, job, key, got = std::move(got)]() mutable {
          if (auto a = alive.lock(); !a || !*a) return;
          rendering_.erase(id);
          // A failed render is stored too, with null pixels under its key.
          Strips s{key, nullptr, nullptr, job.scale};
          std::string name = job.path.substr(job.path.find_last_of('/') + 1);
          if (got) {
            s.left = std::make_shared<const Pixels>(std::move(got->first));
            s.right = std::make_shared<const Pixels>(std::move(got->second));
            plat::logf(kCoverLog, plat::Level::Default,
                       "park cover %u: wallpaper %{public}@ (%{public}@)",
                       static_cast<uint64_t>(id), name, std::string(job.dark ? "dark" : "light"));
          } else {
            plat::logf(kCoverLog, plat::Level::Default,
                       "park cover %u: can't match wallpaper %{public}@", static_cast<uint64_t>(id),
                       job.path);
          }
          strips_[id] = std::move(s);
          setNeedsRefresh();
        },
        "ParkCover.rendered");
  });
}

void ParkCover::copied(DisplayID id, std::string key, double scale,
                       std::optional<std::pair<Pixels, Pixels>> got) {
  // Cleared before anything else, since settle can only render again once the mark is gone.
  rendering_.erase(id);
  auto old = strips_.find(id);
  if (!got) {
    // A failed copy leaves earlier copied strips in place, but strips made from a file, or none at
    // all, give way to an empty entry. The prefix has to match the keys captureKey makes.
    if (old == strips_.end() || !old->second.key.starts_with("capture|")) {
      strips_[id] = Strips{key, nullptr, nullptr, scale};
      plat::logf(kCoverLog, plat::Level::Default,
                 "park cover %u: couldn't copy the wallpaper from the screen",
                 static_cast<uint64_t>(id));
    }
    setNeedsRefresh();
    return;
  }
  // Worked out before strips_[id] is assigned, which creates a missing entry and overwrites the
  // old pixels.
  bool hadStrips = old != strips_.end();
  bool unchanged =
      hadStrips && WallpaperChoice::keyBase(old->second.key) == WallpaperChoice::keyBase(key) &&
      samePixels(old->second.left, got->first) && samePixels(old->second.right, got->second);
  strips_[id] = Strips{key, std::make_shared<const Pixels>(std::move(got->first)),
                       std::make_shared<const Pixels>(std::move(got->second)), scale};
  plat::logf(kCoverLog, plat::Level::Default,
             "park cover %u: wallpaper copied from the screen (%{public}@)",
             static_cast<uint64_t>(id), std::string(unchanged ? "unchanged" : "changed"));
  auto settling = settling_.find(id);
  // A first copy outside settling is used at once. Otherwise a copy that differs from the one
  // before keeps the display hidden until two in a row match or the deadline passes: with a
  // deadline of 120, a differing copy at 119.8 waits again, and one at 120.4 is accepted.
  if (!unchanged && (hadStrips || settling != settling_.end())) {
    double t = plat::clock().media();
    bool over = settling != settling_.end() && settling->second <= t;
    if (!over) {
      // emplace leaves an existing deadline alone, so repeated changes can't extend the wait.
      settling_.emplace(id, t + kSettleFor);
      hide(id, "live wallpaper moving");
      std::weak_ptr<bool> alive = alive_;
      plat::mainLoop().postAfter(
          kSettleAgain,
          [this, alive, id] {
            // Both conditions are checked again because the covers may have stopped, or the
            // display settled, during the pause.
            if (auto a = alive.lock(); !a || !*a) return;
            if (running_ && settling_.contains(id)) settle(id);
          },
          "ParkCover.settle");
      return;
    }
  }
  if (settling_.erase(id)) {
    plat::logf(kCoverLog, plat::Level::Default, "park cover %u: live wallpaper holds still",
               static_cast<uint64_t>(id));
  }
  setNeedsRefresh();
}

// Starts the wait, or joins one already running with its deadline kept, then copies again. A
// display no longer among the screens is hidden but not rendered.
void ParkCover::settle(DisplayID id) {
  settling_.emplace(id, plat::clock().media() + kSettleFor);
  hide(id, "live wallpaper moving");
  for (const Screen& s : screens()) {
    if (s.id == id) render(s);
  }
}

// Displays matched by copying have to settle again; those drawn from a file get by with the
// cleared keys and a refresh.
void ParkCover::liveMayMove() {
  keys_.clear();
  bool dark = isDark();
  for (const Screen& s : screens()) {
    Choice c = choose(s, dark);
    if (c.source && c.source->capture) settle(s.id);
  }
  setNeedsRefresh();
}

}  // namespace vemble
