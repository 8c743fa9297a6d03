/*
 * Opens the connection to the X server and turns window and root properties into plain facts.
 * Reading has two halves: the constructors of WindowAsk and RootAsk send requests and keep the
 * cookies, and take collects the replies in a later step, which lets readWindows send for many
 * windows before it waits once. Each cookie has to be collected, so the destructors call take when
 * nobody else did. A failed reply marks a window as gone, while a property that is merely unset
 * leaves a default. Threads share the origin under a mutex and the root size through an atomic;
 * the atoms and their names are filled in open, before the connection is handed out.
 */
#include "platform/x11/XConnection.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vemble::plat::x11 {

namespace {

// Waits for one reply and gives XCB_ATOM_NONE on failure. XCB allocates replies with malloc, so
// the caller frees them, here and throughout.
xcb_atom_t internNow(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!r) return XCB_ATOM_NONE;
  xcb_atom_t a = r->atom;
  std::free(r);
  return a;
}

}  // namespace

// ---- The connection ----

std::unique_ptr<XConnection> XConnection::open(const std::string& display, std::string* error) {
  // The constructor is private, which rules out make_unique. Holding the object from the start
  // lets each early return below release what was acquired so far through the destructor.
  std::unique_ptr<XConnection> x(new XConnection());
  int screen = 0;
  x->c_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
  // xcb_connect returns an object even when connecting fails, so the error check is the real test.
  // Such an object still has to be disconnected, which the destructor does.
  if (!x->c_ || xcb_connection_has_error(x->c_)) {
    if (error) *error = "cannot connect to the X server";
    return nullptr;
  }
  const char* env = std::getenv("DISPLAY");
  x->display_ = display.empty() ? (env ? env : "") : display;
  x->screenNumber_ = screen;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->c_));
  // Steps to the screen the display name chose. Asking for screen 1 on a server with one screen
  // leaves rem at 0 after one step, which the next check reports.
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    if (error) *error = "the X server has no such screen";
    return nullptr;
  }
  x->root_ = it.data->root;
  x->noteRootSize(it.data->width_in_pixels, it.data->height_in_pixels);

  xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(x->c_, &x->ewmh_);
  if (!xcb_ewmh_init_atoms_replies(&x->ewmh_, ewmhCookies, nullptr)) {
    if (error) *error = "cannot intern the EWMH atoms";
    return nullptr;
  }
  // Set only after success, so the destructor wipes ewmh_ only when it was filled.
  x->ewmhReady_ = true;
  const std::pair<xcb_atom_t*, const char*> own[] = {
      {&x->atoms_.wmState, "WM_STATE"},
      {&x->atoms_.wmChangeState, "WM_CHANGE_STATE"},
      {&x->atoms_.gtkApplicationId, "_GTK_APPLICATION_ID"},
      {&x->atoms_.opacity, "_NET_WM_WINDOW_OPACITY"},
      {&x->atoms_.edid, "EDID"},
      {&x->atoms_.declaredLevel, "_VEMBLE_WINDOW_LEVEL"},
      {&x->atoms_.wake, "_VEMBLE_WAKE"},
      {&x->atoms_.appHidden, "_VEMBLE_HIDDEN_WITH_APP"},
  };
  std::vector<xcb_intern_atom_cookie_t> cookies;
  // All requests go out before the first reply is awaited, so the eight atoms cost one wait
  // instead of eight. The 0 makes the server create an atom that does not exist yet.
  for (const auto& [slot, name] : own)
    cookies.push_back(xcb_intern_atom(x->c_, 0, static_cast<uint16_t>(std::strlen(name)), name));
  for (size_t i = 0; i < cookies.size(); ++i) *own[i].first = internNow(x->c_, cookies[i]);
  // These three are predefined by the X protocol and need no request.
  x->atoms_.wmClass = XCB_ATOM_WM_CLASS;
  x->atoms_.wmName = XCB_ATOM_WM_NAME;
  x->atoms_.wmTransientFor = XCB_ATOM_WM_TRANSIENT_FOR;

  const xcb_ewmh_connection_t& e = x->ewmh_;
  const std::pair<xcb_atom_t, const char*> named[] = {
      {e._NET_WM_WINDOW_TYPE_DESKTOP, "_NET_WM_WINDOW_TYPE_DESKTOP"},
      {e._NET_WM_WINDOW_TYPE_DOCK, "_NET_WM_WINDOW_TYPE_DOCK"},
      {e._NET_WM_WINDOW_TYPE_TOOLBAR, "_NET_WM_WINDOW_TYPE_TOOLBAR"},
      {e._NET_WM_WINDOW_TYPE_MENU, "_NET_WM_WINDOW_TYPE_MENU"},
      {e._NET_WM_WINDOW_TYPE_UTILITY, "_NET_WM_WINDOW_TYPE_UTILITY"},
      {e._NET_WM_WINDOW_TYPE_SPLASH, "_NET_WM_WINDOW_TYPE_SPLASH"},
      {e._NET_WM_WINDOW_TYPE_DIALOG, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"},
      {e._NET_WM_WINDOW_TYPE_POPUP_MENU, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
      {e._NET_WM_WINDOW_TYPE_TOOLTIP, "_NET_WM_WINDOW_TYPE_TOOLTIP"},
      {e._NET_WM_WINDOW_TYPE_NOTIFICATION, "_NET_WM_WINDOW_TYPE_NOTIFICATION"},
      {e._NET_WM_WINDOW_TYPE_COMBO, "_NET_WM_WINDOW_TYPE_COMBO"},
      {e._NET_WM_WINDOW_TYPE_DND, "_NET_WM_WINDOW_TYPE_DND"},
      {e._NET_WM_WINDOW_TYPE_NORMAL, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {e._NET_WM_STATE_MODAL, "_NET_WM_STATE_MODAL"},
      {e._NET_WM_STATE_STICKY, "_NET_WM_STATE_STICKY"},
      {e._NET_WM_STATE_MAXIMIZED_VERT, "_NET_WM_STATE_MAXIMIZED_VERT"},
      {e._NET_WM_STATE_MAXIMIZED_HORZ, "_NET_WM_STATE_MAXIMIZED_HORZ"},
      {e._NET_WM_STATE_SHADED, "_NET_WM_STATE_SHADED"},
      {e._NET_WM_STATE_SKIP_TASKBAR, "_NET_WM_STATE_SKIP_TASKBAR"},
      {e._NET_WM_STATE_SKIP_PAGER, "_NET_WM_STATE_SKIP_PAGER"},
      {e._NET_WM_STATE_HIDDEN, "_NET_WM_STATE_HIDDEN"},
      {e._NET_WM_STATE_FULLSCREEN, "_NET_WM_STATE_FULLSCREEN"},
      {e._NET_WM_STATE_ABOVE, "_NET_WM_STATE_ABOVE"},
      {e._NET_WM_STATE_BELOW, "_NET_WM_STATE_BELOW"},
      {e._NET_WM_STATE_DEMANDS_ATTENTION, "_NET_WM_STATE_DEMANDS_ATTENTION"},
      {e._NET_WM_ACTION_CLOSE, "_NET_WM_ACTION_CLOSE"},
      {e._NET_WM_ACTION_MINIMIZE, "_NET_WM_ACTION_MINIMIZE"},
      {e._NET_WM_ACTION_MOVE, "_NET_WM_ACTION_MOVE"},
      {e._NET_WM_ACTION_RESIZE, "_NET_WM_ACTION_RESIZE"},
  };
  // nameOf reads this map without a lock, which works because it is not changed after open.
  for (const auto& [atom, name] : named) x->names_[atom] = name;

  // This reply belongs to XCB's own cache and must not be freed, unlike the version replies below.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x->c_, &xcb_randr_id);
  if (randr && randr->present) {
    auto version =
        xcb_randr_query_version_reply(x->c_, xcb_randr_query_version(x->c_, 1, 5), nullptr);
    // Monitors need RandR 1.5.
    if (version && (version->major_version > 1 || version->minor_version >= 5))
      x->randrEventBase_ = randr->first_event;
    std::free(version);
  }
  const xcb_query_extension_reply_t* res = xcb_get_extension_data(x->c_, &xcb_res_id);
  if (res && res->present) {
    auto version = xcb_res_query_version_reply(x->c_, xcb_res_query_version(x->c_, 1, 2), nullptr);
    // The query for a client's pid came with X-Resource 1.2. With 1.1 this stays false and
    // WindowAsk relies on _NET_WM_PID alone.
    x->hasRes_ = version && (version->server_major > 1 || version->server_minor >= 2);
    std::free(version);
  }
  return x;
}

XConnection::~XConnection() {
  // Either member may still be unset here when open gave up early.
  if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
  if (c_) xcb_disconnect(c_);
}

Size XConnection::rootSize() const {
  const uint32_t packed = rootSize_.load(std::memory_order_relaxed);
  return {double(packed >> 16), double(packed & 0xffff)};
}

void XConnection::noteRootSize(uint16_t width, uint16_t height) {
  // Width and height share one atomic word, so a reader cannot pair the width of one size with the
  // height of another. 1920 by 1080 is stored as 1920 * 65536 + 1080 = 125830200. The cast comes
  // before the shift because a plain uint16_t would be promoted to a signed int.
  rootSize_.store(uint32_t(width) << 16 | height, std::memory_order_relaxed);
}

// The view points into names_, so it is good for as long as the connection lives. An unknown atom
// gives an empty view.
std::string_view XConnection::nameOf(xcb_atom_t atom) const {
  auto it = names_.find(atom);
  return it == names_.end() ? std::string_view() : std::string_view(it->second);
}

// Atoms without a known name are dropped, so the result can be shorter than the input; the order
// is kept.
std::vector<std::string> XConnection::namesOf(std::span<const xcb_atom_t> atoms) const {
  std::vector<std::string> out;
  for (xcb_atom_t a : atoms)
    if (auto n = nameOf(a); !n.empty()) out.emplace_back(n);
  return out;
}

Point XConnection::origin() const {
  std::lock_guard g(m_);
  return origin_;
}

void XConnection::setOrigin(Point p) {
  std::lock_guard g(m_);
  origin_ = p;
}

// Only the position moves. With the origin at (1920, 0), a window at (2000, 100) on the root is at
// (80, 100) here.
Rect XConnection::toWS(Rect r) const {
  Point o = origin();
  return {r.x - o.x, r.y - o.y, r.w, r.h};
}

Point XConnection::toRoot(Point p) const {
  Point o = origin();
  return {p.x + o.x, p.y + o.y};
}

// ---- Properties ----

std::vector<uint32_t> Prop::cardinals() const {
  std::vector<uint32_t> out;
  // A property of another format yields nothing, so callers treat it like an unset one.
  if (format != 32 || bytes.size() < 4) return out;
  // The division drops an incomplete tail: 10 bytes give two values.
  out.resize(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

std::string Prop::text() const {
  std::string s(bytes.begin(), bytes.end());
  if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  return s;
}

// Empty parts are kept, since position carries meaning in WM_CLASS: a NUL followed by "XTerm" and
// a NUL gives "" and "XTerm", leaving the class second.
std::vector<std::string> Prop::strings() const {
  std::vector<std::string> out;
  std::string cur;
  for (uint8_t b : bytes) {
    if (b == 0) {
      out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is cleared before reuse.
      cur.clear();
    } else {
      cur += static_cast<char>(b);
    }
  }
  // The last part may come without its closing NUL.
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// `longs` counts 32-bit units, so the default of 1024 reads at most 4096 bytes and a longer value
// is cut. Any type is accepted, and the property is not deleted by the read.
xcb_get_property_cookie_t askProp(XConnection& x, xcb_window_t w, xcb_atom_t prop, uint32_t longs) {
  return xcb_get_property(x.c(), 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
}

std::optional<Prop> takeProp(XConnection& x, xcb_get_property_cookie_t cookie) {
  xcb_generic_error_t* err = nullptr;
  xcb_get_property_reply_t* r = xcb_get_property_reply(x.c(), cookie, &err);
  std::free(err);
  if (!r) return std::nullopt;
  Prop p;
  // The server answers for an unset property with type None. That is a valid reply, so it gives a
  // Prop with present false, not the nullopt of a failed request.
  p.present = r->type != XCB_ATOM_NONE;
  p.type = r->type;
  p.format = r->format;
  int len = xcb_get_property_value_length(r);
  auto* v = static_cast<const uint8_t*>(xcb_get_property_value(r));
  if (len > 0) p.bytes.assign(v, v + len);
  std::free(r);
  return p;
}

// ---- One window ----

WindowAsk::WindowAsk(XConnection& x, xcb_window_t w, unsigned fields)
    : x_(&x), w_(w), fields_(fields) {
  // Sends only and waits for nothing. Each request made here needs its counterpart in take under
  // the same field bit, or its reply stays uncollected.
  auto& e = x.ewmh();
  const Atoms& a = x.atoms();
  if (fields & kTitle) {
    netTitle_ = askProp(x, w, e._NET_WM_NAME);
    title_ = askProp(x, w, a.wmName);
  }
  if (fields & kClass) {
    cls_ = askProp(x, w, a.wmClass);
    gtk_ = askProp(x, w, a.gtkApplicationId);
  }
  if (fields & kPid) {
    pid_ = askProp(x, w, e._NET_WM_PID, 1);
    if (x.hasRes()) {
      xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      res_ = xcb_res_query_client_ids(x.c(), 1, &spec);
      askedRes_ = true;
    }
  }
  if (fields & kType) {
    type_ = askProp(x, w, e._NET_WM_WINDOW_TYPE);
    transient_ = askProp(x, w, a.wmTransientFor, 1);
  }
  if (fields & kState) {
    state_ = askProp(x, w, e._NET_WM_STATE);
    wmState_ = askProp(x, w, a.wmState, 2);
    appHidden_ = askProp(x, w, a.appHidden, 1);
  }
  if (fields & kDesktop) desktop_ = askProp(x, w, e._NET_WM_DESKTOP, 1);
  if (fields & kFrame) {
    geometry_ = xcb_get_geometry(x.c(), w);
    // Geometry gives a position relative to the parent, which for a framed window is inside the
    // frame. Translating the window's own (0, 0) gives its place on the root.
    translate_ = xcb_translate_coordinates(x.c(), w, x.root(), 0, 0);
    extents_ = askProp(x, w, e._NET_FRAME_EXTENTS, 4);
  }
  if (fields & kAttributes) attributes_ = xcb_get_window_attributes(x.c(), w);
  if (fields & kOpacity) opacity_ = askProp(x, w, a.opacity, 1);
  if (fields & kStrut) {
    strutPartial_ = askProp(x, w, e._NET_WM_STRUT_PARTIAL, 12);
    strut_ = askProp(x, w, e._NET_WM_STRUT, 4);
  }
  if (fields & kActions) actions_ = askProp(x, w, e._NET_WM_ALLOWED_ACTIONS);
  if (fields & kLevel) level_ = askProp(x, w, a.declaredLevel, 1);
}

// Cookies are plain numbers and can be copied, but just one object may collect them. Zeroing the
// source's fields_ keeps its destructor from taking the same replies.
WindowAsk::WindowAsk(WindowAsk&& o) noexcept
    : x_(o.x_),
      w_(o.w_),
      fields_(std::exchange(o.fields_, 0)),
      taken_(o.taken_),
      title_(o.title_),
      netTitle_(o.netTitle_),
      cls_(o.cls_),
      gtk_(o.gtk_),
      pid_(o.pid_),
      type_(o.type_),
      transient_(o.transient_),
      state_(o.state_),
      wmState_(o.wmState_),
      appHidden_(o.appHidden_),
      desktop_(o.desktop_),
      extents_(o.extents_),
      opacity_(o.opacity_),
      strut_(o.strut_),
      strutPartial_(o.strutPartial_),
      actions_(o.actions_),
      level_(o.level_),
      geometry_(o.geometry_),
      translate_(o.translate_),
      attributes_(o.attributes_),
      res_(o.res_),
      askedRes_(std::exchange(o.askedRes_, false)) {}

WindowAsk::~WindowAsk() {
  // Replies never collected would stay queued in the connection.
  if (!taken_ && fields_) take();
}

WindowFacts WindowAsk::take() {
  taken_ = true;
  WindowFacts f;
  f.id = w_;
  XConnection& x = *x_;
  // A failed reply marks the window as gone but still returns an empty Prop, so the code below
  // carries on and collects the remaining replies.
  auto prop = [&](xcb_get_property_cookie_t c) {
    auto p = takeProp(x, c);
    if (!p) f.exists = false;
    return p.value_or(Prop{});
  };
  if (fields_ & kTitle) {
    // Both titles are collected even when the first suffices, as every cookie must be.
    // _NET_WM_NAME wins whenever it is set, even to an empty text.
    Prop net = prop(netTitle_), plain = prop(title_);
    f.title = net.present ? net.text() : plain.text();
  }
  if (fields_ & kClass) {
    auto parts = prop(cls_).strings();
    // WM_CLASS holds the instance first and the class second.
    if (!parts.empty()) f.wmInstance = parts[0];
    if (parts.size() > 1) f.wmClass = parts[1];
    f.gtkApplicationId = prop(gtk_).text();
  }
  if (fields_ & kPid) {
    auto c = prop(pid_).cardinals();
    if (!c.empty()) f.pid = static_cast<Pid>(c[0]);
    if (askedRes_) {
      askedRes_ = false;
      xcb_generic_error_t* err = nullptr;
      auto* r = xcb_res_query_client_ids_reply(x.c(), res_, &err);
      std::free(err);
      // A failure here does not mark the window as gone; the pid from the property simply stays.
      if (r) {
        // The server knows the pid of a local client for certain; the property is the client's
        // own claim.
        for (auto it = xcb_res_query_client_ids_ids_iterator(r); it.rem;
             xcb_res_client_id_value_next(&it)) {
          // An entry may lack the pid or carry no value, so both are checked before the value is
          // read.
          if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
              xcb_res_client_id_value_value_length(it.data) >= 1)
            f.pid = static_cast<Pid>(*xcb_res_client_id_value_value(it.data));
        }
        std::free(r);
      }
    }
  }
  if (fields_ & kType) {
    Prop t = prop(type_);
    auto atoms = t.cardinals();
    f.types = x.namesOf(atoms);
    Prop tr = prop(transient_);
    auto c = tr.cardinals();
    f.transient = !c.empty() && c[0] != XCB_WINDOW_NONE;
  }
  if (fields_ & kState) {
    f.states = x.namesOf(prop(state_).cardinals());
    auto ws = prop(wmState_).cardinals();
    f.iconic = !ws.empty() && ws[0] == XCB_ICCCM_WM_STATE_ICONIC;
    auto mark = prop(appHidden_).cardinals();
    f.hiddenWithApp = !mark.empty() && mark[0] != 0;
  }
  if (fields_ & kDesktop) {
    auto c = prop(desktop_).cardinals();
    if (!c.empty()) f.desktop = c[0];
  }
  if (fields_ & kFrame) {
    xcb_generic_error_t* err = nullptr;
    auto* g = xcb_get_geometry_reply(x.c(), geometry_, &err);
    std::free(err);
    err = nullptr;
    // Both replies are collected before either is tested, so a failure of the first does not leave
    // the second queued.
    auto* t = xcb_translate_coordinates_reply(x.c(), translate_, &err);
    std::free(err);
    if (g && t) {
      f.client = {double(t->dst_x), double(t->dst_y), double(g->width), double(g->height)};
    } else {
      f.exists = false;
    }
    std::free(g);
    std::free(t);
    auto e = prop(extents_).cardinals();
    // EWMH orders the four values left, right, top, bottom. Any other count leaves the default
    // extents.
    if (e.size() == 4) f.extents = {double(e[0]), double(e[1]), double(e[2]), double(e[3])};
  }
  if (fields_ & kAttributes) {
    xcb_generic_error_t* err = nullptr;
    auto* a = xcb_get_window_attributes_reply(x.c(), attributes_, &err);
    std::free(err);
    if (a) {
      // Viewable means that the window and all its ancestors are mapped, so a mapped client inside
      // an unmapped frame does not count.
      f.viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
      f.overrideRedirect = a->override_redirect;
      std::free(a);
    } else {
      f.exists = false;
    }
  }
  if (fields_ & kOpacity) {
    auto c = prop(opacity_).cardinals();
    // The property spans the whole 32-bit range: 0xffffffff gives 1.0 and 0x80000000 about 0.5.
    if (!c.empty()) f.opacity = double(c[0]) / 4294967295.0;
  }
  if (fields_ & kStrut) {
    auto partial = prop(strutPartial_).cardinals();
    auto whole = prop(strut_).cardinals();
    // The partial form is used only when all twelve values are there; otherwise the plain strut is
    // taken, which may be empty.
    f.strut = partial.size() >= 12 ? partial : whole;
  }
  if (fields_ & kActions) f.actions = x.namesOf(prop(actions_).cardinals());
  if (fields_ & kLevel) {
    auto c = prop(level_).cardinals();
    // The property is unsigned on the wire. Going through int32_t keeps negative levels:
    // 0xffffffff becomes -1, not 4294967295.
    if (!c.empty()) f.declaredLevel = static_cast<int32_t>(c[0]);
  }
  // Nothing is left to collect, so a second take would touch no cookie and return only the id with
  // defaults.
  fields_ = 0;
  return f;
}

std::vector<WindowFacts> readWindows(XConnection& x, std::span<const xcb_window_t> ids,
                                     unsigned fields) {
  std::vector<WindowFacts> out;
  if (ids.empty()) return out;
  std::vector<WindowAsk> asks;
  asks.reserve(ids.size());
  // This loop must finish before the first take; sending and taking in one loop would wait for the
  // server once per window. The results follow the order of `ids`, with gone windows kept and
  // marked.
  for (xcb_window_t w : ids) asks.emplace_back(x, w, fields);
  x.countRoundTrip();
  for (WindowAsk& a : asks) out.push_back(a.take());
  return out;
}

// ---- The root ----

RootAsk::RootAsk(XConnection& x, bool children) : x_(x), children_(children) {
  auto& e = x.ewmh();
  stacking_ = askProp(x, x.root(), e._NET_CLIENT_LIST_STACKING, 65536);
  active_ = askProp(x, x.root(), e._NET_ACTIVE_WINDOW, 1);
  current_ = askProp(x, x.root(), e._NET_CURRENT_DESKTOP, 1);
  count_ = askProp(x, x.root(), e._NET_NUMBER_OF_DESKTOPS, 1);
  // Four values per desktop, so this limit covers 1024 desktops.
  workArea_ = askProp(x, x.root(), e._NET_WORKAREA, 4096);
  if (children_) tree_ = xcb_query_tree(x.c(), x.root());
}

RootAsk::~RootAsk() {
  if (!taken_) take();
}

// Call it once: the cookies are collected without checking taken_, which exists for the
// destructor.
RootFacts RootAsk::take() {
  taken_ = true;
  RootFacts f;
  auto stacking = takeProp(x_, stacking_);
  auto active = takeProp(x_, active_);
  auto current = takeProp(x_, current_);
  auto count = takeProp(x_, count_);
  auto workArea = takeProp(x_, workArea_);
  // Only the stacking reply decides this. An unset property still counts as ok with an empty list,
  // and the other reads fall back to their defaults.
  f.ok = stacking.has_value();
  if (stacking)
    for (WindowID w : X11Core::eachOnce(stacking->cardinals())) f.stacking.push_back(w);
  if (active)
    if (auto c = active->cardinals(); !c.empty()) f.active = c[0];
  if (current)
    if (auto c = current->cardinals(); !c.empty()) f.currentDesktop = c[0];
  // A count of zero is raised to one, so there is always at least one desktop.
  if (count)
    if (auto c = count->cardinals(); !c.empty()) f.desktops = std::max<uint32_t>(1, c[0]);
  if (workArea) {
    auto c = workArea->cardinals();
    // The list holds four numbers per desktop: desktop 2 uses indexes 8 to 11 and needs at least
    // 12 values. currentDesktop must therefore be read first; too short a list leaves workArea
    // unset.
    size_t at = size_t(f.currentDesktop) * 4;
    if (c.size() >= at + 4)
      f.workArea = Rect{double(c[at]), double(c[at + 1]), double(c[at + 2]), double(c[at + 3])};
  }
  if (children_) {
    auto* t = xcb_query_tree_reply(x_.c(), tree_, nullptr);
    if (t) {
      xcb_window_t* kids = xcb_query_tree_children(t);
      f.children.assign(kids, kids + xcb_query_tree_children_length(t));
      std::free(t);
    }
  }
  return f;
}

// Waits for the server once per level. A client directly under the root is its own frame, and one
// nested deeper than the eight steps gives none.
std::optional<xcb_window_t> frameOf(XConnection& x, xcb_window_t client) {
  xcb_window_t w = client;
  for (int depth = 0; depth < 8; ++depth) {
    auto* t = xcb_query_tree_reply(x.c(), xcb_query_tree(x.c(), w), nullptr);
    x.countRoundTrip();
    if (!t) return std::nullopt;
    xcb_window_t parent = t->parent;
    std::free(t);
    if (parent == x.root() || parent == XCB_WINDOW_NONE) return w;
    w = parent;
  }
  return std::nullopt;
}

// The same walk as frameOf, but all clients climb together: fifty clients directly inside their
// frames take two exchanges, not a hundred.
std::map<xcb_window_t, xcb_window_t> framesOf(XConnection& x, std::span<const xcb_window_t> clients,
                                              std::set<xcb_window_t>* direct) {
  std::map<xcb_window_t, xcb_window_t> out;
  // Each client's walk so far: the client and the window reached.
  std::vector<std::pair<xcb_window_t, xcb_window_t>> walking;
  for (xcb_window_t c : clients) walking.emplace_back(c, c);
  for (int depth = 0; depth < 8 && !walking.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(walking.size());
    // cookies[i] belongs to walking[i]; the collecting loop depends on that pairing.
    for (const auto& [client, at] : walking) cookies.push_back(xcb_query_tree(x.c(), at));
    x.countRoundTrip();
    std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
    for (size_t i = 0; i < walking.size(); ++i) {
      xcb_generic_error_t* err = nullptr;
      auto* t = xcb_query_tree_reply(x.c(), cookies[i], &err);
      std::free(err);
      // A client that is gone leaves the walk here and gets no entry.
      if (!t) continue;
      const xcb_window_t parent = t->parent;
      std::free(t);
      if (parent == x.root() || parent == XCB_WINDOW_NONE) {
        out[walking[i].first] = walking[i].second;
        // At depth 1 the walk has climbed one step, so the window reached is the client's parent.
        // Depth 0 is an unframed client, which is not added.
        if (direct && depth == 1) direct->insert(walking[i].first);
      } else
        next.emplace_back(walking[i].first, parent);
    }
    // Only clients that have not reached the root go on, so the loop ends early once all have.
    walking = std::move(next);
  }
  return out;
}

// `fields` should be no wider than what `from` was read with, since an unread field would
// overwrite a known value with its default. id and exists are not copied. The groups mirror those
// in WindowAsk::take, so a new fact has to be added in both.
void mergeFacts(WindowFacts& into, const WindowFacts& from, unsigned fields) {
  if (fields & kTitle) into.title = from.title;
  if (fields & kClass) {
    into.wmInstance = from.wmInstance;
    into.wmClass = from.wmClass;
    into.gtkApplicationId = from.gtkApplicationId;
  }
  if (fields & kPid) into.pid = from.pid;
  if (fields & kType) {
    into.types = from.types;
    into.transient = from.transient;
  }
  if (fields & kState) {
    into.states = from.states;
    into.iconic = from.iconic;
    into.hiddenWithApp = from.hiddenWithApp;
  }
  if (fields & kDesktop) into.desktop = from.desktop;
  if (fields & kFrame) {
    into.extents = from.extents;
    into.client = from.client;
  }
  if (fields & kAttributes) {
    into.viewable = from.viewable;
    into.overrideRedirect = from.overrideRedirect;
  }
  if (fields & kOpacity) into.opacity = from.opacity;
  if (fields & kStrut) into.strut = from.strut;
  if (fields & kActions) into.actions = from.actions;
  if (fields & kLevel) into.declaredLevel = from.declaredLevel;
}

}  // namespace vemble::plat::x11
