#include "workspaces/SessionRecords.h"
#include "base/Json.h"

namespace vemble {

void json::Coder<SavedWindow>::write(Writer& out, const SavedWindow& w) {
  ObjectWriter(out).set("id", w.id).set("print", w.print).set("process", w.process).done();
}

SavedWindow json::Coder<SavedWindow>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<WindowID>("id"), r.required<WindowPrint>("print"),
          r.optional<ProcessStamp>("process")};
}

void json::Coder<PendingWindow>::write(Writer& out, const PendingWindow& w) {
  ObjectWriter(out).set("workspace", w.workspace).set("print", w.print).set("id", w.id).done();
}

PendingWindow json::Coder<PendingWindow>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Uuid>("workspace"), r.required<WindowPrint>("print"),
          r.optional<WindowID>("id")};
}

void json::Coder<QuitRecord>::write(Writer& out, const QuitRecord& q) {
  ObjectWriter(out).set("quitAt", q.quitAt).set("windows", q.windows).done();
}

QuitRecord json::Coder<QuitRecord>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Date>("quitAt"), r.required<std::vector<PendingWindow>>("windows")};
}

void json::Coder<Session>::write(Writer& out, const Session& s) {
  ObjectWriter(out)
      .set("workspaces", s.workspaces)
      .set("activeID", s.activeID)
      .set("mainID", s.mainID)
      .set("lastActivated", s.lastActivated)
      .set("colorCounter", s.colorCounter)
      .set("bootTime", s.bootTime)
      .set("savedAt", s.savedAt)
      .set("windows", s.windows)
      .set("pending", s.pending)
      .set("pendingUntil", s.pendingUntil)
      .set("focusOrder", s.focusOrder)
      .set("loginSession", s.loginSession)
      .set("displayCurrent", s.displayCurrent)
      .done();
}

Session json::Coder<Session>::decode(const Json& j) {
  ObjectReader r(j);
  Session s;
  s.workspaces = r.required<std::vector<Workspace>>("workspaces");
  s.activeID = r.required<Uuid>("activeID");
  s.mainID = r.required<Uuid>("mainID");
  s.lastActivated = r.required<std::map<Uuid, double>>("lastActivated");
  s.colorCounter = r.required<int64_t>("colorCounter");
  s.bootTime = r.required<int64_t>("bootTime");
  s.savedAt = r.required<Date>("savedAt");
  s.windows = r.optional<std::vector<SavedWindow>>("windows");
  s.pending = r.optional<std::vector<PendingWindow>>("pending");
  s.pendingUntil = r.optional<Date>("pendingUntil");
  s.focusOrder = r.optional<std::vector<WindowID>>("focusOrder");
  s.loginSession = r.optional<std::string>("loginSession");
  s.displayCurrent = r.optional<std::map<std::string, Uuid>>("displayCurrent");
  return s;
}

}  // namespace vemble
