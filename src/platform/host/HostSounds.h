#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/Haptics.h"
#include "platform/KeyLayout.h"
#include "platform/Sounds.h"
#include "platform/Sync.h"

struct ca_context;

namespace vemble::plat::host {

// The four named sounds played from the desktop's freedesktop sound theme through libcanberra:
// Pop "message", Tink "audio-volume-change", Funk "complete", Basso "dialog-warning"; the beep is
// the theme's "bell". Without libcanberra or a sound server nothing loads, so nothing plays.
class HostSounds final : public Sounds {
 public:
  HostSounds();
  ~HostSounds() override;
  HostSounds(const HostSounds&) = delete;
  HostSounds& operator=(const HostSounds&) = delete;

  bool load(std::string name) override;
  void play(std::string name, double volume) override;
  void stop(std::string name) override;
  void beep() override;

  // The theme event of a named sound; none for a name that is not one of the four.
  static std::optional<std::string> eventFor(const std::string& name);

 private:
  bool open() VEMBLE_REQUIRES(m_);
  Mutex m_{"HostSounds"};
  ca_context* ctx_ VEMBLE_GUARDED_BY(m_) = nullptr;
  bool tried_ VEMBLE_GUARDED_BY(m_) = false;
  std::set<std::string> loaded_ VEMBLE_GUARDED_BY(m_);
};

// Linux has no trackpad haptics: a tick does nothing.
class HostHaptics final : public Haptics {
 public:
  void alignment() override {}
};

// Key names would need the keyboard's own layout mapped onto macOS key codes; until then there is
// no layout, and names fall back to their key code.
class HostKeyLayout final : public KeyLayout {
 public:
  std::optional<std::u16string> translate(uint16_t) override { return std::nullopt; }
};

}  // namespace vemble::plat::host
