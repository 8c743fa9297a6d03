/*
 * Answers three front-process calls from the simulated application and window tables and journals
 * each outcome. psnForPid() puts the pid in the low half of a Psn, and setFront() and postRecord()
 * read it back from there. A call whose switch is off answers kProcNotFound, as for an unknown
 * process.
 */
#include "platform/sim/SimFrontProcess.h"

#include <cstdio>
#include <string>

#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

// Accepts a record only if each byte has its expected value, zero unless listed below. Exempt are
// byte 0x08, which may be 1 or 2 and is returned through `seq`, and the four window id bytes.
// `seq` may be null and is left alone on failure.
std::optional<WindowID> parseFocusRecord(const std::array<uint8_t, 248>& r, uint8_t* seq) {
  for (size_t i = 0; i < r.size(); ++i) {
    uint8_t want = 0;
    if (i == 0x04) {
      want = 0xF8;
    } else if (i == 0x08) {
      if (r[i] != 1 && r[i] != 2) return std::nullopt;
      continue;
    } else if (i >= 0x20 && i <= 0x2F) {
      want = 0xFF;
    } else if (i == 0x3A) {
      want = 0x10;
    } else if (i >= 0x3C && i <= 0x3F) {
      continue;
    }
    if (r[i] != want) return std::nullopt;
  }
  if (seq) *seq = r[0x08];
  // Lowest byte first: 0x2A, 0x01, 0, 0 gives 0x012A, or 298. The casts make the shifts happen in
  // WindowID rather than int.
  return static_cast<WindowID>(r[0x3C]) | static_cast<WindowID>(r[0x3D]) << 8 |
         static_cast<WindowID>(r[0x3E]) << 16 | static_cast<WindowID>(r[0x3F]) << 24;
}

int32_t SimFrontProcess::psnForPid(Pid pid, Psn* out) {
  ctx_.check();
  int32_t result = hasPsn_ && apps_.find(pid) ? 0 : kProcNotFound;
  // `out` is written only on success and may be null.
  if (result == 0 && out) *out = Psn{0, static_cast<uint32_t>(pid)};
  ctx_.record("front", "psn", pidText(pid) + " result=" + std::to_string(result));
  return result;
}

int32_t SimFrontProcess::setFront(const Psn& psn, WindowID window, uint32_t options) {
  ctx_.check();
  Pid pid = static_cast<Pid>(psn.low);
  std::string what = pidText(pid) + " " + winText(window) + " opts=" + hex(options);
  auto done = [&](int32_t r) {
    ctx_.record("front", "setFront", what + " result=" + std::to_string(r));
    return r;
  };
  const SimApp* a = hasSetFront_ && psn.high == 0 ? apps_.find(pid) : nullptr;
  if (!a) return done(kProcNotFound);
  // Two combinations are accepted: 0x400 without a window, and 0x200 with a window the process
  // owns. Others, such as 0x400 with a window, end in kParamErr.
  if (options == 0x400 && window == 0) {
    // Journaled before makeFrontmost(), so this line precedes anything that call records.
    done(0);
    WindowID key = a->main ? a->main : windows_.focusCandidate(pid);
    apps_.makeFrontmost(pid, AppTable::Bring::Nothing, key, false);
    return 0;
  }
  if (options == 0x200 && window != 0) {
    const SimWindow* w = windows_.find(window);
    if (!w || w->owner != pid) return done(kParamErr);
    done(0);
    apps_.makeFrontmost(pid, AppTable::Bring::Nothing, window, false);
    return 0;
  }
  return done(kParamErr);
}

int32_t SimFrontProcess::postRecord(const Psn& psn, const std::array<uint8_t, 248>& record) {
  ctx_.check();
  Pid pid = static_cast<Pid>(psn.low);
  uint8_t seq = 0;
  std::optional<WindowID> window = parseFocusRecord(record, &seq);
  std::string what = pidText(pid);
  if (!hasPost_ || !apps_.find(pid)) {
    ctx_.record("front", "postRecord", what + " result=" + std::to_string(kProcNotFound));
    return kProcNotFound;
  }
  if (!window) {
    ctx_.record("front", "postRecord", what + " invalid");
    return kParamErr;
  }
  // A valid record is only journaled; no table changes here.
  ctx_.record("front", "postRecord", what + " " + winText(*window) + " seq=" + std::to_string(seq));
  return 0;
}

}  // namespace vemble::plat::sim
