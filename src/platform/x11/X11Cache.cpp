// What the server's events keep current: the facts of managed clients and of the root, answered
// from memory until an event says they changed, and the waits on those events (a frame that got
// its move, every event of earlier requests taken in).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/x11/X11Desktop.h"

namespace vemble::plat::x11 {

namespace {

// The fields a property of a client feeds; 0 for one no field reads.
unsigned fieldsOfProperty(XConnection& x, xcb_atom_t atom) {
  const auto& e = x.ewmh();
  const Atoms& a = x.atoms();
  if (atom == e._NET_WM_NAME || atom == a.wmName) return kTitle;
  if (atom == a.wmClass || atom == a.gtkApplicationId) return kClass;
  if (atom == e._NET_WM_PID) return kPid;
  if (atom == e._NET_WM_WINDOW_TYPE || atom == a.wmTransientFor) return kType;
  if (atom == e._NET_WM_STATE || atom == a.wmState || atom == a.appHidden) return kState;
  if (atom == e._NET_WM_DESKTOP) return kDesktop;
  if (atom == e._NET_FRAME_EXTENTS) return kFrame;
  if (atom == a.opacity) return kOpacity;
  if (atom == e._NET_WM_STRUT || atom == e._NET_WM_STRUT_PARTIAL) return kStrut;
  if (atom == e._NET_WM_ALLOWED_ACTIONS) return kActions;
  if (atom == a.declaredLevel) return kLevel;
  return 0;
}

bool isRootState(XConnection& x, xcb_atom_t atom) {
  const auto& e = x.ewmh();
  return atom == e._NET_CLIENT_LIST_STACKING || atom == e._NET_ACTIVE_WINDOW ||
         atom == e._NET_CURRENT_DESKTOP || atom == e._NET_NUMBER_OF_DESKTOPS ||
         atom == e._NET_WORKAREA;
}

// Whether the event with `got` came from the request numbered `sent` or a later one.
bool atOrAfter(uint32_t got, uint32_t sent) {
  return int32_t(got - sent) >= 0;
}

// Whether the window manager's answer `got` is the one to the message `owed` (its sequence and
// where it puts the client): an answer to an earlier message of the same move (sent a pixel
// aside) may come after the later one was sent, so the place must match too.
template <class Answer>
bool answers(const Answer& got, const Answer& owed) {
  return atOrAfter(got.sequence, owed.sequence) &&
         std::lround(got.at.x) == std::lround(owed.at.x) &&
         std::lround(got.at.y) == std::lround(owed.at.y);
}

}  // namespace

void X11Desktop::invalidate(xcb_window_t w, unsigned fields) {
  auto it = cache_.find(w);
  if (it == cache_.end()) return;
  it->second.fresh &= ~fields;
  ++it->second.gen;
}

void X11Desktop::forget(xcb_window_t w, unsigned fields) {
  std::lock_guard g(m_);
  invalidate(w, fields);
}

void X11Desktop::setFrame(xcb_window_t client, xcb_window_t frame, bool direct) {
  dropFrame(client);
  frames_[client] = frame;
  frameClients_[frame] = client;
  if (auto it = cache_.find(client); it != cache_.end()) it->second.direct = direct;
}

void X11Desktop::dropFrame(xcb_window_t client) {
  if (auto it = frames_.find(client); it != frames_.end()) {
    if (auto back = frameClients_.find(it->second);
        back != frameClients_.end() && back->second == client)
      frameClients_.erase(back);
    frames_.erase(it);
  }
  if (auto it = cache_.find(client); it != cache_.end()) {
    it->second.direct = false;
    it->second.inFrame.reset();
  }
  invalidate(client, kFrame | kAttributes);
}

void X11Desktop::watch(xcb_window_t w, std::optional<xcb_window_t> frame, bool direct) {
  cache_[w] = Cached{};
  if (frame) setFrame(w, *frame, direct);
}

void X11Desktop::watchOverlay(xcb_window_t w) {
  if (cache_.count(w)) return;
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(x_->c(), w, XCB_CW_EVENT_MASK, &mask);
  x_->flush();
  Cached c;
  c.direct = true;
  c.rootChild = true;
  cache_[w] = std::move(c);
}

void X11Desktop::forgetOverlay(xcb_window_t w) {
  if (auto it = cache_.find(w); it != cache_.end() && it->second.rootChild) cache_.erase(it);
}

bool X11Desktop::noteEvent(const xcb_generic_event_t* ev) {
  const uint8_t type = ev->response_type & 0x7f;
  // What another client sends is no news about the server's state.
  const bool synthetic = ev->response_type & 0x80;
  const xcb_window_t rootWindow = x_->root();
  std::unique_lock g(m_);
  // The count goes up even when nothing is kept: a read under way when the change came must not
  // keep what it got.
  auto childrenChanged = [&] {
    rootCache_.childrenFresh = false;
    ++rootCache_.gen;
  };
  auto clientOfFrame = [&](xcb_window_t frame) -> std::optional<xcb_window_t> {
    if (auto it = frameClients_.find(frame); it != frameClients_.end()) return it->second;
    return std::nullopt;
  };
  // Only a mark, the window manager's answer to a move or a frame gone ends a wait.
  bool awaited = false;
  // A mark sent here leaves once the lock is released.
  bool flush = false;
  switch (type) {
    case XCB_PROPERTY_NOTIFY: {
      auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
      if (p->window == wakeWindow_) {
        ++markersSeen_;
        awaited = true;
        // Those who came while this mark was on its way share the next.
        if (markWanted_ && markersSeen_ == markersSent_) {
          markWanted_ = false;
          sendMark();
          flush = true;
        }
      } else if (p->window == rootWindow) {
        if (isRootState(*x_, p->atom)) {
          rootCache_.fresh = false;
          ++rootCache_.gen;
        }
        if (p->atom == x_->ewmh()._NET_ACTIVE_WINDOW) ++focusMoves_;
      } else if (unsigned f = fieldsOfProperty(*x_, p->atom)) {
        invalidate(p->window, f);
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(ev);
      if (synthetic) {
        // The window manager telling a client where it now is: its answer to a move it was sent.
        if (c->event != c->window) break;
        if (auto it = cache_.find(c->window); it != cache_.end()) {
          Cached& k = it->second;
          if (k.answerCount == k.answers.size())
            std::shift_left(k.answers.begin(), k.answers.end(), 1);
          else
            ++k.answerCount;
          // Its place is the corner outside the client's border.
          const double inside = c->border_width;
          const Cached::Answer answer{ev->full_sequence, Point{c->x + inside, c->y + inside}};
          k.answers[k.answerCount - 1] = answer;
          k.believed = answer.at;
          managerSilent_ = false;  // it answers after all
          managerAnswered_ = true;
          if (k.owed && answers(answer, *k.owed)) {
            k.owed.reset();
            awaited = true;
          }
        }
        break;
      }
      if (c->event == rootWindow && c->window != rootWindow) {
        // A root child: a frame moved, resized or restacked.
        if (rootCache_.childrenFresh) {
          const auto& kids = rootCache_.facts.children;
          auto at = std::find(kids.begin(), kids.end(), c->window);
          const xcb_window_t below = at == kids.end() || at == kids.begin() ? 0 : *std::prev(at);
          if (at == kids.end() || below != c->above_sibling) childrenChanged();
        }
        if (auto client = clientOfFrame(c->window))
          if (auto it = cache_.find(*client); it != cache_.end()) {
            Cached& k = it->second;
            ++k.gen;
            if ((k.fresh & kFrame) && k.inFrame) {
              const double inside = c->border_width;
              k.facts.client.x = c->x + inside + k.inFrame->x;
              k.facts.client.y = c->y + inside + k.inFrame->y;
            } else {
              k.fresh &= ~kFrame;
            }
          }
        // A window that is its own frame.
        invalidate(c->window, kFrame);
      } else if (c->window != rootWindow) {
        // A client's own geometry within its frame.
        invalidate(c->window, kFrame);
      }
      break;
    }
    case XCB_GRAVITY_NOTIFY: {
      auto* gr = reinterpret_cast<const xcb_gravity_notify_event_t*>(ev);
      invalidate(gr->window, kFrame);
      if (auto client = clientOfFrame(gr->window)) invalidate(*client, kFrame);
      break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
      const xcb_window_t w = type == XCB_MAP_NOTIFY
                                 ? reinterpret_cast<const xcb_map_notify_event_t*>(ev)->window
                                 : reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->window;
      invalidate(w, kAttributes);
      if (auto client = clientOfFrame(w)) invalidate(*client, kAttributes);
      // A frame the window manager took down; override-redirect windows (panels, menus, our
      // focus sink) are no client's.
      if (type == XCB_UNMAP_NOTIFY && !synthetic &&
          reinterpret_cast<const xcb_unmap_notify_event_t*>(ev)->event == rootWindow &&
          !overlays_.count(w) && w != sink_)
        ++withdrawals_;
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
      awaited = true;
      if (d->event == rootWindow) childrenChanged();
      if (auto client = clientOfFrame(d->window)) dropFrame(*client);
      if (cache_.count(d->window)) {
        dropFrame(d->window);
        cache_.erase(d->window);
      }
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(ev);
      awaited = true;
      if (r->event == rootWindow || r->parent == rootWindow) childrenChanged();
      dropFrame(r->window);
      break;
    }
    case XCB_CREATE_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
      childrenChanged();
      break;
    default:
      break;
  }
  g.unlock();
  if (flush) x_->flush();
  return awaited;
}

std::vector<WindowFacts> X11Desktop::facts(std::span<const xcb_window_t> ids, unsigned fields) {
  std::vector<WindowFacts> out(ids.size());
  struct Need {
    size_t i;
    unsigned ask;
    bool cached;
    uint64_t gen;
    std::optional<xcb_window_t> frame;
    WindowFacts base;
  };
  std::vector<Need> needs;
  {
    std::lock_guard g(m_);
    for (size_t i = 0; i < ids.size(); ++i) {
      auto it = cache_.find(ids[i]);
      if (it == cache_.end()) {
        needs.push_back({i, fields, false, 0, std::nullopt, {}});
        continue;
      }
      const Cached& c = it->second;
      const unsigned missing = fields & ~c.fresh;
      if (!missing) {
        out[i] = c.facts;
        continue;
      }
      Need n{i, missing, true, c.gen, std::nullopt, c.facts};
      if ((missing & kFrame) && c.direct)
        if (auto f = frames_.find(ids[i]); f != frames_.end()) n.frame = f->second;
      needs.push_back(std::move(n));
    }
  }
  if (needs.empty()) return out;

  xcb_connection_t* conn = x_->c();
  std::vector<WindowAsk> asks;
  std::vector<std::optional<xcb_get_geometry_cookie_t>> frameAsks;
  asks.reserve(needs.size());
  for (const Need& n : needs) {
    asks.emplace_back(*x_, ids[n.i], n.ask);
    frameAsks.push_back(n.frame ? std::optional(xcb_get_geometry(conn, *n.frame)) : std::nullopt);
  }
  x_->countRoundTrip();
  std::vector<WindowFacts> got;
  std::vector<std::optional<Point>> frameInside(needs.size());
  for (size_t k = 0; k < needs.size(); ++k) {
    got.push_back(asks[k].take());
    if (!frameAsks[k]) continue;
    xcb_generic_error_t* err = nullptr;
    auto* r = xcb_get_geometry_reply(conn, *frameAsks[k], &err);
    std::free(err);
    if (r) frameInside[k] = Point{double(r->x + r->border_width), double(r->y + r->border_width)};
    std::free(r);
  }

  std::lock_guard g(m_);
  for (size_t k = 0; k < needs.size(); ++k) {
    Need& n = needs[k];
    WindowFacts& f = got[k];
    WindowFacts merged = std::move(n.base);
    mergeFacts(merged, f, n.ask);
    merged.id = f.id;
    merged.exists = f.exists;
    auto it = n.cached && f.exists ? cache_.find(ids[n.i]) : cache_.end();
    if (it != cache_.end() && it->second.gen == n.gen) {
      // Nothing changed while the answer was under way: it is the server's state now.
      Cached& c = it->second;
      mergeFacts(c.facts, f, n.ask);
      c.facts.id = f.id;
      unsigned keep = n.ask;
      // A window between the frame and the client could move or hide it without telling us.
      if (!c.direct) keep &= ~(kFrame | kAttributes);
      if ((n.ask & kFrame) && !c.rootChild) {
        if (n.frame && frameInside[k] && frames_.count(ids[n.i]) && frames_[ids[n.i]] == *n.frame) {
          c.inFrame = Point{f.client.x - frameInside[k]->x, f.client.y - frameInside[k]->y};
        } else {
          c.inFrame.reset();
          keep &= ~kFrame;
        }
      }
      c.fresh |= keep;
    }
    out[n.i] = std::move(merged);
  }
  return out;
}

void X11Desktop::visitFacts(std::span<const xcb_window_t> ids, unsigned fields,
                            const std::function<void(size_t, const WindowFacts&)>& use) {
  std::vector<xcb_window_t> missing;
  std::vector<size_t> at;
  {
    std::lock_guard g(m_);
    for (size_t i = 0; i < ids.size(); ++i) {
      auto it = cache_.find(ids[i]);
      if (it != cache_.end() && !(fields & ~it->second.fresh)) {
        use(i, it->second.facts);
      } else {
        missing.push_back(ids[i]);
        at.push_back(i);
      }
    }
  }
  if (missing.empty()) return;
  const std::vector<WindowFacts> got = facts(missing, fields);
  for (size_t k = 0; k < got.size(); ++k) use(at[k], got[k]);
}

RootFacts X11Desktop::root(bool children) {
  uint64_t gen = 0;
  {
    std::lock_guard g(m_);
    if (rootCache_.fresh && (!children || rootCache_.childrenFresh)) return rootCache_.facts;
    gen = rootCache_.gen;
  }
  RootAsk ask(*x_, children);
  x_->countRoundTrip();
  RootFacts f = ask.take();
  std::lock_guard g(m_);
  if (f.ok && gen == rootCache_.gen) {
    std::vector<xcb_window_t> kids = std::move(rootCache_.facts.children);
    rootCache_.facts = f;
    rootCache_.fresh = true;
    ++ownersVersion_;
    if (children)
      rootCache_.childrenFresh = true;
    else
      rootCache_.facts.children = std::move(kids);
  }
  return f;
}

bool X11Desktop::waitForEvents(std::unique_lock<std::mutex>& lock, double seconds,
                               const std::function<bool()>& done, std::atomic<uint64_t>* ranOut) {
  // What the caller sent (its requests, a mark) leaves outside the lock: the event thread and the
  // other waiters need the lock meanwhile. Once the waiter is listed, an event that ends its wait
  // marks it ready even before it sleeps.
  auto waiter = std::make_shared<Waiter>(done);
  waiters_.push_back(waiter);
  lock.unlock();
  x_->flush();
  lock.lock();
  const bool woken = waiter->ready || done() ||
                     waiter->woke.wait_for(lock, std::chrono::duration<double>(seconds),
                                           [&] { return waiter->ready; });
  std::erase(waiters_, waiter);
  if (woken) return true;
  if (ranOut) ++*ranOut;
  return done();
}

void X11Desktop::wakeWaiters() {
  // Woken after the lock is released, so that a waiter does not wake only to wait for the lock;
  // each waiter's condition lives as long as it is held here.
  std::vector<std::shared_ptr<Waiter>> woken;
  {
    std::lock_guard g(m_);
    for (const std::shared_ptr<Waiter>& w : waiters_)
      if (!w->ready && w->done()) {
        w->ready = true;
        woken.push_back(w);
      }
  }
  for (const std::shared_ptr<Waiter>& w : woken) w->woke.notify_one();
}

uint64_t X11Desktop::sendMark() {
  const uint64_t ticket = ++markersSent_;
  // A change of a property of our own window: its event comes after every event that earlier
  // requests caused.
  const uint32_t value = uint32_t(ticket);
  xcb_change_property(x_->c(), XCB_PROP_MODE_REPLACE, wakeWindow_, x_->atoms().wake,
                      XCB_ATOM_CARDINAL, 32, 1, &value);
  return ticket;
}

uint64_t X11Desktop::markAfterNow() {
  // A mark on its way may have left before what the caller sent: the caller shares the next one,
  // sent when that mark comes back, with everyone who asks meanwhile. A phase of moves from a
  // thread per application costs a mark or two, not one each.
  if (markersSent_ > markersSeen_) {
    markWanted_ = true;
    return markersSent_ + 1;
  }
  return sendMark();
}

bool X11Desktop::catchUp(double seconds) {
  std::unique_lock lock(m_);
  const uint64_t ticket = markAfterNow();
  return waitForEvents(lock, seconds, [&] { return markersSeen_ >= ticket || x_->broken(); });
}

bool X11Desktop::frameAt(xcb_window_t client, Point to) {
  std::lock_guard g(m_);
  auto it = cache_.find(client);
  if (it == cache_.end() || !(it->second.fresh & kFrame) || !it->second.inFrame) return false;
  const Cached& c = it->second;
  const Rect frame = c.facts.frame();
  return std::lround(frame.x) == std::lround(to.x) && std::lround(frame.y) == std::lround(to.y);
}

bool X11Desktop::awaitMoves(std::span<const Sent> sent, double seconds) {
  std::unique_lock lock(m_);
  // A client gone meanwhile, or its frame with it, waits for nothing.
  auto gone = [&](const Sent& s) { return !cache_.count(s.client) || !frames_.count(s.client); };
  // The answers owed from now on; one may have come already while the requests were under way.
  for (const Sent& s : sent) {
    if (!s.manager || managerSilent_ || gone(s)) continue;
    Cached& k = cache_.at(s.client);
    const Cached::Answer owed{*s.manager, s.clientAt};
    const auto seen = k.answers.begin() + ptrdiff_t(k.answerCount);
    if (std::none_of(k.answers.begin(), seen, [&](const auto& a) { return answers(a, owed); }))
      k.owed = owed;
  }
  // A frame that was where it was sent by the time the server got to the move (the window
  // manager carried its message out first, or an earlier move put it there) hears of no change,
  // so no event of its own would end the wait. Once the mark sent after the moves is back, the
  // server has carried out every one of them, and the events they caused were taken in.
  const uint64_t ticket = markAfterNow();
  return waitForEvents(
      lock, seconds, [&] { return markersSeen_ >= ticket || x_->broken(); }, &movesRunOut_);
}

bool X11Desktop::tellManager(xcb_window_t client, Point clientAt, Point seen, bool visible) {
  std::lock_guard g(m_);
  auto same = [](Point a, Point b) {
    return std::lround(a.x) == std::lround(b.x) && std::lround(a.y) == std::lround(b.y);
  };
  auto it = cache_.find(client);
  if (it == cache_.end()) return true;
  std::optional<Point>& believed = it->second.believed;
  if (!believed) believed = seen;
  if (!visible || same(*believed, clientAt)) return false;
  believed = clientAt;
  return true;
}

void X11Desktop::awaitAnswers(std::span<const xcb_window_t> clients, double seconds) {
  std::unique_lock lock(m_);
  auto owing = [&](xcb_window_t w) {
    auto it = cache_.find(w);
    return it != cache_.end() && it->second.owed && frames_.count(w);
  };
  if (std::none_of(clients.begin(), clients.end(), owing)) return;
  const bool done = waitForEvents(lock, seconds, [&] {
    return x_->broken() || std::none_of(clients.begin(), clients.end(), owing);
  });
  if (done) return;
  // A manager that answers believed the window there already. One that never answered does not
  // answer moves, and waiting for it again would only slow every move down, until it answers.
  if (!managerAnswered_) managerSilent_ = true;
  for (xcb_window_t w : clients)
    if (auto it = cache_.find(w); it != cache_.end()) it->second.owed.reset();
}

}  // namespace vemble::plat::x11
