#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Haptics.h"
#include "platform/KeyLayout.h"
#include "platform/LoginItems.h"
#include "platform/Sounds.h"
#include "platform/sim/Journal.h"
#include "platform/sim/Scheduler.h"

namespace vemble::plat::sim {

// The system's sounds. Only the names in the loadable set load (Pop, Tink, Funk and Basso unless
// a test says otherwise); plays of loaded sounds, stops and beeps are recorded with their time.
class SimSounds final : public Sounds {
 public:
  struct Play {
    double time = 0;
    std::string name;
    double volume = 0;
    std::string thread;
  };
  SimSounds(Scheduler& s, Journal& j) : s_(s), j_(j) {}

  bool load(std::string name) override;
  void play(std::string name, double volume) override;
  void stop(std::string name) override;
  void beep() override;

  void setLoadable(std::set<std::string> names) { loadable_ = std::move(names); }
  const std::set<std::string>& loaded() const { return loaded_; }
  const std::vector<Play>& plays() const { return plays_; }
  const std::vector<std::string>& stops() const { return stops_; }
  int beeps() const { return beeps_; }

 private:
  Scheduler& s_;
  Journal& j_;
  std::set<std::string> loadable_ = {"Pop", "Tink", "Funk", "Basso"};
  std::set<std::string> loaded_;
  std::vector<Play> plays_;
  std::vector<std::string> stops_;
  int beeps_ = 0;
};

// Haptic ticks, recorded by their time.
class SimHaptics final : public Haptics {
 public:
  SimHaptics(Scheduler& s, Journal& j) : s_(s), j_(j) {}
  void alignment() override;
  const std::vector<double>& ticks() const { return ticks_; }

 private:
  Scheduler& s_;
  Journal& j_;
  std::vector<double> ticks_;
};

// The login item: registering enables it, unregistering leaves it not registered; a scripted
// error leaves the status unchanged. Every request is recorded.
class SimLoginItems final : public LoginItems {
 public:
  explicit SimLoginItems(Journal& j) : j_(j) {}
  Status status() override { return status_; }
  std::optional<std::string> setEnabled(bool enabled) override;

  void setStatus(Status s) { status_ = s; }
  void setError(std::optional<std::string> error) { error_ = std::move(error); }
  const std::vector<bool>& requests() const { return requests_; }

 private:
  Journal& j_;
  Status status_ = Status::NotRegistered;
  std::optional<std::string> error_;
  std::vector<bool> requests_;
};

// A US keyboard layout over macOS key codes: letters, digits, punctuation and the keypad type
// their character; every other key translates to nothing. Tests may replace the table or take the
// layout away.
class SimKeyLayout final : public KeyLayout {
 public:
  SimKeyLayout();
  std::optional<std::u16string> translate(uint16_t macKeyCode) override;
  std::optional<std::string> rulesNames() override { return rulesNames_; }

  void setTable(std::map<uint16_t, std::u16string> table) { table_ = std::move(table); }
  void setMissing(bool missing) { missing_ = missing; }
  // The keyboard description the desktop names, as an X server's root window holds it; none by
  // default. Set before a reader runs.
  void setRulesNames(std::optional<std::string> names) { rulesNames_ = std::move(names); }

 private:
  std::map<uint16_t, std::u16string> table_;
  bool missing_ = false;
  std::optional<std::string> rulesNames_;
};

}  // namespace vemble::plat::sim
