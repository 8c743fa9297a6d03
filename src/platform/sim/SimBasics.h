#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Processes.h"
#include "platform/sim/Journal.h"
#include "platform/sim/Scheduler.h"
#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

// Media time is the scheduler's virtual time (it starts at 1000 s, so "nothing happened for 5 s"
// holds at launch). The wall clock is a scripted epoch plus media time plus scripted jumps.
class SimClock final : public Clock {
 public:
  explicit SimClock(Scheduler& s) : s_(s) {}
  double media() const override {
    s_.requireKnownThread("Clock::media");
    return s_.now();
  }
  double wall() const override {
    s_.requireKnownThread("Clock::wall");
    return epoch_ + s_.now() + wallShift_;
  }
  int utcOffset(double) const override { return utcOffset_; }

  // The wall clock jumps; media time does not.
  void stepWall(double dt) { wallShift_ += dt; }
  void setEpoch(double wallAtMediaZero) { epoch_ = wallAtMediaZero; }
  void setUtcOffset(int seconds) { utcOffset_ = seconds; }

 private:
  Scheduler& s_;
  double epoch_ = 1'790'000'000.0 - 1000.0;  // an arbitrary fixed day in 2026
  double wallShift_ = 0;
  int utcOffset_ = 0;
};

// User defaults in memory. Tests seed raw values of any type, including wrong ones.
class SimDefaults final : public Defaults {
 public:
  SimDefaults(Journal& j, std::string domain, const SimClock* clock = nullptr)
      : j_(j), domain_(std::move(domain)), clock_(clock) {}
  std::optional<Value> get(std::string_view key) const override;
  void set(std::string_view key, Value value) override;
  void remove(std::string_view key) override;
  Dict persistentDomain() const override { return own_; }
  void replacePersistentDomain(Dict domain) override;
  void removePersistentDomain() override;
  bool synchronize() override;
  std::string domainName() const override { return domain_; }
  // Keeps the value under "<key>.unreadable-<wall seconds>" (a suffix when taken), the newest
  // kKeptUnreadable per key, in kept() rather than in the domain.
  std::string keepUnreadable(std::string_view key) override;

  static constexpr size_t kKeptUnreadable = 3;
  // Copies kept by keepUnreadable(), oldest first.
  const std::vector<std::pair<std::string, Value>>& kept() const { return kept_; }

  // The argument domain ("-key value" of the command line) and the global domain.
  Dict& arguments() { return args_; }
  Dict& global() { return global_; }
  // Seeds a value without journaling it as the program's write.
  void seed(std::string key, Value v) {
    changed(key);
    own_.set(std::move(key), std::move(v));
  }
  void setSynchronizeFails(bool fails) { syncFails_ = fails; }

  // Where get(key) answers from. Own: the program's domain, whose every change moves
  // ownVersion(key) on; the argument and global domains are edited in place by tests, unseen.
  enum class From { Nowhere, Own, Elsewhere };
  From from(std::string_view key) const;
  // Changes with every write of `key` to the program's domain (set, remove, seed, the domain
  // replaced or removed), so that what a reader decoded from the value holds until it changes.
  uint64_t ownVersion(std::string_view key) const;

 private:
  void changed(std::string_view key);
  void changedAll() { allVersion_ = ++lastVersion_; }

  Journal& j_;
  std::string domain_;
  const SimClock* clock_;
  Dict own_, args_, global_;
  std::vector<std::pair<std::string, Value>> kept_;
  bool syncFails_ = false;
  std::map<std::string, uint64_t, std::less<>> keyVersions_;
  uint64_t allVersion_ = 0, lastVersion_ = 0;
};

// Foreign preference domains, seeded by tests.
class SimPrefs final : public Prefs {
 public:
  explicit SimPrefs(Journal& j) : j_(j) {}
  std::optional<Value> read(std::string_view domain, std::string_view key) override;
  std::vector<std::string> anyAppKeysCurrentHost() override;
  std::optional<Value> readAnyAppCurrentHost(std::string_view key) override;

  void seed(std::string domain, std::string key, Value v);
  void seedAnyAppCurrentHost(std::string key, Value v) {
    anyApp_.set(std::move(key), std::move(v));
  }

 private:
  Journal& j_;
  std::map<std::string, Dict, std::less<>> domains_;
  Dict anyApp_;
};

// One line of the system log as the test sink keeps it: the raw values as well as the text that
// reached the system log.
struct LogLine {
  double time = 0;
  std::string thread, category;
  Level level = Level::Default;
  std::string format;
  std::vector<LogArg> args;
  std::string text;      // every value shown
  std::string redacted;  // what the system log shows: private values as "<private>"
};

class SimLog final : public Log {
 public:
  SimLog(Scheduler& s, Journal& j);
  void write(std::string_view category, Level level, std::string_view format,
             std::span<const LogArg> args) override;
  const std::vector<LogLine>& lines() const { return lines_; }
  // Lines of a category ("" is the default log) whose full text contains `part`.
  std::vector<LogLine> find(std::string_view category, std::string_view part) const;
  size_t count(std::string_view category, std::string_view part) const;
  // Lines with exactly this format, in order.
  std::vector<LogLine> withFormat(std::string_view format) const;
  void clear() { lines_.clear(); }

 private:
  Scheduler& s_;
  Journal& j_;
  std::vector<LogLine> lines_;
  bool echo_ = false;
};

// Notifications between processes of the login session; handlers run on the main thread.
class SimDistributed final : public DistributedCenter {
 public:
  SimDistributed(SimRunLoop& main, Journal& j) : main_(main), j_(j) {}
  Token observe(std::string name,
                std::function<void(const std::optional<Value>&, const Dict&)> fn) override;
  void post(std::string name, std::optional<Value> object = {}, Dict info = {}) override;
  // A notice from another process of the session (logout, unlock, ...).
  void inject(std::string name, std::optional<Value> object = {}, Dict info = {});

 private:
  void deliver(const std::string& name, const std::optional<Value>& object, const Dict& info);
  struct Observer {
    std::string name;
    std::function<void(const std::optional<Value>&, const Dict&)> fn;
    bool removed = false;
  };
  SimRunLoop& main_;
  Journal& j_;
  std::shared_ptr<std::vector<std::shared_ptr<Observer>>> observers_ =
      std::make_shared<std::vector<std::shared_ptr<Observer>>>();
};

class SimSystemInfo final : public SystemInfo {
 public:
  explicit SimSystemInfo(std::string home) : home_(std::move(home)) {}
  bool has(Cap cap) const override;
  std::string osVersionText() const override { return osVersion_; }
  int64_t bootTime() override { return bootTime_; }
  uint32_t uid() override { return uid_; }
  std::string home() override { return home_; }
  std::optional<std::string> loginSessionID() override { return session_; }

  void setCapability(Cap cap, bool on);
  void setOsVersion(std::string v) { osVersion_ = std::move(v); }
  void setBootTime(int64_t t) { bootTime_ = t; }
  void setUid(uint32_t u) { uid_ = u; }
  void setLoginSession(std::optional<std::string> s) { session_ = std::move(s); }

 private:
  std::string home_;
  std::string osVersion_ = "14.5.0";
  int64_t bootTime_ = 1'789'990'000;
  uint32_t uid_ = 501;
  std::optional<std::string> session_ = std::string("5E1D6A4C-7B1F-4F0E-9C2B-3A8D2E6F1B00");
  std::vector<Cap> caps_;
};

// The program's own termination signals, raised by tests.
class SimSignals final : public Signals {
 public:
  SimSignals(SimRunLoop& main, Journal& j) : main_(main), j_(j) {}
  void terminateOnMain(std::initializer_list<TermSignal> signals, Task fn) override;
  void ignoreBrokenPipes() override;
  // Delivers a signal as a main-queue entry; nothing when no handler is installed.
  void raise(TermSignal sig);
  bool brokenPipesIgnored() const { return pipesIgnored_; }

 private:
  SimRunLoop& main_;
  Journal& j_;
  std::map<TermSignal, Task> handlers_;
  bool pipesIgnored_ = false;
};

}  // namespace vemble::plat::sim
