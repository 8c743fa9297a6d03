#include "workspaces/SessionRecords.h"

namespace vemble {

namespace {

// Workspace → media-clock seconds, as [uuid, seconds, uuid, seconds, …] with canonical UUIDs.
struct Activations {
  std::map<Uuid, double> map;
};

}  // namespace

template <>
struct json::Coder<Activations> {
  static Json encode(const Activations& m) {
    Json out = Json::array();
    for (const auto& [id, seconds] : m.map) {
      out.push_back(Coder<CanonicalUuid>::encode({id}));
      out.push_back(Coder<double>::encode(seconds));
    }
    return out;
  }
  static Activations decode(const Json& j) {
    const Json::array_t& a = detail::array(j);
    detail::requireEvenLength(a);
    Activations out;
    for (size_t i = 0; i < a.size(); i += 2)
      out.map.insert_or_assign(detail::decodeWithin<CanonicalUuid>(a[i], i).value,
                               detail::decodeWithin<double>(a[i + 1], i + 1));
    return out;
  }
};

namespace {

// Display identifier → workspace, with canonical UUIDs.
struct DisplayMap {
  std::map<std::string, CanonicalUuid> map;
};

}  // namespace

template <>
struct json::Coder<DisplayMap> {
  static Json encode(const DisplayMap& m) { return Coder<decltype(m.map)>::encode(m.map); }
  static DisplayMap decode(const Json& j) { return {Coder<decltype(DisplayMap::map)>::decode(j)}; }
};

json::Json json::Coder<SavedWindow>::encode(const SavedWindow& w) {
  return ObjectWriter().set("id", w.id).set("print", w.print).done();
}

SavedWindow json::Coder<SavedWindow>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<WindowID>("id"), r.required<WindowPrint>("print")};
}

json::Json json::Coder<PendingWindow>::encode(const PendingWindow& w) {
  return ObjectWriter()
      .set("workspace", CanonicalUuid{w.workspace})
      .set("print", w.print)
      .set("id", w.id)
      .done();
}

PendingWindow json::Coder<PendingWindow>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<CanonicalUuid>("workspace").value, r.required<WindowPrint>("print"),
          r.optional<WindowID>("id")};
}

json::Json json::Coder<QuitRecord>::encode(const QuitRecord& q) {
  return ObjectWriter().set("quitAt", q.quitAt).set("windows", q.windows).done();
}

QuitRecord json::Coder<QuitRecord>::decode(const Json& j) {
  ObjectReader r(j);
  return {r.required<Date>("quitAt"), r.required<std::vector<PendingWindow>>("windows")};
}

json::Json json::Coder<Session>::encode(const Session& s) {
  std::optional<DisplayMap> displays;
  if (s.displayCurrent) {
    displays.emplace();
    for (const auto& [display, id] : *s.displayCurrent) displays->map[display] = {id};
  }
  return ObjectWriter()
      .set("workspaces", s.workspaces)
      .set("activeID", CanonicalUuid{s.activeID})
      .set("mainID", CanonicalUuid{s.mainID})
      .set("lastActivated", Activations{s.lastActivated})
      .set("colorCounter", s.colorCounter)
      .set("bootTime", s.bootTime)
      .set("savedAt", s.savedAt)
      .set("windows", s.windows)
      .set("pending", s.pending)
      .set("pendingUntil", s.pendingUntil)
      .set("focusOrder", s.focusOrder)
      .set("loginSession", s.loginSession)
      .set("displayCurrent", displays)
      .done();
}

Session json::Coder<Session>::decode(const Json& j) {
  ObjectReader r(j);
  Session s;
  s.workspaces = r.required<std::vector<Workspace>>("workspaces");
  s.activeID = r.required<CanonicalUuid>("activeID").value;
  s.mainID = r.required<CanonicalUuid>("mainID").value;
  s.lastActivated = r.required<Activations>("lastActivated").map;
  s.colorCounter = r.required<int64_t>("colorCounter");
  s.bootTime = r.required<int64_t>("bootTime");
  s.savedAt = r.required<Date>("savedAt");
  s.windows = r.optional<std::vector<SavedWindow>>("windows");
  s.pending = r.optional<std::vector<PendingWindow>>("pending");
  s.pendingUntil = r.optional<Date>("pendingUntil");
  s.focusOrder = r.optional<std::vector<WindowID>>("focusOrder");
  s.loginSession = r.optional<std::string>("loginSession");
  if (auto displays = r.optional<DisplayMap>("displayCurrent")) {
    s.displayCurrent.emplace();
    for (const auto& [display, id] : displays->map) (*s.displayCurrent)[display] = id.value;
  }
  return s;
}

}  // namespace vemble
