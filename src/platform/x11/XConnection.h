#pragma once

// One connection to the X server shared by every thread of the X11 backend (XCB is thread-safe),
// with the atoms the backend uses and the reads it batches. A batch sends every request first and
// then collects the replies: one round trip to the server however many windows it covers.

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "platform/x11/core/X11Displays.h"
#include "platform/x11/core/X11Windows.h"

namespace vemble::plat::x11 {

struct Atoms {
  xcb_atom_t wmState = 0, wmChangeState = 0, wmClass = 0, wmName = 0, wmTransientFor = 0,
             gtkApplicationId = 0, opacity = 0, edid = 0, declaredLevel = 0, wake = 0,
             appHidden = 0;
};

class XConnection {
 public:
  // Connects to `display` (DISPLAY when empty); none, with the reason, when the server cannot be
  // reached or lacks what the backend needs.
  static std::unique_ptr<XConnection> open(const std::string& display, std::string* error);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  xcb_connection_t* c() const { return c_; }
  xcb_ewmh_connection_t& ewmh() { return ewmh_; }
  xcb_window_t root() const { return root_; }
  int screenNumber() const { return screenNumber_; }
  // The root's size as the server last announced it. [any]
  Size rootSize() const;
  void noteRootSize(uint16_t width, uint16_t height);
  const Atoms& atoms() const { return atoms_; }
  bool hasRandr() const { return randrEventBase_ >= 0; }
  int randrEventBase() const { return randrEventBase_; }
  bool hasRes() const { return hasRes_; }
  const std::string& displayName() const { return display_; }

  // The atom's name when it is one of the window types, states or actions the backend knows.
  std::string_view nameOf(xcb_atom_t atom) const;
  std::vector<std::string> namesOf(std::span<const xcb_atom_t> atoms) const;

  // Window-server space starts at the primary monitor's top-left, which root coordinates need not.
  Point origin() const;
  void setOrigin(Point p);
  Rect toWS(Rect root) const;
  Point toRoot(Point ws) const;

  // Counts the batches that waited for the server. [any]
  void countRoundTrip() { roundTrips_.fetch_add(1, std::memory_order_relaxed); }
  uint64_t roundTrips() const { return roundTrips_.load(std::memory_order_relaxed); }
  void flush() { xcb_flush(c_); }
  bool broken() const { return xcb_connection_has_error(c_) != 0; }

 private:
  XConnection() = default;
  xcb_connection_t* c_ = nullptr;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  xcb_window_t root_ = 0;
  int screenNumber_ = 0;
  std::string display_;
  Atoms atoms_;
  std::map<xcb_atom_t, std::string> names_;
  int randrEventBase_ = -1;
  bool hasRes_ = false;
  mutable std::mutex m_;
  Point origin_;
  std::atomic<uint64_t> roundTrips_{0};
  std::atomic<uint32_t> rootSize_{0};  // width << 16 | height
};

// ---- Reading properties ----

struct Prop {
  bool present = false;
  xcb_atom_t type = 0;
  uint8_t format = 0;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> cardinals() const;   // format 32
  std::string text() const;                  // up to the first NUL
  std::vector<std::string> strings() const;  // NUL-separated (WM_CLASS)
};
xcb_get_property_cookie_t askProp(XConnection& x, xcb_window_t w, xcb_atom_t prop,
                                  uint32_t longs = 1024);
// None when the window is gone (or the request failed).
std::optional<Prop> takeProp(XConnection& x, xcb_get_property_cookie_t cookie);

// ---- One window as one batch reads it ----

enum Field : unsigned {
  kTitle = 1u << 0,
  kClass = 1u << 1,  // WM_CLASS and _GTK_APPLICATION_ID
  kPid = 1u << 2,    // _NET_WM_PID, and the X-Resource pid
  kType = 1u << 3,   // _NET_WM_WINDOW_TYPE and WM_TRANSIENT_FOR
  kState = 1u << 4,  // _NET_WM_STATE, WM_STATE and our mark of an application's hide
  kDesktop = 1u << 5,
  kFrame = 1u << 6,       // geometry, position on the root, frame extents
  kAttributes = 1u << 7,  // map state, override-redirect
  kOpacity = 1u << 8,
  kStrut = 1u << 9,
  kActions = 1u << 10,
  kLevel = 1u << 11,
  kAll = (1u << 12) - 1,
};

struct WindowFacts {
  xcb_window_t id = 0;
  bool exists = true;
  Pid pid = 0;
  std::string title, wmInstance, wmClass, gtkApplicationId;
  std::vector<std::string> types, states, actions;
  bool transient = false, iconic = false;
  // Iconified by a hide of its whole application, not minimised by the user.
  bool hiddenWithApp = false;
  std::optional<uint32_t> desktop;
  X11Core::Extents extents;
  Rect client;  // root coordinates
  bool viewable = false, overrideRedirect = false;
  std::optional<double> opacity;
  std::vector<uint32_t> strut;  // _NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT
  std::optional<int64_t> declaredLevel;
  Rect frame() const { return X11Core::frameAround(client, extents); }
};

// Requests of one window, sent now; collect them with take. Every asked request must be taken.
class WindowAsk {
 public:
  WindowAsk(XConnection& x, xcb_window_t w, unsigned fields);
  WindowAsk(WindowAsk&&) noexcept;
  WindowAsk& operator=(WindowAsk&&) = delete;
  ~WindowAsk();
  WindowFacts take();

 private:
  XConnection* x_;
  xcb_window_t w_;
  unsigned fields_;
  bool taken_ = false;
  xcb_get_property_cookie_t title_{}, netTitle_{}, cls_{}, gtk_{}, pid_{}, type_{}, transient_{},
      state_{}, wmState_{}, appHidden_{}, desktop_{}, extents_{}, opacity_{}, strut_{},
      strutPartial_{}, actions_{}, level_{};
  xcb_get_geometry_cookie_t geometry_{};
  xcb_translate_coordinates_cookie_t translate_{};
  xcb_get_window_attributes_cookie_t attributes_{};
  xcb_res_query_client_ids_cookie_t res_{};
  bool askedRes_ = false;
};

// The facts of many windows in one round trip.
std::vector<WindowFacts> readWindows(XConnection& x, std::span<const xcb_window_t> ids,
                                     unsigned fields);

// The root's window-manager state.
struct RootFacts {
  std::vector<xcb_window_t> stacking;  // managed clients, bottom to top
  std::vector<xcb_window_t> children;  // the root's children, bottom to top
  xcb_window_t active = 0;
  uint32_t currentDesktop = 0, desktops = 1;
  std::optional<Rect> workArea;  // of the current desktop, root coordinates
  bool ok = false;
};
class RootAsk {
 public:
  RootAsk(XConnection& x, bool children);
  ~RootAsk();
  RootAsk(const RootAsk&) = delete;
  RootAsk& operator=(const RootAsk&) = delete;
  RootFacts take();

 private:
  XConnection& x_;
  bool children_, taken_ = false;
  xcb_get_property_cookie_t stacking_{}, active_{}, current_{}, count_{}, workArea_{};
  xcb_query_tree_cookie_t tree_{};
};

// The root child that holds a client (its frame), walking up parent by parent; none when gone.
std::optional<xcb_window_t> frameOf(XConnection& x, xcb_window_t client);
// The frames of many clients, one exchange per level of nesting however many clients; a client
// that is gone has none. `direct`, when given, receives the clients whose frame is their parent.
std::map<xcb_window_t, xcb_window_t> framesOf(XConnection& x, std::span<const xcb_window_t> clients,
                                              std::set<xcb_window_t>* direct = nullptr);
// Copies the `fields` of `from` into `into`.
void mergeFacts(WindowFacts& into, const WindowFacts& from, unsigned fields);

}  // namespace vemble::plat::x11
