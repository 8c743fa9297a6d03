#include "platform/x11/X11Input.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xinput.h>
// The XKB header names a field after a C++ keyword.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#ifdef __clang__
#pragma clang diagnostic pop
#endif
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>

#include "input/core/Modifiers.h"
#include "platform/Log.h"
#include "platform/Platform.h"

namespace vemble::plat::x11 {

namespace {

// How long a grabbed press waits for the tap's verdict before it goes on as if passed, so that a
// stuck tap never freezes the keyboard.
constexpr auto kVerdictTimeout = std::chrono::milliseconds(1000);
// A verdict no grabbed press took within this long belongs to none.
constexpr auto kStalePress = std::chrono::seconds(5);
// How often a key another client holds is asked for again, so that it is ours soon after that
// client lets it go.
constexpr auto kAskRefusedAgain = std::chrono::seconds(60);

}  // namespace

// What the reader thread, the tap's run loop and the ports share; outlives either side.
struct X11Input::Shared {
  xcb_connection_t* c = nullptr;
  std::mutex m;
  // Wakes the reader from its wait on a frozen keyboard when the keyboard thaws or at teardown.
  int wake = -1;
  void signal() const {
    uint64_t one = 1;
    if (wake >= 0) (void)!::write(wake, &one, sizeof one);
  }
  struct Tap {
    uint64_t mask = 0;
    TapCallback callback;
    std::shared_ptr<Source> source;
    bool enabled = true;
  };
  std::shared_ptr<Tap> tap;
  std::vector<X11Core::KeyGrab> grabs;
  std::set<X11Core::KeyGrab> refused;  // held by another client when last asked
  // The modifiers of the lock keys in the server's keymap: every grab is made with each
  // combination of them, so that a shortcut works whatever lock is on.
  X11Core::LockMasks locks;
  // When the refused grabs were last asked for again.
  std::chrono::steady_clock::time_point refusedAsked;
  // The key whose swallowed press holds the keyboard until it is let go: its repeats and the
  // keys typed meanwhile come to the grab without freezing anything.
  std::optional<uint8_t> activeGrab;
  // The keys (not modifiers) down now whose presses our grabs took, and whether the keyboard
  // stays held until they are up: a pie that closes while its key is still down keeps that key's
  // repeats and release from the focused client.
  std::set<uint8_t> keysDown;
  bool keptUntilUp = false;
  std::function<Point(Point)> toWindowServer;
  // The raw presses of grabbed keys with the tap's verdicts (true passes), oldest first. Raw
  // events come at once, the grabbed presses only as the keyboard thaws: each grabbed press takes
  // the oldest verdict of its key.
  struct Press {
    uint64_t id = 0;
    std::optional<bool> pass;
    std::chrono::steady_clock::time_point at;
  };
  std::map<uint8_t, std::deque<Press>> presses;
  uint64_t nextPress = 1;
  // The grabbed press the keyboard waits at.
  struct Frozen {
    uint8_t keycode = 0;
    std::chrono::steady_clock::time_point since;
  };
  std::optional<Frozen> frozen;
  // Keys this program posted that the raw stream has not shown yet, by (X key code, down).
  std::map<std::pair<uint8_t, bool>, int> ownPosts;
  // Modifier keys pressed for a posted key, released with it.
  std::map<int64_t, std::vector<uint8_t>> postedMods;
  // The global monitors, each delivering on the main loop.
  struct Monitor {
    uint64_t mask = 0;
    std::function<void(const TapEvent&)> fn;
    std::shared_ptr<Source> source;
  };
  std::vector<std::shared_ptr<Monitor>> monitors;

  // Lets the keyboard go on: the press reaches its client (replayed) or stays with us. Under m.
  void allow(uint8_t keycode, bool pass) {
    if (frozen) signal();
    frozen.reset();
    if (!pass)
      activeGrab = keycode;
    else if (activeGrab == keycode)
      // Replayed: the grab its repeat took again ends here.
      activeGrab.reset();
    if (!c) return;
    xcb_allow_events(c, pass ? XCB_ALLOW_REPLAY_KEYBOARD : XCB_ALLOW_ASYNC_KEYBOARD,
                     XCB_CURRENT_TIME);
    xcb_flush(c);
  }
  // Thaws the keyboard when the verdict it waits for is in. Under m.
  void settle() {
    if (!frozen) return;
    auto it = presses.find(frozen->keycode);
    if (it == presses.end() || it->second.empty() || !it->second.front().pass) return;
    const bool pass = *it->second.front().pass;
    it->second.pop_front();
    if (it->second.empty()) presses.erase(it);
    allow(frozen->keycode, pass);
  }
  // The tap's verdict on one raw press. Under m.
  void answer(uint8_t keycode, uint64_t id, bool pass) {
    auto it = presses.find(keycode);
    if (it == presses.end()) return;
    for (Press& p : it->second)
      if (p.id == id) p.pass = pass;
    settle();
  }
};

class X11Input::Port final : public TapPort {
 public:
  Port(std::shared_ptr<Shared> shared, std::shared_ptr<Shared::Tap> tap)
      : shared_(std::move(shared)), tap_(std::move(tap)) {}
  ~Port() override { invalidate(); }
  bool enabled() override {
    std::lock_guard g(shared_->m);
    return tap_ && tap_->enabled;
  }
  void setEnabled(bool on) override {
    std::lock_guard g(shared_->m);
    if (tap_) tap_->enabled = on;
  }
  void invalidate() override {
    std::lock_guard g(shared_->m);
    if (!tap_) return;
    tap_->enabled = false;
    if (shared_->tap == tap_) shared_->tap = nullptr;
    tap_->source.reset();
    tap_ = nullptr;
  }

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Shared::Tap> tap_;
};

// ---- Connecting ----

std::unique_ptr<X11Input> X11Input::open(const std::string& display, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<X11Input> in(new X11Input());
  int screen = 0;
  in->c_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
  if (!in->c_ || xcb_connection_has_error(in->c_)) return fail("cannot connect to the X server");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(in->c_));
  for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return fail("the X server has no such screen");
  in->root_ = it.data->root;
  in->shared_ = std::make_shared<Shared>();
  in->shared_->c = in->c_;

  const xcb_query_extension_reply_t* xi = xcb_get_extension_data(in->c_, &xcb_input_id);
  if (!xi || !xi->present) return fail("the X server has no XInput");
  auto version =
      xcb_input_xi_query_version_reply(in->c_, xcb_input_xi_query_version(in->c_, 2, 2), nullptr);
  bool xi22 = version && (version->major_version > 2 ||
                          (version->major_version == 2 && version->minor_version >= 2));
  std::free(version);
  if (!xi22) return fail("the X server has no XInput 2.2");
  in->xiOpcode_ = xi->major_opcode;

  const xcb_query_extension_reply_t* test = xcb_get_extension_data(in->c_, &xcb_test_id);
  if (!test || !test->present) return fail("the X server has no XTest");
  auto xkb = xcb_xkb_use_extension_reply(in->c_, xcb_xkb_use_extension(in->c_, 1, 0), nullptr);
  bool xkbOk = xkb && xkb->supported;
  std::free(xkb);
  if (!xkbOk) return fail("the X server has no XKB");

  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
             XCB_INPUT_XI_EVENT_MASK_RAW_MOTION};
  xcb_input_xi_select_events(in->c_, in->root_, 1, &mask.head);
  // A window of our own to wake the reader with at teardown.
  in->wakeWindow_ = xcb_generate_id(in->c_);
  xcb_create_window(in->c_, XCB_COPY_FROM_PARENT, in->wakeWindow_, in->root_, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  in->shared_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (in->shared_->wake < 0) return fail("cannot make an eventfd");
  in->capsOn_ = in->isOn();
  in->shared_->locks = in->readLockMasks();
  // A held key repeats as presses alone, no release between them: a held pie key is not let go.
  auto flags = xcb_xkb_per_client_flags_reply(
      in->c_,
      xcb_xkb_per_client_flags(in->c_, XCB_XKB_ID_USE_CORE_KBD,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                               XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
      nullptr);
  in->detectableRepeat_ = flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
  std::free(flags);
  xcb_flush(in->c_);
  in->reader_ = std::thread([p = in.get()] { p->readEvents(); });
  return in;
}

X11Input::~X11Input() {
  stopping_ = true;
  if (reader_.joinable()) {
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = wakeWindow_;
    xcb_send_event(c_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&wake));
    xcb_flush(c_);
    shared_->signal();
    reader_.join();
  }
  if (shared_) {
    std::lock_guard g(shared_->m);
    shared_->c = nullptr;
    if (shared_->wake >= 0) ::close(std::exchange(shared_->wake, -1));
  }
  if (c_) xcb_disconnect(c_);
}

// ---- Reading ----

void X11Input::readEvents() {
  const int xfd = xcb_get_file_descriptor(c_);
  while (!stopping_) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    {
      std::lock_guard g(shared_->m);
      if (shared_->frozen) deadline = shared_->frozen->since + kVerdictTimeout;
    }
    xcb_generic_event_t* ev = nullptr;
    if (!pending_.empty()) {
      ev = pending_.front();
      pending_.pop_front();
    } else if (!deadline) {
      // Blocks inside XCB, which also hands over the events another thread's round trip read off
      // the socket: a poll() on the socket alone would sleep past those.
      ev = xcb_wait_for_event(c_);
      if (!ev) break;
    } else if (!(ev = xcb_poll_for_event(c_))) {
      // The keyboard waits for the tap's verdict: until an event, the thaw or the deadline.
      if (xcb_connection_has_error(c_)) break;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      pollfd fds[2] = {{xfd, POLLIN, 0}, {shared_->wake, POLLIN, 0}};
      ::poll(fds, 2, static_cast<int>(std::max<int64_t>(0, left.count())));
      uint64_t count;
      while (::read(shared_->wake, &count, sizeof count) > 0) {
      }
      // A tap that never answered lets the keyboard go on.
      std::lock_guard g(shared_->m);
      if (auto& f = shared_->frozen;
          f && std::chrono::steady_clock::now() - f->since >= kVerdictTimeout) {
        const uint8_t kc = f->keycode;
        logf("", Level::Error, "X11 input: no verdict for key %d; passed on", int(kc));
        if (auto it = shared_->presses.find(kc); it != shared_->presses.end()) {
          it->second.pop_front();
          if (it->second.empty()) shared_->presses.erase(it);
        }
        shared_->allow(kc, true);
      }
      continue;
    }
    const uint8_t type = ev->response_type & 0x7f;
    // The server sends an event to us as a raw event, as an event of one of our grabs, or both,
    // depending on the grab (a refused one sends no grab events, an activated key grab no raw
    // ones): each is read from whichever copy comes first, the other copy is passed over.
    if (type == XCB_GE_GENERIC) {
      auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(ev);
      if (ge->extension == xiOpcode_) {
        auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(ev);
        if (firstCopy(ge->event_type, raw->detail, raw->time, false))
          onRaw(ge->event_type, raw->detail, raw->flags);
      }
    } else if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
      auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
      const uint16_t as =
          type == XCB_KEY_PRESS ? XCB_INPUT_RAW_KEY_PRESS : XCB_INPUT_RAW_KEY_RELEASE;
      bool held, repeatTookGrab = false;
      {
        std::lock_guard g(shared_->m);
        held = shared_->activeGrab || holding_ || holdingKeys_ || shared_->keptUntilUp;
        // The key of a swallowed press repeats: each repeat ends its passive grab and takes it
        // again, freezing the keyboard like a first press.
        if (type == XCB_KEY_PRESS && shared_->activeGrab == k->detail && !holding_ &&
            !holdingKeys_) {
          repeatTookGrab = true;
          held = false;
        }
      }
      if (type == XCB_KEY_RELEASE && !detectableRepeat_ && repeatRelease(*k)) {
        // Without detectable repeats the server sends a release and a press for each repeat:
        // the key is still held, only the press is read.
        std::free(ev);
        continue;
      }
      if (type == XCB_KEY_PRESS && !held) {
        // A passive grab's press: the tap was asked about its raw copy. Repeats come with none:
        // the tap is asked now.
        if (!otherCopyCame(as, k->detail, k->time, true) || repeatTookGrab)
          onRaw(as, k->detail, 0, true);
        onGrabbedPress(k->detail, repeatTookGrab);
      } else if (type == XCB_KEY_PRESS) {
        // The tap may decide on a press, and hold the keyboard for its pie, before the press of
        // the passive grab it took comes here: that press still takes its verdict, or the
        // verdict would go to the key's next press.
        const bool raw = otherCopyCame(as, k->detail, k->time, true);
        bool verdictWaits = false;
        if (raw) {
          std::lock_guard g(shared_->m);
          auto it = shared_->presses.find(k->detail);
          verdictWaits = it != shared_->presses.end() && !it->second.empty();
        }
        if (verdictWaits) {
          onGrabbedPress(k->detail, true);
        } else if (!raw) {
          firstCopy(as, k->detail, k->time, true);
          onRaw(as, k->detail, 0);
        }
      } else if (firstCopy(as, k->detail, k->time, true)) {
        onRaw(as, k->detail, 0);
      }
      if (type == XCB_KEY_RELEASE) {
        // The swallowed press's grab ends with its release.
        std::lock_guard g(shared_->m);
        if (shared_->activeGrab == k->detail) shared_->activeGrab.reset();
      }
    } else if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
      auto* b = reinterpret_cast<xcb_button_press_event_t*>(ev);
      const uint16_t as =
          type == XCB_BUTTON_PRESS ? XCB_INPUT_RAW_BUTTON_PRESS : XCB_INPUT_RAW_BUTTON_RELEASE;
      if (firstCopy(as, b->detail, b->time, true)) onRaw(as, b->detail, 0);
    } else if (type == XCB_MOTION_NOTIFY) {
      auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
      if (firstCopy(XCB_INPUT_RAW_MOTION, 0, m->time, true)) onRaw(XCB_INPUT_RAW_MOTION, 0, 0);
    } else if (type == XCB_CLIENT_MESSAGE &&
               reinterpret_cast<xcb_client_message_event_t*>(ev)->window == wakeWindow_ &&
               stopping_) {
      std::free(ev);
      break;
    }
    std::free(ev);
  }
  if (!stopping_) logf("", Level::Error, "X11 input: the connection to the X server ended");
  for (xcb_generic_event_t* ev : pending_) std::free(ev);
  pending_.clear();
}

X11Core::LockMasks X11Input::readLockMasks() const {
  constexpr xcb_keysym_t kNumLock = 0xff7f, kScrollLock = 0xff14;
  X11Core::LockMasks masks;
  auto modmap = xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr);
  const xcb_setup_t* setup = xcb_get_setup(c_);
  const uint8_t first = setup->min_keycode, count = uint8_t(setup->max_keycode - first + 1);
  auto keymap =
      xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first, count), nullptr);
  if (modmap && keymap) {
    std::vector<std::vector<uint8_t>> modifierKeys(8);
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modmap);
    for (int m = 0; m < 8; ++m)
      for (int i = 0; i < modmap->keycodes_per_modifier; ++i)
        modifierKeys[size_t(m)].push_back(codes[m * modmap->keycodes_per_modifier + i]);
    std::vector<uint8_t> numLock, scrollLock;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keymap);
    const int per = keymap->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
      for (int i = 0; i < per; ++i) {
        const xcb_keysym_t sym = syms[k * per + i];
        if (sym == kNumLock) numLock.push_back(uint8_t(first + k));
        if (sym == kScrollLock) scrollLock.push_back(uint8_t(first + k));
      }
    masks = X11Core::lockMasksOf(modifierKeys, numLock, scrollLock);
  }
  std::free(modmap);
  std::free(keymap);
  return masks;
}

bool X11Input::firstCopy(uint16_t type, uint32_t detail, uint32_t time, bool grabCopy) {
  if (otherCopyCame(type, detail, time, grabCopy)) return false;
  read_.push_back({type, detail, time, grabCopy});
  // A copy that never comes (the other stream does not carry the event) is forgotten in time.
  if (read_.size() > 64) read_.pop_front();
  return true;
}

bool X11Input::otherCopyCame(uint16_t type, uint32_t detail, uint32_t time, bool grabCopy) {
  // Two motions can share a millisecond: only a copy from the other stream matches.
  auto it = std::find(read_.begin(), read_.end(), std::tuple{type, detail, time, !grabCopy});
  if (it == read_.end()) return false;
  read_.erase(it);
  return true;
}

bool X11Input::repeatRelease(const xcb_key_press_event_t& release) {
  // The pair is written at once: its press is read with the release or not at all.
  xcb_generic_event_t* next = xcb_poll_for_queued_event(c_);
  if (!next) next = xcb_poll_for_event(c_);
  if (!next) return false;
  const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(next);
  const bool repeat = (next->response_type & 0x7f) == XCB_KEY_PRESS &&
                      k->detail == release.detail && k->time == release.time;
  // Read next in any case, in order.
  pending_.push_back(next);
  return repeat;
}

void X11Input::onRaw(uint16_t type, uint32_t detail, uint32_t flags, bool passiveGrab) {
  // What a grab of ours takes reaches no other client: the monitors do not see it.
  bool taken;
  {
    std::lock_guard g(shared_->m);
    const bool key = type == XCB_INPUT_RAW_KEY_PRESS || type == XCB_INPUT_RAW_KEY_RELEASE;
    taken = holding_ || (key && (shared_->activeGrab || holdingKeys_ || shared_->keptUntilUp));
  }
  TapEvent e;
  e.flags = heldFlags_.load();
  if (type == XCB_INPUT_RAW_KEY_PRESS || type == XCB_INPUT_RAW_KEY_RELEASE) {
    if (detail > 255) return;
    const auto kc = uint8_t(detail);
    const bool press = type == XCB_INPUT_RAW_KEY_PRESS;
    bool own = false;
    std::optional<std::pair<uint8_t, uint64_t>> grabbed;
    {
      std::lock_guard g(shared_->m);
      auto it = shared_->ownPosts.find({kc, press});
      if (it != shared_->ownPosts.end()) {
        own = true;
        if (--it->second == 0) shared_->ownPosts.erase(it);
      }
      // A press that activates one of our grabs waits for the verdict asked here. The grabs are
      // made for every state of the locks: the locks do not matter here.
      const uint16_t mods = X11Core::xModsOf(heldFlags_.load() & 0x1E0000).value_or(0);
      const bool isGrabbed = std::binary_search(shared_->grabs.begin(), shared_->grabs.end(),
                                                X11Core::KeyGrab{kc, mods});
      if (press &&
          (passiveGrab || (!shared_->activeGrab && !holding_ && !holdingKeys_ && isGrabbed))) {
        const auto now = std::chrono::steady_clock::now();
        auto& queue = shared_->presses[kc];
        // Verdicts no grabbed press took (the server saw other modifiers than we did).
        while (!queue.empty() && now - queue.front().at > kStalePress) queue.pop_front();
        queue.push_back({shared_->nextPress, std::nullopt, now});
        grabbed = std::pair{kc, shared_->nextPress++};
      }
    }
    bool repeat = false;
    if (press)
      repeat = !down_.insert(kc).second || (flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT);
    else
      down_.erase(kc);
    auto mac = X11Core::macKeyOf(kc);
    if (!mac) {
      // A key with no virtual key code is nobody's shortcut.
      if (grabbed) deliver({}, grabbed);
      return;
    }
    const uint64_t flag = X11Core::modifierFlagOf(*mac);
    if (!flag) {
      std::lock_guard g(shared_->m);
      // Only a press a grab of ours took: its release comes here too, while the keyboard is kept.
      if (press) {
        if (grabbed || taken) shared_->keysDown.insert(kc);
      } else if (shared_->keysDown.erase(kc) && shared_->keysDown.empty() && shared_->keptUntilUp) {
        shared_->keptUntilUp = false;
        if (!holding_ && !holdingKeys_) {
          xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
          xcb_flush(c_);
        }
      }
    }
    if (flag) {
      if (*mac == 57) {
        // Caps Lock changes the flags when it is pressed; its release tells nothing, but sets the
        // lock when it was asked to while the key was down.
        std::optional<bool> restoreTo;
        {
          std::lock_guard g(shared_->m);
          capsDown_ = press;
          if (!press) restoreTo = std::exchange(restoreTo_, std::nullopt);
        }
        if (!press) {
          if (restoreTo) {
            xcb_xkb_latch_lock_state(c_, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK,
                                     *restoreTo ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0, 0, 0);
            xcb_flush(c_);
            capsOn_ = *restoreTo;
          }
          return;
        }
        capsOn_ = !capsOn_.load();
      } else if (press) {
        heldMods_[kc] = flag;
      } else {
        heldMods_.erase(kc);
      }
      uint64_t held = capsOn_ ? 0x10000 : 0;
      for (auto [code, f] : heldMods_) held |= f;
      heldFlags_ = held;
      e.type = EvType::FlagsChanged;
      e.flags = held;
    } else {
      e.type = press ? EvType::KeyDown : EvType::KeyUp;
      e.autorepeat = press && repeat;
    }
    e.key = *mac;
    e.sourcePid = own ? Pid(::getpid()) : 0;
    e.location = pointer();
    if (!taken && !grabbed) notifyMonitors(e);
    deliver(e, flag ? std::nullopt : grabbed);
    return;
  }
  if (type == XCB_INPUT_RAW_BUTTON_PRESS || type == XCB_INPUT_RAW_BUTTON_RELEASE) {
    const bool press = type == XCB_INPUT_RAW_BUTTON_PRESS;
    if (detail == 1) {
      leftDown_ = press;
      e.type = press ? EvType::LeftDown : EvType::LeftUp;
    } else if (detail == 3 && press) {
      e.type = EvType::RightDown;
    } else {
      return;
    }
  } else if (type == XCB_INPUT_RAW_MOTION) {
    if (!leftDown_) return;
    std::lock_guard g(shared_->m);
    if (!shared_->tap || !(shared_->tap->mask & maskBit(EvType::LeftDragged))) return;
    e.type = EvType::LeftDragged;
  } else {
    return;
  }
  e.location = pointer();
  if (!taken) notifyMonitors(e);
  deliver(e, std::nullopt);
}

void X11Input::notifyMonitors(const TapEvent& e) {
  std::lock_guard g(shared_->m);
  for (const auto& m : shared_->monitors) {
    if (!(m->mask & maskBit(e.type))) continue;
    std::weak_ptr<Shared::Monitor> weak = m;
    m->source->deliver([weak, e] {
      if (auto live = weak.lock()) live->fn(e);
    });
  }
}

Token X11Input::global(uint64_t mask, std::function<void(const TapEvent&)> fn) {
  auto m = std::make_shared<Shared::Monitor>();
  m->mask = mask;
  m->fn = std::move(fn);
  m->source = mainLoop().addSource(kCommonModes, "X11 event monitor");
  {
    std::lock_guard g(shared_->m);
    shared_->monitors.push_back(m);
  }
  std::weak_ptr<Shared> weakShared = shared_;
  return Token([weakShared, weak = std::weak_ptr<Shared::Monitor>(m)] {
    auto shared = weakShared.lock();
    auto live = weak.lock();
    if (!shared || !live) return;
    std::lock_guard g(shared->m);
    std::erase(shared->monitors, live);
  });
}

void X11Input::deliver(const TapEvent& e, std::optional<std::pair<uint8_t, uint64_t>> grabbed) {
  std::lock_guard g(shared_->m);
  auto tap = shared_->tap;
  bool asks = tap && tap->enabled && tap->source && e.key >= 0 && (tap->mask & maskBit(e.type));
  if (!asks || (grabbed && !X11Core::macKeyOf(grabbed->first))) {
    if (grabbed) shared_->answer(grabbed->first, grabbed->second, true);
    return;
  }
  std::weak_ptr<Shared> weak = shared_;
  tap->source->deliver([weak, tap, ev = TapEvent(e), grabbed]() mutable {
    bool pass = true;
    bool enabled;
    auto shared = weak.lock();
    if (!shared) return;
    {
      std::lock_guard asked(shared->m);
      enabled = tap->enabled && shared->tap == tap;
    }
    if (enabled) pass = tap->callback(ev);
    if (!grabbed) return;
    std::lock_guard answered(shared->m);
    shared->answer(grabbed->first, grabbed->second, pass);
  });
}

void X11Input::onGrabbedPress(uint8_t keycode, bool tookGrab) {
  std::lock_guard g(shared_->m);
  // While the keyboard is held, presses come to us without freezing it.
  if (shared_->frozen || (!tookGrab && (shared_->activeGrab || holding_ || holdingKeys_))) return;
  shared_->frozen = Shared::Frozen{keycode, std::chrono::steady_clock::now()};
  shared_->settle();
}

Point X11Input::pointer() {
  auto r = xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
  if (!r) return {};
  Point p{double(r->root_x), double(r->root_y)};
  std::free(r);
  std::lock_guard g(shared_->m);
  return shared_->toWindowServer ? shared_->toWindowServer(p) : p;
}

// ---- The tap ----

std::unique_ptr<TapPort> X11Input::createHeadTap(uint64_t mask, TapCallback callback,
                                                 RunLoop& loop) {
  auto tap = std::make_shared<Shared::Tap>();
  tap->mask = mask;
  tap->callback = std::move(callback);
  tap->source = loop.addSource(kCommonModes, "X11 input");
  {
    std::lock_guard g(shared_->m);
    shared_->tap = tap;
  }
  return std::make_unique<Port>(shared_, tap);
}

std::optional<std::vector<TapListEntry>> X11Input::list(size_t) {
  return std::vector<TapListEntry>{};
}

void X11Input::postHID(int64_t key, bool down, uint64_t flags) {
  auto kc = X11Core::xKeycodeOf(key);
  if (!kc) return;
  std::lock_guard g(shared_->m);
  auto fake = [&](uint8_t code, bool press) {
    ++shared_->ownPosts[{code, press}];
    xcb_test_fake_input(c_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, XCB_NONE);
  };
  if (down) {
    const uint64_t held = heldFlags_.load();
    std::vector<uint8_t>& pressed = shared_->postedMods[key];
    // The left-hand key of each flag the keyboard does not hold already.
    for (const mods::ModifierKey& m : mods::kModifierKeys) {
      auto code = X11Core::xKeycodeOf(m.leftKey);
      if (!code || !(flags & m.flag) || (held & m.flag)) continue;
      fake(*code, true);
      pressed.push_back(*code);
    }
    fake(*kc, true);
  } else {
    fake(*kc, false);
    auto it = shared_->postedMods.find(key);
    if (it != shared_->postedMods.end()) {
      for (auto m = it->second.rbegin(); m != it->second.rend(); ++m) fake(*m, false);
      shared_->postedMods.erase(it);
    }
  }
  xcb_flush(c_);
}

std::optional<uint16_t> X11Input::xkbState(bool locked) const {
  auto r = xcb_xkb_get_state_reply(c_, xcb_xkb_get_state(c_, XCB_XKB_ID_USE_CORE_KBD), nullptr);
  if (!r) return std::nullopt;
  uint16_t mods = locked ? r->lockedMods : r->mods;
  std::free(r);
  return mods;
}

uint64_t X11Input::hidFlags() {
  return X11Core::flagsOfXMods(xkbState(false).value_or(0));
}

uint64_t X11Input::currentModifiers() {
  return X11Core::flagsOfXMods(xkbState(false).value_or(0));
}

bool X11Input::set(bool to) {
  {
    std::lock_guard g(shared_->m);
    // XKB changes the lock again as Caps Lock goes up (a press that found it on turns it off
    // then): the lock is set once the key is up.
    if (capsDown_) {
      restoreTo_ = to;
      return true;
    }
    restoreTo_.reset();
  }
  auto cookie = xcb_xkb_latch_lock_state_checked(c_, XCB_XKB_ID_USE_CORE_KBD, XCB_MOD_MASK_LOCK,
                                                 to ? XCB_MOD_MASK_LOCK : 0, 0, 0, 0, 0, 0);
  xcb_generic_error_t* err = xcb_request_check(c_, cookie);
  std::free(err);
  if (!err) capsOn_ = to;
  return err == nullptr;
}

bool X11Input::isOn() const {
  return (xkbState(true).value_or(0) & XCB_MOD_MASK_LOCK) != 0;
}

// ---- Grabs ----

std::vector<std::pair<int64_t, uint64_t>> X11Input::swallowShortcuts(
    const std::vector<std::pair<int64_t, uint64_t>>& shortcuts) {
  std::lock_guard g(shared_->m);
  std::vector<X11Core::KeyGrab> want = X11Core::grabsFor(shortcuts, shared_->locks);
  for (const auto& old : shared_->grabs)
    if (!std::binary_search(want.begin(), want.end(), old))
      xcb_ungrab_key(c_, old.keycode, root_, old.mods);
  std::vector<X11Core::KeyGrab> have;
  std::set<X11Core::KeyGrab> refused;
  // A key another client holds is asked for again now and then, not at every call: the callers
  // sync their shortcuts every few seconds, and each refusal is a wait for the server.
  const auto now = std::chrono::steady_clock::now();
  const bool askRefused = now - shared_->refusedAsked >= kAskRefusedAgain;
  if (askRefused) shared_->refusedAsked = now;
  // Every grab asked for is sent before the first answer is awaited: one wait for all of them.
  std::vector<std::pair<X11Core::KeyGrab, xcb_void_cookie_t>> asked;
  for (const auto& grab : want) {
    if (std::binary_search(shared_->grabs.begin(), shared_->grabs.end(), grab)) {
      have.push_back(grab);
      continue;
    }
    if (!askRefused && shared_->refused.contains(grab)) {
      refused.insert(grab);
      continue;
    }
    asked.emplace_back(grab, xcb_grab_key_checked(c_, 1, root_, grab.mods, grab.keycode,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
  }
  for (const auto& [grab, cookie] : asked) {
    if (xcb_generic_error_t* err = xcb_request_check(c_, cookie)) {
      // Another client holds it (BadAccess): the key still reaches the tap, it just cannot be
      // swallowed. The caller tells the user.
      refused.insert(grab);
      std::free(err);
      continue;
    }
    have.push_back(grab);
  }
  std::sort(have.begin(), have.end());
  shared_->grabs = std::move(have);
  shared_->refused = refused;
  xcb_flush(c_);

  std::vector<std::pair<int64_t, uint64_t>> taken;
  for (const auto& s : shortcuts)
    for (const auto& grab : X11Core::grabsFor({s}, shared_->locks))
      if (refused.contains(grab)) {
        taken.push_back(s);
        break;
      }
  return taken;
}

bool X11Input::keptUntilUp() const {
  std::lock_guard g(shared_->m);
  return shared_->keptUntilUp;
}

std::vector<X11Core::KeyGrab> X11Input::grabs() const {
  std::lock_guard g(shared_->m);
  return shared_->grabs;
}

void X11Input::placeIn(std::function<Point(Point)> toWindowServer) {
  std::lock_guard g(shared_->m);
  shared_->toWindowServer = std::move(toWindowServer);
}

void X11Input::holdInput(bool on) {
  if (holding_.exchange(on) == on) return;
  bool keep = false;
  {
    std::lock_guard g(shared_->m);
    shared_->keptUntilUp = keep = !on && !shared_->keysDown.empty();
  }
  // Sent without waiting: the tap thread calls this while it decides.
  if (on) {
    xcb_discard_reply(c_, xcb_grab_keyboard(c_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC)
                              .sequence);
    xcb_discard_reply(c_,
                      xcb_grab_pointer(c_, 1, root_,
                                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                           XCB_EVENT_MASK_POINTER_MOTION,
                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                       XCB_CURRENT_TIME)
                          .sequence);
  } else {
    // A key still down keeps the keyboard until it is up.
    if (!holdingKeys_.load() && !keep) xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
  }
  xcb_flush(c_);
}

void X11Input::holdKeys(bool on) {
  if (holdingKeys_.exchange(on) == on) return;
  if (on)
    xcb_discard_reply(c_, xcb_grab_keyboard(c_, 1, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC)
                              .sequence);
  else if (!holding_.load() && !keptUntilUp())
    xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
  xcb_flush(c_);
}

}  // namespace vemble::plat::x11
