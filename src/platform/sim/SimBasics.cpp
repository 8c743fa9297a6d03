/*
 * Implements small simulated system services: layered defaults, per-domain preferences, a log,
 * named notifications, capabilities and signals. They keep their state in memory and do not call
 * one another; what ties them together is the journal, where changes and events are recorded.
 * Notifications and signals do not run their handlers directly but post them to the main queue, so
 * a handler runs after the call that caused it has queued it. Defaults also number their changes,
 * so a reader can tell whether a key may have changed since it last looked.
 */
#include "platform/sim/SimBasics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vemble::plat::sim {

// ---- SimDefaults ----

std::optional<Value> SimDefaults::get(std::string_view key) const {
  // The first layer holding the key wins: with "k" at 1 in args_ and 2 in own_, the answer is 1,
  // and set cannot change that, as it writes own_ alone.
  for (const Dict* d : {&args_, &own_, &global_})
    if (const Value* v = d->find(key)) return *v;
  return std::nullopt;
}

void SimDefaults::set(std::string_view key, Value value) {
  // The value must be described before it is moved into own_ below. Setting an equal value still
  // counts as a change.
  j_.record("defaults", "set", std::string(key) + "=" + describe(value));
  changed(key);
  own_.set(std::string(key), std::move(value));
}

void SimDefaults::remove(std::string_view key) {
  j_.record("defaults", "remove", std::string(key));
  changed(key);
  own_.erase(key);
}

void SimDefaults::replacePersistentDomain(Dict domain) {
  j_.record("defaults", "replaceDomain", std::to_string(domain.size()) + " keys");
  // Keys that only the old domain held change too, so the whole domain is marked rather than the
  // new keys.
  changedAll();
  own_ = std::move(domain);
}

void SimDefaults::removePersistentDomain() {
  j_.record("defaults", "removeDomain", domain_);
  changedAll();
  own_ = Dict();
}

// Follows the precedence of get: a key in both args_ and own_ answers Elsewhere, because the own
// value is not the one being read.
SimDefaults::From SimDefaults::from(std::string_view key) const {
  if (args_.find(key)) return From::Elsewhere;
  if (own_.find(key)) return From::Own;
  return global_.find(key) ? From::Elsewhere : From::Nowhere;
}

uint64_t SimDefaults::ownVersion(std::string_view key) const {
  auto it = keyVersions_.find(key);
  // A change of the whole domain counts for every key: with allVersion_ 5 and the key at 3 the
  // answer is 5, and a later set at 6 gives 6. A key never changed singly answers allVersion_.
  return std::max(allVersion_, it == keyVersions_.end() ? 0 : it->second);
}

void SimDefaults::changed(std::string_view key) {
  auto it = keyVersions_.find(key);
  if (it == keyVersions_.end()) it = keyVersions_.emplace(std::string(key), 0).first;
  // One counter serves all keys, so a later change always gets a higher number than earlier ones.
  it->second = ++lastVersion_;
}

// Copies the key's own value aside under a dated name and returns that name, or an empty string
// when own_ lacks the key. The value in own_ stays in place.
std::string SimDefaults::keepUnreadable(std::string_view key) {
  const Value* v = own_.find(key);
  if (!v) return {};
  const std::string stem = std::string(key) + ".unreadable-";
  std::vector<size_t> same;  // this key's copies, oldest first
  for (size_t i = 0; i < kept_.size(); ++i)
    if (kept_[i].first.starts_with(stem)) same.push_back(i);
  // Only the newest copy is compared, so repeated calls on an unchanged value add nothing, while
  // values A, B, A make three copies.
  if (!same.empty() && kept_[same.back()].second == *v) return kept_[same.back()].first;
  const std::string dated =
      stem + std::to_string(static_cast<int64_t>(clock_ ? clock_->wall() : 0));
  auto taken = [&](const std::string& name) {
    return std::any_of(kept_.begin(), kept_.end(), [&](const auto& k) { return k.first == name; });
  };
  std::string name = dated;
  // Copies made within the same second would share a name: after "k.unreadable-100" come
  // "k.unreadable-100-2" and "-3".
  for (int n = 2; taken(name); ++n) name = dated + "-" + std::to_string(n);
  j_.record("defaults", "keepUnreadable", name);
  kept_.emplace_back(name, *v);
  // The limit is per key. Each call adds at most one copy, so dropping the oldest one is enough;
  // its index still holds because the new copy went to the end.
  if (same.size() + 1 > kKeptUnreadable)
    kept_.erase(kept_.begin() + static_cast<long>(same.front()));
  return name;
}

bool SimDefaults::synchronize() {
  j_.record("defaults", "synchronize", syncFails_ ? "failed" : "");
  return !syncFails_;
}

// ---- SimPrefs ----

std::optional<Value> SimPrefs::read(std::string_view domain, std::string_view key) {
  j_.record("prefs", "read", std::string(domain) + " " + std::string(key));
  auto it = domains_.find(domain);
  if (it == domains_.end()) return std::nullopt;
  if (const Value* v = it->second.find(key)) return *v;
  return std::nullopt;
}

std::vector<std::string> SimPrefs::anyAppKeysCurrentHost() {
  std::vector<std::string> keys;
  for (auto& e : anyApp_) keys.push_back(e.key);
  return keys;
}

std::optional<Value> SimPrefs::readAnyAppCurrentHost(std::string_view key) {
  if (const Value* v = anyApp_.find(key)) return *v;
  return std::nullopt;
}

void SimPrefs::seed(std::string domain, std::string key, Value v) {
  domains_[std::move(domain)].set(std::move(key), std::move(v));
}

// ---- SimLog ----

SimLog::SimLog(Scheduler& s, Journal& j) : s_(s), j_(j) {
  const char* e = std::getenv("VEMBLE_SIM_LOG");
  // Unset, empty and exactly "0" mean no echo; any other text turns it on.
  echo_ = e && *e && std::string(e) != "0";
}

void SimLog::write(std::string_view category, Level level, std::string_view format,
                   std::span<const LogArg> args) {
  LogLine line;
  line.time = s_.now();
  line.thread = s_.currentThreadName();
  line.category = std::string(category);
  line.level = level;
  line.format = std::string(format);
  line.args.assign(args.begin(), args.end());
  RenderedLog rendered = renderLogBoth(format, args);
  line.text = std::move(rendered.text);
  line.redacted = std::move(rendered.redacted);
  if (rendered.malformed)
    s_.fault("malformed log format or arguments: \"" + std::string(format) + "\"");
  // The journal gets the redacted text, while the echo and lines_ carry the full one. A malformed
  // line is reported as a fault and still kept.
  j_.record("log", line.category.empty() ? "default" : line.category, line.redacted);
  if (echo_)
    std::fprintf(stderr, "%10.3f [%s] %s: %s\n", line.time, line.thread.c_str(),
                 line.category.c_str(), line.text.c_str());
  lines_.push_back(std::move(line));
}

std::vector<LogLine> SimLog::find(std::string_view category, std::string_view part) const {
  std::vector<LogLine> out;
  // The category must match exactly; an empty part matches each line of that category.
  for (auto& l : lines_)
    if (l.category == category && l.text.find(part) != std::string::npos) out.push_back(l);
  return out;
}

size_t SimLog::count(std::string_view category, std::string_view part) const {
  return find(category, part).size();
}

std::vector<LogLine> SimLog::withFormat(std::string_view format) const {
  std::vector<LogLine> out;
  for (auto& l : lines_)
    if (l.format == format) out.push_back(l);
  return out;
}

// ---- SimDistributed ----

Token SimDistributed::observe(std::string name,
                              std::function<void(const std::optional<Value>&, const Dict&)> fn) {
  auto o = std::make_shared<Observer>(Observer{std::move(name), std::move(fn)});
  observers_->push_back(o);
  // The token holds the list weakly, so it can outlive this object without keeping the list alive.
  std::weak_ptr<std::vector<std::shared_ptr<Observer>>> weak = observers_;
  return Token([weak, o] {
    // Erasing alone would not stop deliveries already queued, which share the observer; they test
    // this flag when they run.
    o->removed = true;
    if (auto list = weak.lock()) std::erase(*list, o);
  });
}

void SimDistributed::post(std::string name, std::optional<Value> object, Dict info) {
  j_.record("distributed", "post",
            name + (object ? " object=" + describe(*object) : "") +
                (info.empty() ? "" : " info=" + describe(Value(info))));
  deliver(name, object, info);
}

void SimDistributed::inject(std::string name, std::optional<Value> object, Dict info) {
  // Delivered just as post does, but the journal line leaves out info.
  j_.record("distributed", "inject", name + (object ? " object=" + describe(*object) : ""));
  deliver(name, object, info);
}

void SimDistributed::deliver(const std::string& name, const std::optional<Value>& object,
                             const Dict& info) {
  for (auto& o : *observers_) {
    if (o->name != name) continue;
    main_.post(
        [o, object, info] {
          if (!o->removed) o->fn(object, info);
        },
        "distributed " + name);
  }
}

// ---- SimSystemInfo ----

bool SimSystemInfo::has(Cap cap) const {
  return std::find(caps_.begin(), caps_.end(), cap) != caps_.end();
}

void SimSystemInfo::setCapability(Cap cap, bool on) {
  // Erasing first keeps a capability from being listed twice when it is switched on again.
  std::erase(caps_, cap);
  if (on) caps_.push_back(cap);
}

// ---- SimSignals ----

void SimSignals::terminateOnMain(std::initializer_list<TermSignal> signals, Task fn) {
  // A signal has one handler; installing again replaces it.
  for (TermSignal s : signals) handlers_[s] = fn;
  j_.record("signal", "install", std::to_string(signals.size()) + " signals");
}

void SimSignals::ignoreBrokenPipes() {
  pipesIgnored_ = true;
  j_.record("signal", "ignore", "SIGPIPE");
}

void SimSignals::raise(TermSignal sig) {
  // Indexed by the enumerator's value, so the order must match TermSignal.
  static constexpr const char* names[] = {"SIGTERM", "SIGINT", "SIGHUP"};
  j_.record("signal", "raise", names[static_cast<int>(sig)]);
  auto it = handlers_.find(sig);
  if (it == handlers_.end()) return;
  main_.post(it->second, std::string("signal ") + names[static_cast<int>(sig)]);
}

}  // namespace vemble::plat::sim
