/*
 * Drives an X client living in a child process. The calls that open, change or close windows each
 * become one text line on a pipe, and the child's loop parses that line, issues the xcb requests
 * and flushes them. Nothing comes back over the pipe: open learns the outcome by polling the
 * server through XTruth, while the others return without knowing it. The child finds its windows
 * by title, in a map the parent does not see.
 */
#include "x11/WindowMaker.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace vemble::test {

namespace {

// Blocks for the server's reply. The 0 creates a missing atom instead of failing, and a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t makerAtom(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

void setText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
             const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8,
                      static_cast<uint32_t>(text.size()), text.data());
}

// The maker's own life: orders on stdin, "open <x> <y> <w> <h> <title>" and "close <title>",
// until stdin closes.
[[noreturn]] void runMaker() {
  // The null name makes xcb read DISPLAY, which the constructor set to the test's server.
  // xcb_connect returns an object even on failure, hence the separate error check.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) std::_Exit(1);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_atom_t netName = makerAtom(c, "_NET_WM_NAME"), utf8 = makerAtom(c, "UTF8_STRING"),
                   netPid = makerAtom(c, "_NET_WM_PID");
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  std::map<std::string, xcb_window_t> windows;
  std::string pending;
  // Watching the X connection as well as stdin lets the loop drop unwanted events and notice a
  // server that has gone.
  pollfd fds[2] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  while (true) {
    ::poll(fds, 2, -1);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) std::free(e);
    if (xcb_connection_has_error(c)) std::_Exit(1);
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    char buf[512];
    ssize_t n = ::read(0, buf, sizeof buf);
    // Zero bytes means every write end of the pipe is closed. _Exit skips static destructors,
    // since this runs in the middle of static initialisation.
    if (n <= 0) std::_Exit(0);
    pending.append(buf, static_cast<size_t>(n));
    size_t end;
    // One read may hold several orders or part of one: after "close a\nclo", "close a" is carried
    // out and "clo" waits for the next read.
    while ((end = pending.find('\n')) != std::string::npos) {
      std::istringstream line(pending.substr(0, end));
      pending.erase(0, end + 1);
      std::string verb, title;
      line >> verb;
      if (verb == "open" || verb == "dialog" || verb == "popup") {
        std::string parent;
        if (verb == "dialog") line >> parent;
        int x, y, w, h;
        line >> x >> y >> w >> h;
        std::getline(line >> std::ws, title);
        const bool popup = verb == "popup", dialog = verb == "dialog";
        xcb_window_t win = xcb_generate_id(c);
        // The values must follow the order of the mask bits: back pixel first, then
        // override-redirect.
        uint32_t values[] = {screen->white_pixel, popup ? 1u : 0u};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, static_cast<int16_t>(x),
                          static_cast<int16_t>(y), static_cast<uint16_t>(w),
                          static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
        setText(c, win, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
        setText(c, win, netName, utf8, title);
        // The length is given because the text holds two NUL-terminated strings, 12 bytes each;
        // without it the string would end at the first NUL.
        setText(c, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                std::string("vemblemaker\0VembleMaker\0", 24));
        setText(c, win, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (dialog) {
          // A transient dialog of the parent, placed by the window manager (over its parent).
          auto it = windows.find(parent);
          const xcb_window_t of = it == windows.end() ? xcb_window_t(0) : it->second;
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_TRANSIENT_FOR,
                              XCB_ATOM_WINDOW, 32, 1, &of);
          const xcb_atom_t type = makerAtom(c, "_NET_WM_WINDOW_TYPE"),
                           kind = makerAtom(c, "_NET_WM_WINDOW_TYPE_DIALOG");
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, type, XCB_ATOM_ATOM, 32, 1, &kind);
        }
        // WM_NORMAL_HINTS: a position the user asked for, so the window manager keeps it; a
        // dialog asks for its size only.
        uint32_t hints[18] = {};
        hints[0] = dialog ? 2u | 8u : 1u | 2u | 4u | 8u;  // USPosition, USSize, PPosition, PSize
        hints[1] = static_cast<uint32_t>(x);
        hints[2] = static_cast<uint32_t>(y);
        hints[3] = static_cast<uint32_t>(w);
        hints[4] = static_cast<uint32_t>(h);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        // Mapped last, so that the window manager finds the properties already set when it handles
        // the request.
        xcb_map_window(c, win);
        // A reused title now leads to the newer window; the older one stays open but can no longer
        // be reached by an order.
        windows[title] = win;
      } else if (verb == "icon") {
        // Three pictures, the large one half transparent: 16 red, 128 blue, 48 green.
        std::getline(line >> std::ws, title);
        if (auto it = windows.find(title); it != windows.end()) {
          std::vector<uint32_t> icons;
          for (auto [side, argb] : {std::pair<uint32_t, uint32_t>{16, 0xFFFF0000},
                                    {128, 0x800000FF},
                                    {48, 0xFF00FF00}}) {
            // Each picture is width, height, then its pixels, so the three take 6 + 256 + 16384 +
            // 2304 = 18950 values.
            icons.push_back(side);
            icons.push_back(side);
            icons.insert(icons.end(), size_t{side} * side, argb);
          }
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, it->second, makerAtom(c, "_NET_WM_ICON"),
                              XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icons.size()),
                              icons.data());
        }
      } else if (verb == "close") {
        std::getline(line >> std::ws, title);
        if (auto it = windows.find(title); it != windows.end()) {
          xcb_destroy_window(c, it->second);
          windows.erase(it);
        }
      }
      // Requests sit in xcb's buffer until flushed, and the next poll could otherwise sleep with
      // them unsent.
      xcb_flush(c);
    }
  }
}

// Before main: a test program started as a maker is only that.
const bool makerChecked = [] {
  // The variable's presence counts, not its value. The constructor puts it in the child's
  // environment only, so the parent goes on to main.
  if (std::getenv("VEMBLE_WINDOW_MAKER")) runMaker();
  return true;
}();

}  // namespace

// If the pipe or the spawn fails, pid_ stays 0 and ok() is false.
WindowMaker::WindowMaker(XServer& server, XTruth& truth) : truth_(truth) {
  (void)makerChecked;
  int fds[2];
  if (::pipe(fds) != 0) return;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  env.push_back("DISPLAY=" + server.display());
  env.push_back("VEMBLE_WINDOW_MAKER=1");
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, as a further push_back could move the strings
  // they point into.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> words = tiedToThisProgram({"/proc/self/exe"});
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  // The child must not keep its own copy of the write end, or closing the parent's would never
  // bring end of input.
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  to_ = fds[1];
}

WindowMaker::~WindowMaker() {
  if (to_ >= 0) ::close(to_);
  kill();
}

// Waits for the process to end, so no zombie remains, then clears pid_ so that a second call does
// nothing. The guard also matters because a pid of 0 would signal the caller's own process group.
void WindowMaker::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

void WindowMaker::setIcons(const std::string& title) {
  order("icon " + title);
}

// The newline ends the order, so a title must not contain one. Without a pipe the order is
// dropped.
void WindowMaker::order(const std::string& line) {
  if (to_ < 0) return;
  std::string text = line + "\n";
  (void)!::write(to_, text.data(), text.size());
}

// Coordinates are cut to whole pixels, 80.7 becoming 80. The title goes last because the child
// takes the rest of the line, spaces included.
void WindowMaker::openNow(const std::string& title, Rect frame) {
  order("open " + std::to_string(int(frame.x)) + " " + std::to_string(int(frame.y)) + " " +
        std::to_string(int(frame.w)) + " " + std::to_string(int(frame.h)) + " " + title);
}

// Looks up to 1000 times, 10 ms apart, so gives up after about ten seconds. The search is by title
// alone, so the title should be unique on the server. An empty result does not withdraw the order.
std::optional<xcb_window_t> WindowMaker::open(const std::string& title, Rect frame) {
  openNow(title, frame);
  for (int i = 0; i < 1000; ++i) {
    if (auto w = truth_.byTitle(title); w && truth_.shown(*w)) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// The parent's title must be a single word, since the child reads it up to the first space. The
// two zeros only fill the position fields, which the dialog's hints do not claim.
void WindowMaker::dialogNow(const std::string& parent, const std::string& title, Size size) {
  order("dialog " + parent + " 0 0 " + std::to_string(int(size.w)) + " " +
        std::to_string(int(size.h)) + " " + title);
}

void WindowMaker::popupNow(const std::string& title, Rect frame) {
  order("popup " + std::to_string(int(frame.x)) + " " + std::to_string(int(frame.y)) + " " +
        std::to_string(int(frame.w)) + " " + std::to_string(int(frame.h)) + " " + title);
}

// A title the child does not know is ignored.
void WindowMaker::close(const std::string& title) {
  order("close " + title);
}

}  // namespace vemble::test
