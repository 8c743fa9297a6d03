/*
 * Plays short event sounds through libcanberra, looking each name up as a theme event. One context
 * is created on first need by load() or beep() and shared under the mutex; play() and stop() act
 * only on names that load() has accepted. Built without libcanberra, the methods do nothing and
 * loading reports failure.
 */
#include "platform/host/HostSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#ifdef VEMBLE_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace vemble::plat::host {

namespace {
// One playback id per sound, so a replay can cancel the same sound only.
uint32_t idFor(const std::string& name) {
  if (name == "Pop") return 1;
  if (name == "Tink") return 2;
  if (name == "Funk") return 3;
  if (name == "Basso") return 4;
  // Shared by all other names; beep() uses it for its bell.
  return 5;
}
}  // namespace

HostSounds::HostSounds() = default;

HostSounds::~HostSounds() {
#ifdef VEMBLE_HAVE_CANBERRA
  if (ctx_) ca_context_destroy(ctx_);
#endif
}

std::optional<std::string> HostSounds::eventFor(const std::string& name) {
  if (name == "Pop") return "message";
  if (name == "Tink") return "audio-volume-change";
  if (name == "Funk") return "complete";
  if (name == "Basso") return "dialog-warning";
  return std::nullopt;
}

bool HostSounds::open() {
#ifdef VEMBLE_HAVE_CANBERRA
  // One attempt only: a failure is remembered, and later calls answer false without trying again.
  if (tried_) return ctx_ != nullptr;
  tried_ = true;
  if (ca_context_create(&ctx_) != CA_SUCCESS) {
    ctx_ = nullptr;
    return false;
  }
  ca_context_change_props(ctx_, CA_PROP_APPLICATION_NAME, "Vemble", CA_PROP_APPLICATION_ID,
                          "com.vemble.app", nullptr);
  if (ca_context_open(ctx_) != CA_SUCCESS) {
    // A context that cannot be opened is destroyed and nulled, so a non-null ctx_ means an open
    // one.
    ca_context_destroy(ctx_);
    ctx_ = nullptr;
  }
  return ctx_ != nullptr;
#else
  return false;
#endif
}

bool HostSounds::load(std::string name) {
  LockGuard lock(m_);
  auto event = eventFor(name);
  if (!event || !open()) return false;
#ifdef VEMBLE_HAVE_CANBERRA
  // Cached in the sound server, so the first play starts at once. A server that cannot cache
  // still plays from the theme.
  int r = ca_context_cache(ctx_, CA_PROP_EVENT_ID, event->c_str(), nullptr);
  if (r != CA_SUCCESS && r != CA_ERROR_NOTSUPPORTED) return false;
  loaded_.insert(name);
  return true;
#else
  return false;
#endif
}

void HostSounds::play(std::string name, double volume) {
  LockGuard lock(m_);
  if (!loaded_.contains(name) || !ctx_) return;
#ifdef VEMBLE_HAVE_CANBERRA
  uint32_t id = idFor(name);
  // Cancelled before the volume is looked at, so a replay at volume 0 still silences the earlier
  // one.
  ca_context_cancel(ctx_, id);
  // Written as a negation so that NaN is turned away too, along with zero and negative volumes,
  // which have no logarithm.
  if (!(volume > 0)) return;  // silence is nothing to play
  char db[32];
  // Linear volume to decibels: 0.5 gives "-6.02", 1.0 gives "0.00", and 2.0 is clipped to 1.0
  // first, so nothing is amplified.
  std::snprintf(db, sizeof db, "%.2f", 20.0 * std::log10(std::min(volume, 1.0)));
  ca_context_play(ctx_, id, CA_PROP_EVENT_ID, eventFor(name)->c_str(), CA_PROP_CANBERRA_VOLUME, db,
                  nullptr);
#else
  (void)volume;
#endif
}

void HostSounds::stop(std::string name) {
  LockGuard lock(m_);
  if (!loaded_.contains(name) || !ctx_) return;
#ifdef VEMBLE_HAVE_CANBERRA
  ca_context_cancel(ctx_, idFor(name));
#endif
}

void HostSounds::beep() {
  LockGuard lock(m_);
  if (!open()) return;
#ifdef VEMBLE_HAVE_CANBERRA
  ca_context_play(ctx_, idFor("bell"), CA_PROP_EVENT_ID, "bell", nullptr);
#endif
}

}  // namespace vemble::plat::host
