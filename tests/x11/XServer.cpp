/*
 * Runs Xvfb, with openbox on it where asked, and lets a test read that server's state and feed it
 * input. Processes pass through one spawning path; start() reads the display number Xvfb reports,
 * then polls the root window until openbox has taken it, leaving a failure's reason in one text
 * shared by the whole program. Queries wait for the server's reply, so they describe that moment
 * only. Window manager requests and fake input end in a round trip, which shows that the server
 * has processed them, not that openbox or a client has reacted: a test has to poll for the effect.
 */
#include "x11/XServer.h"

#include <xcb/randr.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace vemble::test {

namespace {

// Holds the reason of the latest failed start, whichever server it was. A later success does not
// clear it, so it means something only straight after a null result.
std::string& whyText() {
  static std::string text;
  return text;
}

pid_t spawnWith(const std::vector<std::string>& argv, const std::string& display,
                posix_spawn_file_actions_t* actions) {
  std::vector<std::string> env;
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  // A terminal's shell without the user's startup files, which can cost more than the test (a
  // version manager's set-up, waiting on its lock, in every terminal).
  env.push_back("SHELL=/bin/sh");
  // DISPLAY is dropped from the inherited environment even when `display` is empty, so a child
  // never reaches the desktop the tests were started from.
  return spawnTied(argv, env, actions, {"DISPLAY"});
}

void endProcess(pid_t pid) {
  // A pid of 0 means "not started" here, and kill() would take it as this program's whole process
  // group.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  // Gives the process about a second (100 waits of 10 ms) to end by itself before SIGKILL. The
  // waitpid that sees it end also reaps it, so no zombie stays.
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A client message to the root window, as pagers and taskbars send them; the round trip makes
// sure the server has taken it.
void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t w, xcb_atom_t type,
                std::array<uint32_t, 5> data) {
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = w;
  m.type = type;
  for (size_t i = 0; i < 5; ++i) m.data.data32[i] = data[i];
  // The two masks pick the receivers: clients that selected substructure events on the root, which
  // a window manager does. The window the message is about travels in the event, not as its
  // destination.
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&m));
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

std::vector<std::string> tiedToThisProgram(std::vector<std::string> argv) {
  // /proc/self/exe would name setpriv once it runs.
  if (!argv.empty() && argv[0] == "/proc/self/exe")
    argv[0] = std::filesystem::read_symlink("/proc/self/exe").string();
  // setpriv sets the death signal and then executes the command in its own place, so the pid the
  // spawn returns becomes the command's. {"xterm"} turns into {"setpriv", "--pdeathsig", "KILL",
  // "--", "xterm"}; the "--" keeps the command's own options from being read as setpriv's. Linux
  // sends the signal when the thread that started the child ends, so spawn from a thread that
  // outlives it.
  argv.insert(argv.begin(), {"setpriv", "--pdeathsig", "KILL", "--"});
  return argv;
}

pid_t spawnTied(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const posix_spawn_file_actions_t* actions,
                const std::vector<std::string>& dropped) {
  // Compares the whole name up to the equals sign: "DISPLAY=:0" sets DISPLAY, "DISPLAY_X=1" does
  // not.
  auto sets = [](std::string_view variable, std::string_view name) {
    return variable.size() > name.size() && variable.starts_with(name) &&
           variable[name.size()] == '=';
  };
  // The caller's entries go in first and unfiltered; `dropped` applies to inherited variables
  // only. That is how spawnWith can drop DISPLAY and still set its own.
  std::vector<std::string> all = env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& own) {
      return sets(v, std::string_view(own).substr(0, own.find('=')));
    });
    const bool left = std::any_of(dropped.begin(), dropped.end(),
                                  [&](const std::string& name) { return sets(v, name); });
    if (!replaced && !left) all.emplace_back(v);
  }
  // These arrays point into the strings of `all` and `copy`, so both must be complete before the
  // pointers are taken and stay untouched until the spawn returns.
  std::vector<char*> envp, args;
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = tiedToThisProgram(argv);
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], actions, nullptr, args.data(), envp.data()) != 0) return 0;
  return pid;
}

XServer* XServer::shared() {
  // The initialiser runs once, so a failed start is remembered as null and not tried again. The
  // exit handler calls shared() only after that, when it simply returns the pointer to delete.
  static XServer* server = [] {
    auto* s = new XServer();
    if (!s->start()) {
      delete s;
      return static_cast<XServer*>(nullptr);
    }
    // Ends with the test program.
    std::atexit([] { delete shared(); });
    return s;
  }();
  return server;
}

const std::string& XServer::why() {
  return whyText();
}

std::unique_ptr<XServer> XServer::withScreens(int count) {
  std::unique_ptr<XServer> s(new XServer());
  // Returning null destroys the half-started object, whose destructor ends whatever start() had
  // already launched.
  if (!s->start(count, false)) return nullptr;
  return s;
}

std::unique_ptr<XServer> XServer::desktop() {
  std::unique_ptr<XServer> s(new XServer());
  if (!s->start()) return nullptr;
  return s;
}

bool XServer::start(int screens, bool manager) {
  int fds[2];
  if (::pipe(fds) != 0) {
    whyText() = "no pipe";
    return false;
  }
  // Xvfb picks a free display and writes its number to the pipe.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 3 in the child is the pipe's write end, and has to agree with the "-displayfd 3"
  // argument below.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> argv = {"Xvfb", "-displayfd", "3"};
  // One screen gives "-screen 0 1440x900x24"; two give "-screen 0 640x480x24 -screen 1
  // 640x480x24".
  for (int i = 0; i < screens; ++i)
    argv.insert(argv.end(),
                {"-screen", std::to_string(i), screens == 1 ? "1440x900x24" : "640x480x24"});
  // Without -noreset the server would reset whenever its last client leaves, which the
  // connect-and-disconnect polling below could cause.
  argv.insert(argv.end(), {"-nolisten", "tcp", "-noreset"});
  xvfb_ = spawnWith(argv, "", &actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (!xvfb_) {
    ::close(fds[0]);
    whyText() = "Xvfb is not installed (scripts/deps installs it)";
    return false;
  }
  // The number is read up to its newline, so "7" makes the display ":7". This program has closed
  // its own write end by now; otherwise an Xvfb that exits early would leave the read waiting
  // instead of ending it with an empty number.
  std::string number;
  char ch;
  while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  ::close(fds[0]);
  if (number.empty()) {
    whyText() = "Xvfb did not start";
    return false;
  }
  display_ = ":" + number;
  if (!manager) return true;
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  wm_ = spawnWith({"openbox", "--sm-disable"}, display_, &quiet);
  posix_spawn_file_actions_destroy(&quiet);
  if (!wm_) {
    whyText() = "openbox is not installed (scripts/deps installs it)";
    return false;
  }
  // openbox is ready once it names its supporting window on the root.
  for (int i = 0; i < 500; ++i) {
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"), nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto* p = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, a ? a->atom : 0, XCB_ATOM_WINDOW, 0, 1), nullptr);
    // One window id is 4 bytes; a missing property has length 0.
    bool ready = p && xcb_get_property_value_length(p) == 4;
    std::free(p);
    std::free(a);
    xcb_disconnect(c);
    if (ready) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reached after 500 tries 10 ms apart, so after five seconds at least.
  whyText() = "openbox did not take the display";
  return false;
}

XServer::~XServer() {
  // The window manager goes first, while its display still exists. Either pid may be 0 after a
  // partial start, which endProcess ignores.
  endProcess(wm_);
  endProcess(xvfb_);
}

// The pid belongs to the caller: it is not recorded here, and the destructor does not wait for it.
pid_t XServer::spawn(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = spawnWith(argv, display_, &quiet);
  posix_spawn_file_actions_destroy(&quiet);
  return pid;
}

// ---- The server's answers ----

XTruth::XTruth(const std::string& display) {
  c_ = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even on failure, and that object still has to be disconnected.
  // ok() then reports the null connection, and the other methods must not be called.
  if (xcb_connection_has_error(c_)) {
    xcb_disconnect(c_);
    c_ = nullptr;
    return;
  }
  // This is the root of the first screen; windows on further screens of a withScreens() server are
  // not looked at.
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  // Monitors are RandR 1.5: the server wants to hear the client knows it.
  std::free(xcb_randr_query_version_reply(c_, xcb_randr_query_version(c_, 1, 5), nullptr));
}

XTruth::~XTruth() {
  if (c_) xcb_disconnect(c_);
}

// Creates the atom if the server does not have it yet, so 0 means only that no reply came. Nothing
// is cached: each call is a round trip.
xcb_atom_t XTruth::atom(const std::string& name) {
  auto* r = xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

std::optional<xcb_window_t> XTruth::byTitle(const std::string& title) {
  // Property lengths are asked for in 32-bit units, so this reads up to 4096 window ids.
  auto* list = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
      nullptr);
  if (!list) return std::nullopt;
  auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(list));
  int n = xcb_get_property_value_length(list) / 4;
  std::optional<xcb_window_t> found;
  for (int i = 0; i < n && !found; ++i) {
    // Reads at most 256 units, 1024 bytes, of WM_NAME; a longer title cannot match. The comparison
    // is exact, and the first match in the list wins.
    auto* name = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, ids[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
    if (name) {
      // The property's bytes carry no terminating zero, so the length has to be passed.
      std::string s(static_cast<char*>(xcb_get_property_value(name)),
                    xcb_get_property_value_length(name));
      if (s == title) found = ids[i];
      std::free(name);
    }
  }
  std::free(list);
  return found;
}

std::optional<xcb_window_t> XTruth::rootChildByTitle(const std::string& title) {
  // Only direct children are looked at, so a client that openbox has put inside a frame is not
  // found here. The server lists children bottom to top, so of two equal titles the lower window
  // wins.
  auto* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
  if (!t) return std::nullopt;
  xcb_window_t* kids = xcb_query_tree_children(t);
  std::optional<xcb_window_t> found;
  for (int i = 0; i < xcb_query_tree_children_length(t) && !found; ++i) {
    auto* name = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, kids[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
    if (name) {
      std::string s(static_cast<char*>(xcb_get_property_value(name)),
                    xcb_get_property_value_length(name));
      if (s == title) found = kids[i];
      std::free(name);
    }
  }
  std::free(t);
  return found;
}

std::optional<Rect> XTruth::frame(xcb_window_t w) {
  auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
  // A window's geometry gives its position relative to its parent, which for a managed client is
  // the frame, so the origin is translated to the root.
  auto* t =
      xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
  auto* e = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, w, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4), nullptr);
  std::optional<Rect> out;
  if (g && t) {
    // The extents come as left, right, top, bottom, and stay zero when the property is missing. A
    // 300 × 200 client at (100, 120) with extents 1, 1, 20, 5 gives a frame at (99, 100) of 302 ×
    // 225.
    uint32_t ext[4] = {0, 0, 0, 0};
    if (e && xcb_get_property_value_length(e) == 16)
      std::memcpy(ext, xcb_get_property_value(e), 16);
    out = Rect{double(t->dst_x) - ext[0], double(t->dst_y) - ext[2],
               double(g->width) + ext[0] + ext[1], double(g->height) + ext[2] + ext[3]};
  }
  std::free(g);
  std::free(t);
  std::free(e);
  return out;
}

bool XTruth::shown(xcb_window_t w) {
  auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
  bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(a);
  auto* s = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, w, atom("WM_STATE"), XCB_ATOM_ANY, 0, 1), nullptr);
  // The first word of WM_STATE is 1 for a normal window. A window without the property, such as an
  // unmanaged one, therefore counts as not shown, even when viewable.
  bool normal = s && xcb_get_property_value_length(s) >= 4 &&
                *static_cast<uint32_t*>(xcb_get_property_value(s)) == 1;
  std::free(s);
  return viewable && normal;
}

bool XTruth::exists(xcb_window_t w) {
  auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
  bool found = a != nullptr;
  std::free(a);
  return found;
}

void XTruth::minimise(xcb_window_t w) {
  constexpr uint32_t kIconicState = 3;
  // Returns before the window manager has acted; poll iconic() for the result.
  sendToRoot(c_, root_, w, atom("WM_CHANGE_STATE"), {kIconicState, 0, 0, 0, 0});
}

// A taskbar brings a minimised window back by activating it, as a pager does.
void XTruth::restore(xcb_window_t w) {
  activate(w);
}

bool XTruth::iconic(xcb_window_t w) {
  auto* s = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, w, atom("WM_STATE"), XCB_ATOM_ANY, 0, 1), nullptr);
  bool out = s && xcb_get_property_value_length(s) >= 4 &&
             *static_cast<uint32_t*>(xcb_get_property_value(s)) == 3;
  std::free(s);
  return out;
}

// Climbs from a client to its ancestor directly under the root: for a framed client the first pass
// finds the frame, the second finds the root as parent and returns the frame. Gives 0 for a window
// that is gone or nested more than eight levels deep.
xcb_window_t XTruth::topOf(xcb_window_t w) {
  for (int i = 0; i < 8; ++i) {
    auto* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
    if (!t) return 0;
    xcb_window_t parent = t->parent;
    std::free(t);
    if (parent == root_) return w;
    w = parent;
  }
  return 0;
}

std::vector<xcb_window_t> XTruth::frontToBack(const std::vector<xcb_window_t>& clients) {
  auto* t = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
  std::vector<xcb_window_t> out;
  if (!t) return out;
  xcb_window_t* kids = xcb_query_tree_children(t);
  int n = xcb_query_tree_children_length(t);
  // Children come bottom to top, so the walk runs backwards. A client whose topOf() is 0 matches
  // no child and is left out, so the result can be shorter than `clients`.
  for (int i = n - 1; i >= 0; --i)
    for (xcb_window_t c : clients)
      if (topOf(c) == kids[i]) out.push_back(c);
  std::free(t);
  return out;
}

void XTruth::announceMonitors() {
  auto* res = xcb_randr_get_screen_resources_current_reply(
      c_, xcb_randr_get_screen_resources_current(c_, root_), nullptr);
  if (!res) return;
  if (xcb_randr_get_screen_resources_current_outputs_length(res) > 0) {
    xcb_randr_output_t out = xcb_randr_get_screen_resources_current_outputs(res)[0];
    // The counter makes every call write a new value to the property.
    static uint32_t count = 0;
    ++count;
    xcb_randr_change_output_property(c_, out, atom("VEMBLE_TEST_CHANGE"), XCB_ATOM_INTEGER, 32,
                                     XCB_PROP_MODE_REPLACE, 1, &count);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  }
  std::free(res);
}

xcb_window_t XTruth::inputFocus() {
  auto* f = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
  xcb_window_t out = f ? f->focus : 0;
  std::free(f);
  return out;
}

// Each probe holds the server while its own grab is taken and let go: a grab another client asks
// for meanwhile waits for the server instead of being refused (a program that sends its grab
// without waiting for the answer would never hold what the test then waits for).
bool XTruth::keyboardTaken() {
  xcb_grab_server(c_);
  const auto asked =
      xcb_grab_keyboard(c_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  // Requests are handled in order, so the reply read afterwards still tells how the grab went. If
  // it was refused, this ungrab leaves the other client's grab alone.
  xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
  xcb_ungrab_server(c_);
  auto* r = xcb_grab_keyboard_reply(c_, asked, nullptr);
  const bool taken = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
  std::free(r);
  return taken;
}

bool XTruth::keyTaken(uint8_t code, uint16_t mods) {
  xcb_grab_server(c_);
  // Grabbing a key has no reply, only a possible error, so the checked form is needed to collect
  // it below. An access error means another client holds the same combination.
  const auto asked =
      xcb_grab_key_checked(c_, 1, root_, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  // This would also release a grab of the same key and modifiers that this connection held before.
  xcb_ungrab_key(c_, code, root_, mods);
  xcb_ungrab_server(c_);
  xcb_generic_error_t* err = xcb_request_check(c_, asked);
  const bool taken = err && err->error_code == XCB_ACCESS;
  std::free(err);
  return taken;
}

void XTruth::activate(xcb_window_t w) {
  constexpr uint32_t kPager = 2;
  sendToRoot(c_, root_, w, atom("_NET_ACTIVE_WINDOW"), {kPager, XCB_CURRENT_TIME, 0, 0, 0});
}

void XTruth::setFullScreen(xcb_window_t w, bool on) {
  constexpr uint32_t kRemove = 0, kAdd = 1, kPager = 2;
  // The message carries the action, the state to change, an unused second state and the source of
  // the request.
  sendToRoot(c_, root_, w, atom("_NET_WM_STATE"),
             {on ? kAdd : kRemove, atom("_NET_WM_STATE_FULLSCREEN"), 0, kPager, 0});
}

bool XTruth::fullScreen(xcb_window_t w) {
  const xcb_atom_t full = atom("_NET_WM_STATE_FULLSCREEN");
  auto* s = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
  bool found = false;
  if (s) {
    auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(s));
    for (int i = 0; i < xcb_get_property_value_length(s) / 4; ++i)
      found = found || atoms[i] == full;
  }
  std::free(s);
  return found;
}

// Each key is released before the next is pressed: {38, 39} sends 38 down, 38 up, 39 down, 39 up.
// A combination with a held modifier needs key().
void XTruth::type(const std::vector<uint8_t>& codes) {
  for (uint8_t code : codes)
    for (bool down : {true, false})
      xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                          XCB_NONE, 0, 0, XCB_NONE);
  // The round trip also pushes the queued events out of xcb's buffer.
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

// A key pressed here stays down in the server until a matching call releases it.
void XTruth::key(uint8_t code, bool down) {
  xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE,
                      0, 0, XCB_NONE);
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

void XTruth::click(double x, double y) {
  // The detail 0 makes the motion absolute. It has to come before the press, since a button event
  // happens wherever the pointer is. Coordinates lose their fraction: 10.9 becomes 10.
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), XCB_NONE);
  xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
  xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

void XTruth::point(double x, double y) {
  xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), XCB_NONE);
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

// A drag is button(true), some calls of point(), then button(false).
void XTruth::button(bool down) {
  xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, XCB_NONE);
  std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

std::optional<Rect> XTruth::client(xcb_window_t w) {
  auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
  auto* t =
      xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
  std::optional<Rect> out;
  // Both replies are needed, so a window that has gone gives nothing rather than a partial
  // rectangle.
  if (g && t) out = Rect{double(t->dst_x), double(t->dst_y), double(g->width), double(g->height)};
  std::free(g);
  std::free(t);
  return out;
}

}  // namespace vemble::test
