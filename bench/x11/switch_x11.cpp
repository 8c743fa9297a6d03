// The switch on a real X desktop: Xvfb and openbox, 10, 50 or 100 windows between two workspaces,
// each window a client process of the benchmark's own (as xterms are), and the real `vemble`
// program driven by its URL command over a private session bus. It measures the time from the
// command to every window in its final place (the X server's answer), and the requests and round
// trips the program makes to the X server per switch, counted by a relay that stands between the
// program and the server. Then the same switches as a user types them, a second `vemble URL`
// start: the time until that start has handed its URL over (it exits once the running program
// took the call) and until every window is in place.
//
//   bench_switch_x11 [path/to/vemble] [switches per size]

#include <xcb/xcb.h>

#ifdef BENCH_HAVE_SDBUS
#include <systemd/sd-bus.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
  auto start = Clock::now();
  while (!done()) {
    if (secondsSince(start) > seconds) return false;
    pause(0.001);
  }
  return true;
}

pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            int outFd = -1, int errFd = -1, int inFd = -1) {
  std::vector<std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    if (!env.count(v.substr(0, v.find('=')))) all.push_back(v);
  }
  for (const auto& [k, v] : env) all.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (inFd >= 0) posix_spawn_file_actions_adddup2(&fa, inFd, 0);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  if (errFd >= 0)
    posix_spawn_file_actions_adddup2(&fa, errFd, 2);
  else
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void end(pid_t pid, int sig = SIGTERM) {
  if (pid <= 0) return;
  ::kill(pid, sig);
  ::waitpid(pid, nullptr, 0);
}

std::string readAll(int fd, char until) {
  std::string text;
  char ch;
  while (::read(fd, &ch, 1) == 1 && ch != until) text += ch;
  return text;
}

// ---- The relay: counts the program's round trips to the server ----

// Between one X client and the server: bytes pass unchanged. A round trip is a reply from the
// server that the client had to wait for: the first reply after the client sent something.
// Replies of one batch arrive together and count once.
class Relay {
 public:
  bool listen(int number, const std::string& serverNumber) {
    server_ = "/tmp/.X11-unix/X" + serverNumber;
    // The display number is ours as an X server's is, by its lock file: a server started meanwhile
    // picks another one instead of taking over the socket.
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const int lockFd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
    if (lockFd < 0) return false;
    char owner[16];
    const int n = std::snprintf(owner, sizeof owner, "%10d\n", int(::getpid()));
    (void)!::write(lockFd, owner, size_t(n));
    ::close(lockFd);
    lock_ = lock;
    path_ = "/tmp/.X11-unix/X" + std::to_string(number);
    if (std::filesystem::exists(path_)) return false;
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path_.c_str());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    if (::listen(fd_, 16) != 0) return false;
    thread_ = std::thread([this] { run(); });
    return true;
  }
  ~Relay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty() && fd_ >= 0) ::unlink(path_.c_str());
    if (!lock_.empty()) ::unlink(lock_.c_str());
  }
  uint64_t roundTrips() const { return roundTrips_.load(); }
  uint64_t requests() const { return requests_.load(); }

 private:
  struct Link {
    int client = -1, server = -1;
    std::string fromServer;  // bytes not yet parsed into whole messages
    bool setupDone = false;
    bool clientSpoke = false;
    std::string fromClient;
    bool clientSetupDone = false;
    size_t skip = 0;  // bytes of the client's current request still to pass
  };

  int connectServer() {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", server_.c_str());
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  }

  static bool sendAll(int fd, const char* data, size_t n) {
    while (n) {
      ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
      if (w <= 0) return false;
      data += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }

  // Walks whole server messages: the setup answer, then 32-byte events and errors, and replies
  // (and generic events) of 32 + 4 × length bytes.
  void parse(Link& l) {
    std::string& b = l.fromServer;
    size_t at = 0;
    while (true) {
      if (!l.setupDone) {
        if (b.size() - at < 8) break;
        uint16_t words;
        std::memcpy(&words, b.data() + at + 6, 2);
        size_t n = 8 + 4 * size_t(words);
        if (b.size() - at < n) break;
        at += n;
        l.setupDone = true;
        continue;
      }
      if (b.size() - at < 32) break;
      uint8_t type = static_cast<uint8_t>(b[at]);
      size_t n = 32;
      if (type == 1 || (type & 0x7f) == 35) {
        uint32_t words;
        std::memcpy(&words, b.data() + at + 4, 4);
        n += 4 * size_t(words);
      }
      if (b.size() - at < n) break;
      if (type == 1 || type == 0) {
        if (l.clientSpoke) roundTrips_.fetch_add(1);
        l.clientSpoke = false;
      }
      at += n;
    }
    b.erase(0, at);
  }

  // Walks the client's requests: the setup request, then requests of 4 × length bytes (length 0:
  // the big-requests form, whose length follows in the next four bytes). Little-endian clients.
  void countRequests(Link& l, const char* data, size_t n) {
    while (n) {
      if (l.skip) {
        const size_t take = std::min(l.skip, n);
        l.skip -= take;
        data += take;
        n -= take;
        continue;
      }
      std::string& h = l.fromClient;
      uint16_t words = 1;
      if (l.clientSetupDone && h.size() >= 4) std::memcpy(&words, h.data() + 2, 2);
      const size_t want = !l.clientSetupDone ? 12 : (h.size() >= 4 && words == 0 ? 8 : 4);
      if (h.size() < want) {
        const size_t take = std::min(n, want - h.size());
        h.append(data, take);
        data += take;
        n -= take;
        if (h.size() < want) continue;
      }
      if (!l.clientSetupDone) {
        uint16_t name, auth;
        std::memcpy(&name, h.data() + 6, 2);
        std::memcpy(&auth, h.data() + 8, 2);
        l.skip = (size_t(name) + 3) / 4 * 4 + (size_t(auth) + 3) / 4 * 4;
        l.clientSetupDone = true;
        h.clear();
        continue;
      }
      std::memcpy(&words, h.data() + 2, 2);
      if (words == 0 && h.size() < 8) continue;
      size_t bytes = 4 * size_t(words);
      if (words == 0) {
        uint32_t big;
        std::memcpy(&big, h.data() + 4, 4);
        bytes = 4 * size_t(big);
      }
      requests_.fetch_add(1);
      l.skip = bytes > h.size() ? bytes - h.size() : 0;
      h.clear();
    }
  }

  void run() {
    std::vector<Link> links;
    while (!stop_) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}};
      for (auto& l : links) {
        fds.push_back({l.client, POLLIN, 0});
        fds.push_back({l.server, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        int c = ::accept(fd_, nullptr, nullptr);
        int s = c >= 0 ? connectServer() : -1;
        if (s >= 0) {
          Link l;
          l.client = c;
          l.server = s;
          links.push_back(std::move(l));
        } else if (c >= 0) {
          ::close(c);
        }
      }
      std::vector<bool> dead(links.size(), false);
      char buf[65536];
      for (size_t i = 0; i + 1 < fds.size() && i / 2 < dead.size(); i += 2) {
        Link& l = links[i / 2];
        if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
          ssize_t n = ::recv(l.client, buf, sizeof buf, 0);
          if (n <= 0 || !sendAll(l.server, buf, size_t(n))) {
            dead[i / 2] = true;
          } else {
            l.clientSpoke = true;
            countRequests(l, buf, size_t(n));
          }
        }
        if (!dead[i / 2] && (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) {
          ssize_t n = ::recv(l.server, buf, sizeof buf, 0);
          if (n <= 0 || !sendAll(l.client, buf, size_t(n))) {
            dead[i / 2] = true;
          } else {
            l.fromServer.append(buf, size_t(n));
            parse(l);
          }
        }
      }
      for (size_t i = links.size(); i-- > 0;)
        if (dead[i]) {
          ::close(links[i].client);
          ::close(links[i].server);
          links.erase(links.begin() + static_cast<long>(i));
        }
    }
    for (auto& l : links) {
      ::close(l.client);
      ::close(l.server);
    }
  }

  std::string server_, path_, lock_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> roundTrips_{0}, requests_{0};
};

// ---- The benchmark's clients: one process, many windows ----

// Forked before any thread exists; reads "open x y w h title" lines until its pipe closes.
[[noreturn]] void makeWindows(int orders, const std::string& display) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) std::_Exit(1);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto atom = [&](const char* name) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  };
  const xcb_atom_t netPid = atom("_NET_WM_PID");
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  pollfd fds[2] = {{orders, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  std::string pending;
  while (true) {
    ::poll(fds, 2, -1);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    char buf[512];
    ssize_t n = ::read(orders, buf, sizeof buf);
    if (n <= 0) std::_Exit(0);
    pending.append(buf, size_t(n));
    size_t endAt;
    while ((endAt = pending.find('\n')) != std::string::npos) {
      std::istringstream line(pending.substr(0, endAt));
      pending.erase(0, endAt + 1);
      std::string verb, title;
      int x, y, w, h;
      line >> verb >> x >> y >> w >> h;
      std::getline(line >> std::ws, title);
      xcb_window_t win = xcb_generate_id(c);
      uint32_t values[] = {screen->white_pixel};
      xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, int16_t(x), int16_t(y),
                        uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        screen->root_visual, XCB_CW_BACK_PIXEL, values);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                          uint32_t(title.size()), title.data());
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 24,
                          "vemblebench\0VembleBench\0");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLIENT_MACHINE,
                          XCB_ATOM_STRING, 8, uint32_t(std::strlen(host)), host);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
      uint32_t hints[18] = {1 | 2 | 4 | 8, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)};
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS,
                          XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
      xcb_map_window(c, win);
      xcb_flush(c);
    }
  }
}

struct Maker {
  pid_t pid = 0;
  int orders = -1;
  void open(int x, int y, int w, int h, const std::string& title) {
    std::string line = "open " + std::to_string(x) + " " + std::to_string(y) + " " +
                       std::to_string(w) + " " + std::to_string(h) + " " + title + "\n";
    (void)!::write(orders, line.data(), line.size());
  }
};

Maker forkMaker(const std::string& display) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[1]);
    makeWindows(fds[0], display);
  }
  ::close(fds[0]);
  return Maker{pid, fds[1]};
}

// ---- The server's answers ----

class Truth {
 public:
  explicit Truth(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // The frames' moves, as the server tells them.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 8, "WM_STATE"), nullptr);
    wmState_ = r ? r->atom : 0;
    std::free(r);
  }
  ~Truth() { xcb_disconnect(c_); }

  // The clients the window manager lists as managed.
  std::set<xcb_window_t> managed() {
    std::set<xcb_window_t> out;
    auto* a =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 25, "_NET_CLIENT_LIST_STACKING"), nullptr);
    auto* p = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, a ? a->atom : 0, XCB_ATOM_WINDOW, 0, 65536), nullptr);
    if (p) {
      auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(p));
      out.insert(ids, ids + xcb_get_property_value_length(p) / 4);
    }
    std::free(p);
    std::free(a);
    return out;
  }

  // The top-level windows by title, managed or not yet.
  std::map<std::string, xcb_window_t> byTitle() {
    std::map<std::string, xcb_window_t> out;
    auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!tree) return out;
    std::vector<xcb_window_t> frames(
        xcb_query_tree_children(tree),
        xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
    std::free(tree);
    for (xcb_window_t f : frames) {
      std::vector<xcb_window_t> candidates{f};
      auto* sub = xcb_query_tree_reply(c_, xcb_query_tree(c_, f), nullptr);
      if (sub) {
        candidates.insert(candidates.end(), xcb_query_tree_children(sub),
                          xcb_query_tree_children(sub) + xcb_query_tree_children_length(sub));
        std::free(sub);
      }
      for (xcb_window_t w : candidates) {
        auto* name = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 64), nullptr);
        if (name && xcb_get_property_value_length(name) > 0)
          out[std::string(static_cast<char*>(xcb_get_property_value(name)),
                          size_t(xcb_get_property_value_length(name)))] = w;
        std::free(name);
      }
    }
    return out;
  }

  // Whether each window is on screen (mapped, normal state, more than a sliver of it within
  // the screen), asked in one batch.
  std::vector<bool> onScreen(const std::vector<xcb_window_t>& ws) {
    std::vector<xcb_get_window_attributes_cookie_t> attrs;
    std::vector<xcb_get_property_cookie_t> states;
    std::vector<xcb_get_geometry_cookie_t> geoms;
    std::vector<xcb_translate_coordinates_cookie_t> places;
    for (xcb_window_t w : ws) {
      attrs.push_back(xcb_get_window_attributes(c_, w));
      states.push_back(xcb_get_property(c_, 0, w, wmState_, XCB_ATOM_ANY, 0, 1));
      geoms.push_back(xcb_get_geometry(c_, w));
      places.push_back(xcb_translate_coordinates(c_, w, root_, 0, 0));
    }
    std::vector<bool> out;
    for (size_t i = 0; i < ws.size(); ++i) {
      auto* a = xcb_get_window_attributes_reply(c_, attrs[i], nullptr);
      auto* s = xcb_get_property_reply(c_, states[i], nullptr);
      auto* g = xcb_get_geometry_reply(c_, geoms[i], nullptr);
      auto* t = xcb_translate_coordinates_reply(c_, places[i], nullptr);
      bool on = a && a->map_state == XCB_MAP_STATE_VIEWABLE && s &&
                xcb_get_property_value_length(s) >= 4 &&
                *static_cast<uint32_t*>(xcb_get_property_value(s)) == 1 && g && t;
      if (on) {
        int x0 = std::max<int>(t->dst_x, 0), y0 = std::max<int>(t->dst_y, 0);
        int x1 = std::min<int>(t->dst_x + g->width, 1440),
            y1 = std::min<int>(t->dst_y + g->height, 900);
        on = x1 - x0 > 3 && y1 - y0 > 3;
      }
      out.push_back(on);
      std::free(a);
      std::free(s);
      std::free(g);
      std::free(t);
    }
    return out;
  }

  // One window's facts, for a switch that never settled.
  void tell(xcb_window_t w) {
    auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
    auto* s = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, wmState_, XCB_ATOM_ANY, 0, 1),
                                     nullptr);
    auto* t =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
    std::fprintf(stderr, "window %u: map state %d, WM_STATE %d, at %d,%d\n", w,
                 a ? a->map_state : -1,
                 s && xcb_get_property_value_length(s) >= 4
                     ? int(*static_cast<uint32_t*>(xcb_get_property_value(s)))
                     : -1,
                 t ? t->dst_x : -99999, t ? t->dst_y : -99999);
    std::free(a);
    std::free(s);
    std::free(t);
  }

  // Waits until the windows are placed and returns when they were: the moment the server's
  // events said the last frame had moved, confirmed by reading every window. The wait asks the
  // server nothing until the frames are there, so the measuring does not slow down what it
  // measures (reading a hundred windows every millisecond kept the server half busy).
  std::optional<Clock::time_point> awaitPlaced(const std::vector<xcb_window_t>& on,
                                               const std::vector<xcb_window_t>& off,
                                               double seconds) {
    const auto start = Clock::now();
    std::vector<xcb_window_t> all = on;
    all.insert(all.end(), off.begin(), off.end());
    // Each window's frame and where it is, asked once (in one exchange each); the events keep
    // the places current from then on.
    std::vector<xcb_window_t> ask;
    for (xcb_window_t w : all)
      if (!frameOf_.count(w)) ask.push_back(w);
    std::vector<xcb_query_tree_cookie_t> trees;
    for (xcb_window_t w : ask) trees.push_back(xcb_query_tree(c_, w));
    for (size_t i = 0; i < ask.size(); ++i) {
      auto* tree = xcb_query_tree_reply(c_, trees[i], nullptr);
      if (tree) frameOf_[ask[i]] = tree->parent;
      std::free(tree);
    }
    drain();
    std::vector<xcb_window_t> unplaced;
    for (xcb_window_t w : all)
      if (frameOf_.count(w) && !frames_.count(frameOf_[w])) unplaced.push_back(frameOf_[w]);
    std::vector<xcb_get_geometry_cookie_t> geoms;
    for (xcb_window_t f : unplaced) geoms.push_back(xcb_get_geometry(c_, f));
    for (size_t i = 0; i < unplaced.size(); ++i) {
      auto* g = xcb_get_geometry_reply(c_, geoms[i], nullptr);
      if (g)
        frames_.try_emplace(unplaced[i], g->x, g->y, g->width + 2 * g->border_width,
                            g->height + 2 * g->border_width);
      std::free(g);
    }
    auto framesThere = [&] {
      for (size_t i = 0; i < all.size(); ++i) {
        auto known = frameOf_.find(all[i]);
        if (known == frameOf_.end()) return false;
        auto f = frames_.find(known->second);
        if (f == frames_.end()) return false;
        const auto& [x, y, w, h] = f->second;
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + w, 1440), y1 = std::min(y + h, 900);
        if ((x1 - x0 > 3 && y1 - y0 > 3) != (i < on.size())) return false;
      }
      return true;
    };
    Clock::time_point lastCheck = Clock::now();
    while (secondsSince(start) < seconds) {
      const Clock::time_point now = Clock::now();
      // A frame in place whose window is not (still unmapped, say) is read again now and then.
      const bool stale = now - lastCheck > std::chrono::milliseconds(50);
      if (framesThere() || stale) {
        lastCheck = now;
        if (placed(on, off)) return now;
      }
      pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&fd, 1, 5);
      drain();
    }
    return std::nullopt;
  }

  bool placed(const std::vector<xcb_window_t>& on, const std::vector<xcb_window_t>& off) {
    std::vector<xcb_window_t> all = on;
    all.insert(all.end(), off.begin(), off.end());
    std::vector<bool> state = onScreen(all);
    for (size_t i = 0; i < all.size(); ++i)
      if (state[i] != (i < on.size())) return false;
    return true;
  }

 private:
  void drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      if ((e->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
        auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
        if (c->event == root_)
          frames_[c->window] = {c->x, c->y, c->width + 2 * c->border_width,
                                c->height + 2 * c->border_width};
      }
      std::free(e);
    }
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_atom_t wmState_ = 0;
  std::map<xcb_window_t, xcb_window_t> frameOf_;                   // client to frame
  std::map<xcb_window_t, std::tuple<int, int, int, int>> frames_;  // x, y, width, height
};

// ---- The same moves from a plain client ----

// Makes the moves a switch makes, the way the program makes them (each frame moved directly, a
// shown one also asked of the window manager), from one thread and one connection: the time the
// server and the window manager need for them, which no program of this kind can beat.
class PlainMover {
 public:
  explicit PlainMover(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    auto* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, 22, "_NET_MOVERESIZE_WINDOW"), nullptr);
    moveResize_ = r ? r->atom : 0;
    std::free(r);
  }
  ~PlainMover() { xcb_disconnect(c_); }
  PlainMover(const PlainMover&) = delete;
  PlainMover& operator=(const PlainMover&) = delete;

  // Takes each window's frame and where it is now as its place on screen.
  bool learn(const std::vector<xcb_window_t>& clients) {
    for (xcb_window_t w : clients) {
      auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
      if (!tree) return false;
      const xcb_window_t frame = tree->parent;
      std::free(tree);
      auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, frame), nullptr);
      if (!g) return false;
      homes_[w] = {frame, g->x, g->y};
      std::free(g);
    }
    return true;
  }

  // Every move of a phase sent, then one exchange that waits until the server did them all.
  void show(const std::vector<xcb_window_t>& clients) {
    for (xcb_window_t w : clients) {
      const Home& h = homes_.at(w);
      xcb_client_message_event_t m{};
      m.response_type = XCB_CLIENT_MESSAGE;
      m.format = 32;
      m.window = w;
      m.type = moveResize_;
      m.data.data32[0] = XCB_GRAVITY_NORTH_WEST | 1u << 8 | 1u << 9 | 2u << 12;
      m.data.data32[1] = uint32_t(h.x);
      m.data.data32[2] = uint32_t(h.y);
      xcb_send_event(c_, 0, root_,
                     XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                     reinterpret_cast<const char*>(&m));
      move(h.frame, h.x, h.y);
    }
    sync();
  }
  void park(const std::vector<xcb_window_t>& clients) {
    for (xcb_window_t w : clients) move(homes_.at(w).frame, 1439, 899);
    sync();
  }

 private:
  struct Home {
    xcb_window_t frame;
    int x, y;
  };
  void move(xcb_window_t frame, int x, int y) {
    const uint32_t bypass = 1, obey = 0;
    const int32_t place[] = {x, y};
    xcb_change_window_attributes(c_, frame, XCB_CW_OVERRIDE_REDIRECT, &bypass);
    xcb_configure_window(c_, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    xcb_change_window_attributes(c_, frame, XCB_CW_OVERRIDE_REDIRECT, &obey);
  }
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_atom_t moveResize_ = 0;
  std::map<xcb_window_t, Home> homes_;
};

// ---- The run ----

struct Desktop {
  std::string display, relayDisplay, bus;
  pid_t xvfb = 0, wm = 0, busPid = 0;
};

bool startDesktop(Desktop& d) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // A client per window: more than the server's default limit of clients.
  d.xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1440x900x24",
                  "-nolisten", "tcp", "-noreset", "-maxclients", "512"},
                 {});
  ::close(fds[1]);
  std::string number = readAll(fds[0], '\n');
  ::close(fds[0]);
  if (!d.xvfb || number.empty()) return false;
  d.display = ":" + number;
  d.wm = spawn({"openbox", "--sm-disable"}, {{"DISPLAY", d.display}});
  bool ready = waitUntil(
      [&] {
        xcb_connection_t* c = xcb_connect(d.display.c_str(), nullptr);
        auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"),
                                        nullptr);
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, a ? a->atom : 0, XCB_ATOM_WINDOW, 0, 1), nullptr);
        bool up = p && xcb_get_property_value_length(p) == 4;
        std::free(p);
        std::free(a);
        xcb_disconnect(c);
        return up;
      },
      10);
  if (!ready) return false;
  // The check window comes before openbox takes on windows: one mapped in between stays
  // unmanaged. A probe window shows when it is really up.
  ready = waitUntil(
      [&] {
        xcb_connection_t* c = xcb_connect(d.display.c_str(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c, probe);
        xcb_flush(c);
        auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 25, "_NET_CLIENT_LIST_STACKING"),
                                        nullptr);
        bool managed = waitUntil(
            [&] {
              auto* p = xcb_get_property_reply(
                  c,
                  xcb_get_property(c, 0, screen->root, a ? a->atom : 0, XCB_ATOM_WINDOW, 0, 65536),
                  nullptr);
              bool found = false;
              if (p) {
                auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(p));
                found = std::find(ids, ids + xcb_get_property_value_length(p) / 4, probe) !=
                        ids + xcb_get_property_value_length(p) / 4;
              }
              std::free(p);
              return found;
            },
            0.5);
        std::free(a);
        xcb_destroy_window(c, probe);
        xcb_disconnect(c);
        return managed;
      },
      10);
  if (!ready) return false;
  int out[2];
  if (::pipe(out) != 0) return false;
  d.busPid = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, out[1]);
  ::close(out[1]);
  d.bus = readAll(out[0], '\n');
  ::close(out[0]);
  return !d.bus.empty();
}

// Calls the running program's hand-off over the session bus.
class BusCaller {
 public:
  explicit BusCaller(const std::string& address) : address_(address) {
#ifdef BENCH_HAVE_SDBUS
    // VEMBLE_BENCH_DBUS_SEND=1: every call by a dbus-send start, as a script would send it.
    if (std::getenv("VEMBLE_BENCH_DBUS_SEND")) return;
    if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
        sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0) {
      sd_bus_unref(bus_);
      bus_ = nullptr;
    }
#endif
  }
  ~BusCaller() {
#ifdef BENCH_HAVE_SDBUS
    if (bus_) sd_bus_flush_close_unref(bus_);
#endif
  }
  BusCaller(const BusCaller&) = delete;
  BusCaller& operator=(const BusCaller&) = delete;

  // A call under way: its reply (sd-bus) or its process (dbus-send).
  struct Call {
    uint64_t cookie = 0;
    pid_t pid = 0;
  };

  // Sends the call and returns at once.
  Call send(const std::string& url) {
    Call call;
#ifdef BENCH_HAVE_SDBUS
    if (bus_) {
      sd_bus_message* m = nullptr;
      const char* urls[] = {url.c_str(), nullptr};
      if (sd_bus_message_new_method_call(bus_, &m, "com.vemble.app", "/com/vemble/app",
                                         "com.vemble.app.Handoff", "Open") >= 0 &&
          sd_bus_message_append_strv(m, const_cast<char**>(urls)) >= 0 &&
          sd_bus_send(bus_, m, &call.cookie) >= 0)
        sd_bus_flush(bus_);
      sd_bus_message_unref(m);
      return call;
    }
#endif
    call.pid = spawn(
        {"dbus-send", "--session", "--dest=com.vemble.app", "--type=method_call", "--print-reply",
         "/com/vemble/app", "com.vemble.app.Handoff.Open", "array:string:" + url},
        {{"DBUS_SESSION_BUS_ADDRESS", address_}});
    return call;
  }

  // Waits (up to 10 s) for the call's answer.
  void finish(const Call& call) {
    if (call.pid > 0) ::waitpid(call.pid, nullptr, 0);
#ifdef BENCH_HAVE_SDBUS
    if (!bus_ || !call.cookie) return;
    const auto start = Clock::now();
    while (secondsSince(start) < 10) {
      sd_bus_message* m = nullptr;
      const int r = sd_bus_process(bus_, &m);
      if (r < 0) return;
      uint64_t cookie = 0;
      const bool answer =
          m && sd_bus_message_get_reply_cookie(m, &cookie) >= 0 && cookie == call.cookie;
      sd_bus_message_unref(m);
      if (answer) return;
      if (r == 0) sd_bus_wait(bus_, 100'000);
    }
#endif
  }

 private:
  std::string address_;
#ifdef BENCH_HAVE_SDBUS
  sd_bus* bus_ = nullptr;
#endif
};

struct Figures {
  double medianMs = 0, worstMs = 0;
  double medianRoundTrips = 0, medianRequests = 0;
  int failed = 0;
  // Switches by a second start of the program.
  double handoffMs = 0, handoffWorstMs = 0, landedMs = 0;
  int handoffFailed = 0;
  // The same moves from a plain client: with the program's pause between showing and parking,
  // and without it.
  double plainMs = 0, plainNoPauseMs = 0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Each window is opened by a client of its own from `makers` (one per window).
Figures measure(Desktop& d, Relay& relay, Truth& truth, const std::string& vemble, int windows,
                int switches, std::vector<Maker> makers) {
  size_t nextMaker = 0;
  auto open = [&](int x, int y, int w, int h, const std::string& title) {
    makers[nextMaker++ % makers.size()].open(x, y, w, h, title);
  };
  auto endMakers = [&] {
    for (Maker& m : makers) ::close(m.orders);
    for (Maker& m : makers) end(m.pid, SIGKILL);
  };
  Figures fig;
  const std::string config =
      (std::filesystem::temp_directory_path() / ("vemble-bench-" + std::to_string(windows)))
          .string();
  std::filesystem::remove_all(config);
  std::filesystem::create_directories(config);
  const std::string tag = "w" + std::to_string(windows) + "-";
  const int half = windows / 2;
  for (int i = 0; i < half; ++i)
    open(40 + (i % 10) * 60, 40 + (i / 10) * 90 + (i % 10) * 20, 420, 300,
         tag + "main-" + std::to_string(i));

  // Only windows the window manager has taken on: one still unmanaged when the program starts
  // (openbox may still be starting) is a new window when it is managed later, and joins the
  // workspace active then.
  auto titled = [&](const std::string& prefix) {
    std::vector<xcb_window_t> out;
    const std::set<xcb_window_t> managed = truth.managed();
    for (const auto& [title, w] : truth.byTitle())
      if (title.starts_with(prefix) && managed.count(w)) out.push_back(w);
    return out;
  };
  std::vector<xcb_window_t> mainWindows, twoWindows;
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%d windows: %s\n", windows, what);
    endMakers();
    fig.failed = switches;
    return fig;
  };
  if (!waitUntil([&] { return (mainWindows = titled(tag + "main-")).size() == size_t(half); }, 20))
    return fail("the first workspace's windows were never all managed");

  // The relay carries bytes, not the file descriptors of shared-memory pictures: Qt would wait
  // for ever on the first panel it paints (the switch card) through the relay.
  const std::map<std::string, std::string> env{{"QT_QPA_PLATFORM", "xcb"},
                                               {"QT_XCB_NO_MITSHM", "1"},
                                               {"XDG_CONFIG_HOME", config},
                                               {"DBUS_SESSION_BUS_ADDRESS", d.bus}};
  auto withDisplay = [&](const std::string& display) {
    auto e = env;
    e["DISPLAY"] = display;
    return e;
  };
  const int log = ::open((config + "/vemble.log").c_str(), O_WRONLY | O_CREAT, 0600);
  pid_t program = spawn({vemble}, withDisplay(d.relayDisplay), log, log);
  ::close(log);
  const bool launched = waitUntil(
      [&] {
        std::ifstream f(config + "/vemble/com.vemble.app.json");
        std::stringstream s;
        s << f.rdbuf();
        return s.str().find("firstRunTrackV1") != std::string::npos;
      },
      30);
  pause(1.0);
  auto failRunning = [&](const char* what) {
    end(program, SIGKILL);
    std::ifstream f(config + "/vemble.log");
    std::stringstream text;
    text << f.rdbuf();
    std::fprintf(stderr, "the program's log:\n%s\n", text.str().c_str());
    std::filesystem::remove_all(config);
    return fail(what);
  };
  if (!launched) return failRunning("the program never finished its launch");

  // The command as a second start hands it over: one call on the bus, sent from a connection
  // made beforehand, so that no process start counts (a pager or a key daemon is already
  // running). Without sd-bus, dbus-send sends it and its start counts too.
  BusCaller bus(d.bus);
  auto command = [&](const std::string& url) { return bus.send(url); };
  bus.finish(command("vemble://new?name=Two"));
  if (!waitUntil([&] { return truth.placed({}, mainWindows); }, 20))
    return failRunning("the first workspace's windows did not leave for the new workspace");
  // One at a time, as a user opens windows: a burst of new windows is another matter.
  for (int i = 0; i < windows - half; ++i, pause(0.08))
    open(520 + (i % 10) * 50, 60 + (i / 10) * 90 + (i % 10) * 20, 400, 280,
         tag + "two-" + std::to_string(i));
  if (!waitUntil(
          [&] { return (twoWindows = titled(tag + "two-")).size() == size_t(windows - half); }, 20))
    return failRunning("the second workspace's windows were never all managed");
  pause(1.5);

  std::vector<double> times, trips, requests;
  for (int i = 0; i < switches; ++i) {
    const bool toMain = i % 2 == 0;
    const auto& on = toMain ? mainWindows : twoWindows;
    const auto& off = toMain ? twoWindows : mainWindows;
    const uint64_t before = relay.roundTrips(), requestsBefore = relay.requests();
    const auto start = Clock::now();
    const auto call = command(std::string("vemble://switch?name=") + (toMain ? "Main" : "Two"));
    const auto placedAt = truth.awaitPlaced(on, off, 10);
    const bool done = placedAt.has_value();
    const double ms =
        std::chrono::duration<double>(placedAt.value_or(Clock::now()) - start).count() * 1000;
    bus.finish(call);
    // What the switch still reads or writes after the last window settled counts too.
    pause(0.5);
    if (!done) {
      if (!fig.failed) {
        std::vector<bool> a = truth.onScreen(on), b = truth.onScreen(off);
        std::fprintf(stderr, "%d windows, switch %d: %d of %zu on screen, %d of %zu still on\n",
                     windows, i, int(std::count(a.begin(), a.end(), true)), on.size(),
                     int(std::count(b.begin(), b.end(), true)), off.size());
        truth.tell(on.front());
      }
      ++fig.failed;
      continue;
    }
    times.push_back(ms);
    trips.push_back(double(relay.roundTrips() - before));
    requests.push_back(double(relay.requests() - requestsBefore));
  }
  fig.medianMs = median(times);
  fig.worstMs = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
  fig.medianRoundTrips = median(trips);
  fig.medianRequests = median(requests);

  // As a user types it: a second start that hands its URL to the running program and exits.
  std::vector<double> handoffs, landed;
  for (int i = 0; i < switches; ++i) {
    const bool toMain = i % 2 == 0;
    const auto& on = toMain ? mainWindows : twoWindows;
    const auto& off = toMain ? twoWindows : mainWindows;
    const auto start = Clock::now();
    pid_t pid = spawn({vemble, std::string("vemble://switch?name=") + (toMain ? "Main" : "Two")},
                      withDisplay(d.display));
    int status = -1;
    ::waitpid(pid, &status, 0);
    const double handedMs = secondsSince(start) * 1000;
    const auto placedAt = truth.awaitPlaced(on, off, 10);
    const bool done = placedAt.has_value();
    const double placedMs =
        std::chrono::duration<double>(placedAt.value_or(Clock::now()) - start).count() * 1000;
    pause(0.5);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !done) {
      ++fig.handoffFailed;
      continue;
    }
    handoffs.push_back(handedMs);
    landed.push_back(placedMs);
  }
  fig.handoffMs = median(handoffs);
  fig.handoffWorstMs = handoffs.empty() ? 0 : *std::max_element(handoffs.begin(), handoffs.end());
  fig.landedMs = median(landed);

  end(program, SIGTERM);

  // The program put every window back on screen as it quit: a plain client now makes the same
  // switches, measured the same way.
  {
    PlainMover plain(d.display);
    std::vector<xcb_window_t> all = mainWindows;
    all.insert(all.end(), twoWindows.begin(), twoWindows.end());
    if (plain.learn(all)) {
      std::vector<double> paused, straight;
      for (int i = 0; i < 2 * switches + 1; ++i) {
        const bool toMain = i % 2 == 0;
        const auto& on = toMain ? mainWindows : twoWindows;
        const auto& off = toMain ? twoWindows : mainWindows;
        const bool withPause = i % 4 < 2;
        const auto start = Clock::now();
        plain.show(on);
        if (withPause) pause(0.017);
        plain.park(off);
        const auto placedAt = truth.awaitPlaced(on, off, 10);
        const bool done = placedAt.has_value();
        const double ms =
            std::chrono::duration<double>(placedAt.value_or(Clock::now()) - start).count() * 1000;
        pause(0.5);
        if (!done || i == 0) continue;  // the first one only parks what the program put back
        (withPause ? paused : straight).push_back(ms);
      }
      fig.plainMs = median(paused);
      fig.plainNoPauseMs = median(straight);
    }
  }

  // VEMBLE_BENCH_LOGS=<folder> keeps each size's program log there (its closing line of every
  // switch tells the phases apart).
  if (const char* logs = std::getenv("VEMBLE_BENCH_LOGS")) {
    std::error_code ignored;
    std::filesystem::copy_file(
        config + "/vemble.log",
        std::filesystem::path(logs) / ("vemble-" + std::to_string(windows) + ".log"),
        std::filesystem::copy_options::overwrite_existing, ignored);
  }
  if (fig.failed) {
    std::ifstream f(config + "/vemble.log");
    std::stringstream text;
    text << f.rdbuf();
    std::string all = text.str();
    std::fprintf(stderr, "the program's log ends:\n%s\n",
                 all.substr(all.size() > 3000 ? all.size() - 3000 : 0).c_str());
  }
  endMakers();
  std::filesystem::remove_all(config);
  return fig;
}

}  // namespace

int main(int argc, char** argv) {
  std::string vemble = argc > 1 ? argv[1] : "";
  if (vemble.empty()) {
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    vemble = (self.parent_path().parent_path() / "src" / "vemble").string();
  }
  const int switches = argc > 2 ? std::max(2, std::atoi(argv[2])) : 21;
  if (::access(vemble.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no vemble program at %s\n", vemble.c_str());
    return 1;
  }
  Desktop d;
  if (!startDesktop(d)) {
    std::fprintf(stderr, "could not start Xvfb, openbox and a session bus\n");
    return 1;
  }
  // The clients are forked before the relay's thread exists.
  std::map<int, std::vector<Maker>> makers;
  // VEMBLE_BENCH_WINDOWS=<n> measures that one size alone.
  std::vector<int> sizes{10, 50, 100};
  if (const char* only = std::getenv("VEMBLE_BENCH_WINDOWS"))
    sizes = {std::max(2, std::atoi(only))};
  for (int windows : sizes)
    for (int i = 0; i < windows; ++i) makers[windows].push_back(forkMaker(d.display));
  // The relay takes a display number of its own, the first free one above the server's.
  std::optional<Relay> relay;
  int number = std::atoi(d.display.c_str() + 1) + 1;
  for (int tries = 0; tries < 64; ++tries, ++number) {
    relay.emplace();
    if (relay->listen(number, d.display.substr(1))) break;
    relay.reset();
  }
  if (!relay) {
    std::fprintf(stderr, "could not open the relay's socket\n");
    return 1;
  }
  d.relayDisplay = ":" + std::to_string(number);
  Truth truth(d.display);

  std::printf("switch on Xvfb + openbox, %d switches per size (median; worst)\n", switches);
  std::map<int, Figures> all;
  for (int windows : sizes) {
    Figures f = measure(d, *relay, truth, vemble, windows, switches, makers[windows]);
    all[windows] = f;
    // Half the windows leave and half arrive in every switch.
    const double target = windows <= 10 ? 25 : windows >= 100 ? 40 : 0;
    std::printf(
        "%3d windows: %7.1f ms (worst %7.1f ms, target_ms %s%s), %6.0f X requests (%.1f per "
        "window moved), %4.0f round trips per switch%s\n",
        windows, f.medianMs, f.worstMs, target ? std::to_string(int(target)).c_str() : "-",
        target ? (f.medianMs <= target ? ", met" : ", missed") : "", f.medianRequests,
        f.medianRequests / windows, f.medianRoundTrips,
        f.failed ? (" — " + std::to_string(f.failed) + " switches never settled").c_str() : "");
    std::printf(
        "%3d windows, the same moves from a plain client: %5.1f ms with the 17 ms pause between "
        "showing and parking, %5.1f ms without (the server's and window manager's part); the "
        "program's own beyond it: %5.1f ms\n",
        windows, f.plainMs, f.plainNoPauseMs, f.medianMs - f.plainMs);
    std::printf(
        "%2d windows, by `vemble URL`: handed over in %5.1f ms (worst %5.1f ms, target_ms 30, "
        "%s), every window in place after %6.1f ms%s\n",
        windows, f.handoffMs, f.handoffWorstMs, f.handoffMs <= 30 ? "met" : "missed", f.landedMs,
        f.handoffFailed
            ? (" — " + std::to_string(f.handoffFailed) + " starts failed or never settled").c_str()
            : "");
  }
  // A round trip more or less is the timing of the server's events, not growth: under one per
  // twenty added windows counts as flat. The machine's load does not change these counts.
  const Figures& few = all.begin()->second;
  const Figures& many = all.rbegin()->second;
  const int fewN = all.begin()->first, manyN = all.rbegin()->first;
  if (manyN > fewN) {
    const double perWindow = (many.medianRoundTrips - few.medianRoundTrips) / (manyN - fewN);
    const double requestsPerWindow = (many.medianRequests - few.medianRequests) / (manyN - fewN);
    std::printf(
        "round trips that do not grow with the windows (%s: %.0f at %d, %.0f at %d, %+.2f per "
        "added "
        "window, target under 0.05); X requests %+.1f per added window (each moved window needs "
        "its move)\n",
        perWindow < 0.05 ? "met" : "missed", few.medianRoundTrips, fewN, many.medianRoundTrips,
        manyN, perWindow, requestsPerWindow);
  }
  std::fflush(stdout);
  end(d.busPid);
  end(d.wm);
  end(d.xvfb);
  return 0;
}
