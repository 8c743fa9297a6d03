// The settings window on a real X desktop: Xvfb and openbox, the real `vemble` program running in
// the background over a private session bus, and `vemble` started again as a user does to open
// its settings. It measures the time from that second start to the settings window mapped (the X
// server's answer): the first opening, which builds the window, and the openings after it closed.
//
//   bench_settings_x11 [path/to/vemble] [openings]

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Opens the settings window repeatedly in a private desktop and prints how long each opening took
// to become visible. The desktop is built in a fixed order, server, window manager, then bus,
// since each helper's address comes from the step before or is needed by the program. One
// long-lived program instance is started and waited for. Then each round starts a second instance,
// polls the X server until a settings page is viewable, asks the window manager to close it and
// waits until it is gone. Once the program is started, each return goes through one teardown that
// ends the children and deletes the temporary home.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Compared with the slowest opening, the first included, not with the median.
constexpr double kTargetMs = 200;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count() * 1000;
}

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Tests the condition before looking at the clock, so it is tried at least once. The limit is
// checked only between tries, so a slow condition can overrun it.
bool waitUntil(const std::function<bool()>& done, double seconds) {
  const auto start = Clock::now();
  while (!done()) {
    if (msSince(start) > seconds * 1000) return false;
    // This step bounds the resolution of the measurement: a window can be mapped for about 0.5 ms,
    // plus the cost of one query, before it is noticed.
    pause(0.0005);
  }
  return true;
}

// Starts a program found through PATH and returns its pid, or 0 on failure. Both output streams go
// to outFd, or to /dev/null when it is negative.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            int outFd = -1) {
  std::vector<std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string v(*e);
    // Inherited variables that the caller overrides are dropped, so that a name such as DISPLAY
    // doesn't appear twice with the old value first.
    if (!env.count(v.substr(0, v.find('=')))) all.push_back(v);
  }
  for (const auto& [k, v] : env) all.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& e : all) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The argument array needs writable char pointers, so they point into this copy, which must
  // outlive the spawn call.
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (outFd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, outFd, 1);
    posix_spawn_file_actions_adddup2(&fa, outFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void end(pid_t pid, int sig = SIGTERM) {
  // A pid of 0 means never started. Passed on, kill(0) would signal the benchmark's own process
  // group.
  if (pid <= 0) return;
  ::kill(pid, sig);
  ::waitpid(pid, nullptr, 0);
}

// Reads one byte at a time so nothing after the newline is consumed. It also stops at end of file,
// so a child that exits without writing gives an empty string.
std::string readLine(int fd) {
  std::string text;
  char ch;
  while (::read(fd, &ch, 1) == 1 && ch != '\n') text += ch;
  return text;
}

std::string contentsOf(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The server's answers, through a connection of the benchmark's own.
class Truth {
 public:
  explicit Truth(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    clients_ = atom("_NET_CLIENT_LIST");
    close_ = atom("_NET_CLOSE_WINDOW");
    name_ = atom("_NET_WM_NAME");
    utf8_ = atom("UTF8_STRING");
  }
  ~Truth() { xcb_disconnect(c_); }
  bool ok() const { return c_ && !xcb_connection_has_error(c_); }

  // A managed client titled as a settings page that the server shows.
  std::optional<xcb_window_t> shownSettings() {
    // Windows may vanish between these requests. A null reply then becomes an empty title or "not
    // viewable", and the search goes on.
    for (xcb_window_t w : managed()) {
      if (!isPage(title(w))) continue;
      auto* a = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
      // Viewable requires every ancestor to be mapped too, so a client whose frame is still
      // unmapped doesn't count as shown.
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      if (viewable) return w;
    }
    return std::nullopt;
  }
  // Asks the window manager to close the window, as a pager's close button does.
  void close(xcb_window_t w) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = w;
    m.type = close_;
    m.data.data32[0] = XCB_CURRENT_TIME;
    m.data.data32[1] = 2;
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for such requests.
    xcb_send_event(c_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&m));
    xcb_flush(c_);
  }

 private:
  static bool isPage(const std::string& t) {
    // Titles must match exactly. A settings page missing from this list would be reported as a
    // window that never showed.
    for (const char* page : {"General", "Workspaces", "Pinned Apps", "Dodar Idovav", "Keyboard",
                             "Workspace Pie", "App Pie", "Window Pie", "Pie Look & Feel", "About"})
      if (t == page) return true;
    return false;
  }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  std::vector<xcb_window_t> managed() {
    std::vector<xcb_window_t> out;
    auto* p = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, clients_, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (p) {
      auto* ids = static_cast<xcb_window_t*>(xcb_get_property_value(p));
      // The length is in bytes and each id takes 4, so 12 bytes give 3 windows. A missing property
      // has length 0 and gives an empty list.
      out.assign(ids, ids + xcb_get_property_value_length(p) / 4);
    }
    std::free(p);
    return out;
  }
  std::string title(xcb_window_t w) {
    auto* p = xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name_, utf8_, 0, 256), nullptr);
    std::string t;
    if (p)
      t.assign(static_cast<char*>(xcb_get_property_value(p)), xcb_get_property_value_length(p));
    std::free(p);
    return t;
  }
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_atom_t clients_ = 0, close_ = 0, name_ = 0, utf8_ = 0;
};

struct Desktop {
  std::string display, bus;
  pid_t xvfb = 0, wm = 0, busPid = 0;
};

// Fills in the pids as it goes and returns false as soon as one step fails.
bool startDesktop(Desktop& d) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  // Xvfb picks a free display number itself and writes it to the inherited pipe. With -noreset the
  // server survives the moments when its last client disconnects, which the readiness polling
  // below causes.
  d.xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1440x900x24",
                  "-nolisten", "tcp", "-noreset"},
                 {});
  ::close(fds[1]);
  const std::string number = readLine(fds[0]);
  ::close(fds[0]);
  if (!d.xvfb || number.empty()) return false;
  d.display = ":" + number;
  d.wm = spawn({"openbox", "--sm-disable"}, {{"DISPLAY", d.display}});
  // Up once it names itself on the root.
  const bool ready = waitUntil(
      [&] {
        xcb_connection_t* c = xcb_connect(d.display.c_str(), nullptr);
        auto* a = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 24, "_NET_SUPPORTING_WM_CHECK"),
                                        nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        auto* p = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, a ? a->atom : 0, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // One window id is 4 bytes; any other length means the property isn't set yet.
        const bool up = p && xcb_get_property_value_length(p) == 4;
        std::free(p);
        std::free(a);
        xcb_disconnect(c);
        return up;
      },
      10);
  if (!ready) return false;
  // The check window can appear before openbox starts managing windows, so it gets some more time.
  pause(1.0);
  int out[2];
  if (::pipe(out) != 0) return false;
  // With --nofork the daemon stays the process whose pid is kept, so end() can stop it. Its
  // address arrives as one line on the pipe.
  d.busPid = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, {}, out[1]);
  ::close(out[1]);
  d.bus = readLine(out[0]);
  ::close(out[0]);
  return !d.bus.empty();
}

// Takes a copy because it sorts. For an even count it returns the upper middle value: of 10
// values, the sixth smallest.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string vemble = argc > 1 ? argv[1] : "";
  if (vemble.empty()) {
    // Goes from the benchmark's folder to its sibling: /b/bench/bench_settings_x11 gives
    // /b/src/vemble.
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    vemble = (self.parent_path().parent_path() / "src" / "vemble").string();
  }
  // At least 2, so there is an opening after the first to take a median of. Text that isn't a
  // number reads as 0 and becomes 2 as well.
  const int openings = argc > 2 ? std::max(2, std::atoi(argv[2])) : 11;
  if (::access(vemble.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no vemble program at %s\n", vemble.c_str());
    return 1;
  }
  Desktop d;
  if (!startDesktop(d)) {
    std::fprintf(stderr, "could not start Xvfb, openbox and a session bus\n");
    return 1;
  }
  // The pid in the name keeps simultaneous runs apart, and the user's own settings stay untouched.
  const std::string home = (std::filesystem::temp_directory_path() /
                            ("vemble-bench-settings-" + std::to_string(::getpid())))
                               .string();
  std::filesystem::create_directories(home + "/config/vemble");
  // A user who has seen the tour: no first card stands in the way.
  std::ofstream(home + "/config/vemble/com.vemble.app.json") << R"({"hasSeenWelcome": true})";
  const std::map<std::string, std::string> env{{"DISPLAY", d.display},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"HOME", home},
                                               {"XDG_CONFIG_HOME", home + "/config"},
                                               {"XDG_DATA_HOME", home + "/data"},
                                               {"DBUS_SESSION_BUS_ADDRESS", d.bus}};
  const int log = ::open((home + "/vemble.log").c_str(), O_WRONLY | O_CREAT, 0600);
  const pid_t program = spawn({vemble}, env, log);
  ::close(log);
  Truth truth(d.display);
  // Ends the program while its bus and display still exist, then the helpers, and removes the
  // folder last, when the program can no longer write to it.
  auto finish = [&](int status) {
    end(program);
    end(d.busPid);
    end(d.wm);
    end(d.xvfb);
    std::filesystem::remove_all(home);
    return status;
  };
  // The settings file written above lacks this key, so finding it means the running program has
  // saved the file.
  const bool launched =
      truth.ok() && waitUntil(
                        [&] {
                          return contentsOf(home +
                                            "/config/vemble/"
                                            "com.vemble.app.json")
                                     .find("firstRunTrackV1") != std::string::npos;
                        },
                        30);
  if (!launched) {
    std::fprintf(stderr, "the program never finished its launch:\n%s\n",
                 contentsOf(home + "/vemble.log").c_str());
    return finish(1);
  }
  // The launch's own work (the first reads of the desktop) is over.
  pause(2.0);

  std::vector<double> times;
  for (int i = 0; i < openings; ++i) {
    const auto start = Clock::now();
    const pid_t again = spawn({vemble}, env);
    std::optional<xcb_window_t> window;
    // The condition also stores the window it found, so the window is set whenever shown is true.
    const bool shown = waitUntil([&] { return (window = truth.shownSettings()).has_value(); }, 10);
    // Taken before waiting for the second process, so its exit time doesn't count.
    const double ms = msSince(start);
    ::waitpid(again, nullptr, 0);
    if (!shown) {
      std::fprintf(stderr, "opening %d: the settings window never showed\n", i + 1);
      return finish(1);
    }
    times.push_back(ms);
    // Closed as its close button closes it, and given time to settle before the next opening.
    truth.close(*window);
    // Without this wait the next round could find the old window still up and record a time near
    // zero.
    if (!waitUntil([&] { return !truth.shownSettings(); }, 10)) {
      std::fprintf(stderr, "opening %d: the settings window never closed\n", i + 1);
      return finish(1);
    }
    pause(0.5);
  }
  const double first = times.front();
  const std::vector<double> later(times.begin() + 1, times.end());
  const double worst = *std::max_element(times.begin(), times.end());
  std::printf(
      "settings window on Xvfb + openbox, from a second `vemble` start to the window mapped: "
      "first %.1f ms, then %.1f ms (median of %zu; worst of all %.1f ms, target_ms %d, %s)\n",
      first, median(later), later.size(), worst, int(kTargetMs),
      worst <= kTargetMs ? "met" : "missed");
  // Puts the result out before the teardown, which waits for four processes.
  std::fflush(stdout);
  // A missed target still exits with 0; a nonzero status means that the measurement itself could
  // not be completed.
  return finish(0);
}
