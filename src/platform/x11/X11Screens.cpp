// Displays: RandR monitors read into the shared snapshot, and the Screens family over it.

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include "platform/x11/X11Desktop.h"

namespace vemble::plat::x11 {

namespace {

// What two round trips tell of one monitor. Ordering works on the bare X11Core::Monitor, so the
// output name and the EDID are found again afterwards by comparing monitors.
struct MonitorRead {
  X11Core::Monitor monitor;
  std::string outputName;
  std::vector<uint8_t> edid;
};

// Collects an answer asked for earlier; a failed request gives an empty name. The name has no
// closing NUL, so its length is passed.
std::string atomName(xcb_connection_t* c, xcb_get_atom_name_cookie_t cookie) {
  auto* r = xcb_get_atom_name_reply(c, cookie, nullptr);
  if (!r) return {};
  std::string s(xcb_get_atom_name_name(r), xcb_get_atom_name_name_length(r));
  std::free(r);
  return s;
}

// The backing scale Qt gives the output, 1 without a graphical Qt application.
double scaleOf(const std::string& outputName) {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!gui) return 1;
  for (QScreen* s : QGuiApplication::screens())
    if (s->name().toStdString() == outputName) return s->devicePixelRatio();
  // No Qt screen of that name: the primary's scale stands in.
  QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->devicePixelRatio() : 1;
}

}  // namespace

// Sends its requests in batches before waiting for the answers, so the cost is two waits instead
// of several per window and monitor. The results are ordered, moved to window-server space,
// compared with the snapshot and stored there. With `announce` off a change is stored silently.
void X11Desktop::refreshScreens(bool announce) {
  xcb_connection_t* c = x_->c();
  // Monitors, the root's size, the work area and every client's struts in one round trip.
  auto monitorsCookie = xcb_randr_get_monitors(c, x_->root(), 0);
  auto rootGeometry = xcb_get_geometry(c, x_->root());
  RootAsk rootAsk(*x_, false);
  std::vector<xcb_window_t> clients;
  {
    // Held just to copy the ids, not while waiting for the server.
    std::lock_guard g(m_);
    for (const auto& cw : snap_->model.clients) clients.push_back(cw.id);
  }
  std::vector<WindowAsk> strutAsks;
  for (xcb_window_t w : clients) strutAsks.emplace_back(*x_, w, kStrut);
  x_->countRoundTrip();
  auto* monitors = xcb_randr_get_monitors_reply(c, monitorsCookie, nullptr);
  auto* geo = xcb_get_geometry_reply(c, rootGeometry, nullptr);
  RootFacts root = rootAsk.take();
  Size rootSize = geo ? Size{double(geo->width), double(geo->height)} : Size{};
  if (geo) x_->noteRootSize(geo->width, geo->height);
  std::free(geo);
  std::vector<X11Core::Strut> struts;
  for (WindowAsk& a : strutAsks) {
    WindowFacts f = a.take();
    // A client of the snapshot may be gone by now; its strut must not shrink the visible frames.
    if (auto s = X11Core::strutFrom(f.strut, rootSize); f.exists && s) struts.push_back(*s);
  }

  // Names, output names and EDIDs in a second round trip.
  std::vector<MonitorRead> reads;
  // These run parallel to reads: index i in all four belongs to one monitor.
  std::vector<xcb_get_atom_name_cookie_t> names;
  std::vector<xcb_randr_get_output_info_cookie_t> outputInfo;
  std::vector<xcb_randr_get_output_property_cookie_t> edids;
  if (monitors) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors); it.rem;
         xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t* m = it.data;
      MonitorRead r;
      r.monitor.primary = m->primary;
      r.monitor.bounds = {double(m->x), double(m->y), double(m->width), double(m->height)};
      const xcb_randr_output_t* outs = xcb_randr_monitor_info_outputs(m);
      r.monitor.outputs.assign(outs, outs + xcb_randr_monitor_info_outputs_length(m));
      names.push_back(xcb_get_atom_name(c, m->name));
      // A monitor without outputs asks about output 0; the server refuses that, and the output
      // name and EDID stay empty.
      xcb_randr_output_t first = r.monitor.outputs.empty() ? 0 : r.monitor.outputs.front();
      outputInfo.push_back(xcb_randr_get_output_info(c, first, XCB_CURRENT_TIME));
      // The length counts 32-bit units: 64 of them are 256 bytes, two EDID blocks.
      edids.push_back(
          xcb_randr_get_output_property(c, first, x_->atoms().edid, XCB_ATOM_ANY, 0, 64, 0, 0));
      reads.push_back(std::move(r));
    }
    std::free(monitors);
  }
  if (!reads.empty()) x_->countRoundTrip();
  for (size_t i = 0; i < reads.size(); ++i) {
    reads[i].monitor.name = atomName(c, names[i]);
    // An error handed back is ours to free; without one err stays null and free does nothing.
    xcb_generic_error_t* err = nullptr;
    auto* info = xcb_randr_get_output_info_reply(c, outputInfo[i], &err);
    std::free(err);
    if (info) {
      reads[i].outputName.assign(
          reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info)),
          xcb_randr_get_output_info_name_length(info));
      std::free(info);
    }
    err = nullptr;
    auto* edid = xcb_randr_get_output_property_reply(c, edids[i], &err);
    std::free(err);
    if (edid) {
      const uint8_t* data = xcb_randr_get_output_property_data(edid);
      reads[i].edid.assign(data, data + xcb_randr_get_output_property_data_length(edid));
      std::free(edid);
    }
  }
  if (reads.empty() && rootSize.w > 0) {
    // No monitor reported: the root is the one display.
    MonitorRead r;
    r.monitor = {"screen", true, {0, 0, rootSize.w, rootSize.h}, {}};
    reads.push_back(r);
  }

  std::vector<X11Core::Monitor> ordered;
  for (const MonitorRead& r : reads) ordered.push_back(r.monitor);
  ordered = X11Core::platformOrder(ordered);
  auto readOf = [&](const X11Core::Monitor& m) -> const MonitorRead& {
    for (const MonitorRead& r : reads)
      if (r.monitor == m) return r;
    return reads.front();
  };

  // The front monitor of the platform order serves as the main one. Its top left corner becomes
  // the origin: (1920, 0) when it stands right of a 1920 wide monitor at (0, 0).
  Point origin =
      ordered.empty() ? Point{} : Point{ordered.front().bounds.x, ordered.front().bounds.y};
  bool originMoved = !(origin == x_->origin());
  // Set after the comparison with the old origin and before the toWS calls below, which depend on
  // it.
  x_->setOrigin(origin);
  std::vector<DisplayInfo> displays;
  std::vector<ScreenInfo> screensOut;
  double primaryHeight = ordered.empty() ? 0 : ordered.front().bounds.h;
  for (const X11Core::Monitor& m : ordered) {
    const MonitorRead& r = readOf(m);
    // The first output's id is the display number; a monitor without outputs, such as the fallback
    // one, gets a number from its name.
    DisplayID id = m.outputs.empty() ? X11Core::displayNumberFromName(m.name) : m.outputs.front();
    std::string name = r.outputName.empty() ? m.name : r.outputName;
    Rect bounds = x_->toWS(m.bounds);
    // Struts and work area are in root coordinates, so the visible part is worked out there and
    // converted last.
    Rect visible = x_->toWS(X11Core::visibleFrame(m.bounds, rootSize, struts, root.workArea));
    // Both lists are filled in the same loop, so an index into displays also fits screens;
    // mainScreen relies on this.
    displays.push_back({id, bounds, X11Core::displayUuid(r.edid, name)});
    screensOut.push_back({id, toScreen(bounds, primaryHeight), toScreen(visible, primaryHeight),
                          scaleOf(name), true});
  }
  bool changed;
  {
    std::lock_guard g(m_);
    auto sameDisplays = [](const std::vector<DisplayInfo>& a, const std::vector<DisplayInfo>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
        return p.id == q.id && p.bounds == q.bounds && p.uuid == q.uuid;
      });
    };
    auto sameScreens = [](const std::vector<ScreenInfo>& a, const std::vector<ScreenInfo>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& p, const auto& q) {
        return p.number == q.number && p.frame == q.frame && p.visibleFrame == q.visibleFrame &&
               p.backingScale == q.backingScale;
      });
    };
    // Has to run before the moves below empty the new lists, and under the same lock as the edit.
    // A change of the desktops alone is stored but does not count here.
    changed = !sameDisplays(displays, snap_->displays) || !sameScreens(screensOut, snap_->screens);
    Snapshot& s = editSnapshot();
    s.displays = std::move(displays);
    s.screens = std::move(screensOut);
    s.desktops = root.desktops;
  }
  // Frames are relative to the primary monitor: a new primary moves every window.
  if (originMoved) modelDirty_ = true;
  // Announced after the lock is released, with the new lists already in place.
  if (announce && changed) events.announce(WsEvent::ScreenParametersChanged, std::nullopt);
}

// ---- The family ----

std::optional<std::vector<DisplayInfo>> X11Screens::activeDisplays(size_t max) {
  // The snapshot is held while it is copied: the main thread may replace it meanwhile, and the
  // covers' render queue asks too.
  const std::shared_ptr<const X11Desktop::Snapshot> s = d_.snapshot();
  const std::vector<DisplayInfo>& displays = s->displays;
  return std::vector<DisplayInfo>(displays.begin(),
                                  displays.begin() + ptrdiff_t(std::min(max, displays.size())));
}

DisplayID X11Screens::mainDisplay() {
  auto s = d_.snapshot();
  return s->displays.empty() ? 0 : s->displays.front().id;
}

std::vector<ScreenInfo> X11Screens::screens() {
  // The temporary snapshot pointer lives until the list is copied.
  return d_.snapshot()->screens;
}

std::optional<size_t> X11Screens::mainScreen() {
  // The screen holding the program's own key window.
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!gui) return std::nullopt;
  QWindow* key = QGuiApplication::focusWindow();
  if (!key) return std::nullopt;
  QRect g = key->geometry();
  // The centre decides for a window across two screens: at x = 1800 and 400 wide it is 2000, on
  // the right one of two screens 1920 wide.
  Point center =
      d_.x()
          .toWS(Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())})
          .offsetBy(g.width() / 2.0, g.height() / 2.0)
          .origin();
  auto s = d_.snapshot();
  for (size_t i = 0; i < s->displays.size(); ++i)
    if (s->displays[i].bounds.contains(center)) return i;
  return std::nullopt;
}

ScreenPoint X11Screens::mouseLocation() {
  XConnection& x = d_.x();
  auto* p = xcb_query_pointer_reply(x.c(), xcb_query_pointer(x.c(), x.root()), nullptr);
  x.countRoundTrip();
  if (!p) return {};
  Point ws = x.toWS(Rect{double(p->root_x), double(p->root_y), 0, 0}).origin();
  std::free(p);
  auto s = d_.snapshot();
  // Must be the height refreshScreens used for the frames, the front screen's, or pointer and
  // frames would not line up.
  double h = s->screens.empty() ? 0 : s->screens.front().frame.height();
  return toScreen(ws, h);
}

}  // namespace vemble::plat::x11
