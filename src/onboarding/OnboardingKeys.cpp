// The keys step: noticing that Caps Lock cannot open the pie here (remapped, or a hyper key),
// offering other keys or Input Monitoring, and recording the keys the user picks.
#include "input/HotkeyManager.h"
#include "onboarding/Onboarding.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"

namespace vemble {

namespace {

// Compares the key alone, not the modifiers, so Alt with Caps Lock counts as well. With no
// shortcut stored the answer is false.
bool capsIsPieKey() {
  auto s = SettingsManager::shared().shortcut(HotkeyAction::workspacePie);
  return s && s->key == Shortcut::kCapsLock;
}

// The report says Caps Lock still reaches us.
bool capsStillRead(const CapsLockCheck::Report& r) {
  // Without a finding the answer is false. With one, a hyper mapping, an alias or a lone Escape is
  // enough by itself, while listening access counts only if neither of the last two flags is set.
  return r.finding && (r.karabinerHyper != 0 || !r.aliases.empty() || r.escapeAlone ||
                       (r.listenGranted && !r.raycastF20 && !r.karabinerOn));
}

}  // namespace

void Onboarding::offerKeys(const std::string& text) {
  // Checked here so that callers, including delayed ones, can offer keys without testing the step
  // themselves.
  if (step_ != Step::keys || model_.done) return;
  model_.keysOffer = true;
  model_.hint = text;
  card_.contentChanged();
}

// Reduces the report to plain facts and lets tour::capsOffer choose the words. No offer leaves the
// card as it is.
void Onboarding::capsReport(const CapsLockCore::Report& r) {
  if (step_ != Step::keys) return;
  tour::CapsFacts f;
  if (r.finding) f.finding = std::string(CapsLockCore::rawValue(*r.finding));
  f.aliases = !r.aliases.empty();
  f.escapeAlone = r.escapeAlone;
  f.hyper = r.karabinerHyper != 0;
  f.listenGranted = r.listenGranted;
  f.raycastF20 = r.raycastF20;
  f.karabinerOn = r.karabinerOn;
  f.keydOn = r.keydOn;
  auto offer = tour::capsOffer(f);
  if (!offer) return;
  // The finding is dereferenced for the log, so capsOffer must make an offer only when there is a
  // finding.
  plat::logf(kTourLog, plat::Level::Default,
             "onboarding: Caps Lock remapped (%{public}@, Input Monitoring would read it: "
             "%{public}d)",
             *f.finding, offer->access ? 1 : 0);
  if (offer->access) model_.keysAccess = true;
  card_.contentChanged();
  offerKeys(offer->text);
}

void Onboarding::keysTick() {
  if (model_.done || model_.hint || model_.keysRecording) return;
  const double now = plat::clock().media();
  // A pie never seen counts as infinitely long ago, and one from an earlier step does not count.
  // With the step started at 200 and the last pie at 190, the offer comes on the first tick after
  // 210, unless a hint is already showing.
  const bool noPie = pieSeenAt_.value_or(-1e18) < stepStarted_;
  if (now - stepStarted_ > 10 && noPie && capsIsPieKey())
    offerKeys("Nothing? If Caps Lock is a hyper key or remapped, pick other keys below.");
}

void Onboarding::watchHyper(const std::set<std::string>& modifiers,
                            const std::optional<std::pair<std::string, bool>>& key) {
  const double now = plat::clock().media();
  const std::string caps = Shortcut::keyName(Shortcut::kCapsLock);
  // The time is noted on every step, so a press just before the keys step began is still known to
  // the check below.
  if (key && key->first == caps) {
    capsSeenAt_ = now;
    return;
  }
  // An ordinary key in the event means a normal key combination, not a bare hyper key. hyperSeen_
  // limits the finding to one report.
  if (step_ != Step::keys || model_.done || model_.keysRecording || key || hyperSeen_) return;
  for (const char* m : {"⌘", "⌥", "⇧", "⌃"})
    if (!modifiers.count(m)) return;
  // Caps Lock held, or seen within the last second, rules the finding out. Seen at 50.0, it covers
  // the four modifiers at 50.8 but not at 51.2.
  if (model_.pressed.count(caps) || now - capsSeenAt_ <= 1 || !capsIsPieKey()) return;
  hyperSeen_ = true;
  const bool still = capsStillRead(CapsLockCheck::current());
  plat::logf(kTourLog, plat::Level::Default,
             "onboarding: hyper key seen (⌃⌥⇧⌘ with no Caps Lock; Caps Lock still read: "
             "%{public}@)",
             still ? "yes" : "no");
  if (!still) {
    offerKeys("Caps Lock is a hyper key here. Pick other keys for the workspace pie.");
    return;
  }
  // Caps Lock can still be read, so the press may yet open the pie. The hint appears only if no
  // pie was seen from that press on, 1.5 seconds later.
  later(1.5, [now](Onboarding& o) {
    if (o.step_ != Step::keys || o.model_.done || o.pieSeenAt_.value_or(-1e18) >= now) return;
    auto pie = SettingsManager::shared().shortcut(HotkeyAction::workspacePie);
    // Built from Caps Lock plus the modifiers of the shortcut stored at this moment, so the
    // sentence names the press that works now.
    Shortcut press{Shortcut::kCapsLock, pie ? pie->mods : 0};
    o.model_.hint = "Caps Lock is a hyper key here. " + press.spokenPress() +
                    " to open the pie, or use other keys.";
    o.card_.contentChanged();
  });
}

void Onboarding::armRecorder() {
  // The recorder keeps the callback and may call it after this object is gone; the weak pointer is
  // tested before this is used.
  std::weak_ptr<int> alive = alive_;
  HotkeyManager::shared().recordKey(
      [this, alive](const HotkeyManager::Recorded& r) {
        if (alive.lock()) keysRecorded(r);
      },
      true, false);
}

void Onboarding::pickKeys() {
  if (step_ != Step::keys) return;
  // The same button starts and stops: a press during recording cancels it.
  if (model_.keysRecording) {
    stopRecording();
    return;
  }
  model_.keysOffer = true;
  model_.keysProblem.reset();
  // Must be set before the recorder is armed, because keysRecorded drops results that arrive while
  // it is false.
  model_.keysRecording = true;
  card_.contentChanged();
  armRecorder();
}

void Onboarding::keysRecorded(const hotkeys::Recorded& result) {
  if (step_ != Step::keys || !model_.keysRecording) return;
  model_.keysRecording = false;
  card_.contentChanged();
  // A result without a shortcut just ends the recording and leaves the stored keys alone.
  if (result.kind != hotkeys::Recorded::Kind::shortcut) return;
  SettingsManager& sm = SettingsManager::shared();
  const Shortcut& s = result.shortcut;
  // A refused key shows its reason and arms the recorder again, so the user can try another
  // without pressing the button.
  if (auto refused = sm.refusal(s.key, s.mods, HotkeyAction::workspacePie, 0)) {
    model_.keysProblem = *refused;
    model_.keysRecording = true;
    card_.contentChanged();
    armRecorder();
    return;
  }
  model_.keysProblem.reset();
  if (sm.shortcut(HotkeyAction::workspacePie) != s)
    sm.store(std::vector<int64_t>{s.key, static_cast<int64_t>(s.mods)}, HotkeyAction::workspacePie);
  // Asked after storing, so the list of shortcuts it is checked against already holds the new
  // keys.
  model_.keysNote = s.warning(HotkeyAction::workspacePie, sm.shortcuts());
  model_.hint.reset();
  // Counts accepted recordings, including one that repeats the keys already stored.
  model_.keysVersion += 1;
  card_.contentChanged();
  std::string caps;
  for (const std::string& c : s.keycaps(false)) caps += (caps.empty() ? "" : " ") + c;
  plat::logf(kTourLog, plat::Level::Default, "onboarding: workspace pie keys now %{public}@", caps);
}

// Works in two asynchronous stages: the access request, then a refresh that delivers a new report.
// Each tests alive_ first, since the tour's controller may be gone by then.
void Onboarding::allowCapsLock() {
  std::weak_ptr<int> alive = alive_;
  auto report = [this, alive](const CapsLockCheck::Report& r) {
    if (!alive.lock() || step_ != Step::keys) return;
    // Gives up only when there is a finding and none of the four signs that Caps Lock can be read.
    // The offer then stays on the card.
    if (!(!r.aliases.empty() || r.raycastF20 || r.karabinerOn || r.listenGranted || !r.finding))
      return;
    plat::logf(kTourLog, plat::Level::Default,
               "onboarding: Input Monitoring given, Caps Lock read from the keyboard");
    model_.keysAccess = false;
    model_.keysOffer = false;
    model_.hint = "Done. Now tap Alt Caps Lock.";
    card_.contentChanged();
  };
  CapsLockCheck::requestListenAccess([alive, report] {
    if (alive.lock()) HotkeyManager::shared().refreshCapsLock(report);
  });
}

}  // namespace vemble
