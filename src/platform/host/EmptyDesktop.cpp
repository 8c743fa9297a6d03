/*
 * Answers queries about other applications and windows with fixed results, and takes screens,
 * pointer, appearance and the program's own paths from Qt and the operating system. A Qt screen
 * signal leads to a queued refresh of the cached display lists and then to an announcement, which
 * posts one main-loop entry per matching observer. The cached lists sit behind a mutex, while the
 * calls that ask Qt directly take no lock for it. The run loop, system information and event hub
 * are held by reference, so they must outlive the objects using them.
 */
#include "platform/host/EmptyDesktop.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/Uuid.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::plat::host {

// ---- Accessibility ----

AXElement EmptyAccessibility::systemWide() {
  return AXElement(systemWide_, 0, true);
}

AXElement EmptyAccessibility::application(Pid pid) {
  return AXElement(std::make_shared<const int>(pid), pid);  // fresh on every call
}

AX<AXValue> EmptyAccessibility::copy(const AXElement& element, std::string_view attribute) {
  if (element.isNull()) return {AXError::IllegalArgument, {}};
  // The system-wide element has no window list here: asked for windows or children it falls
  // through to AttributeUnsupported, while the focus attributes below answer NoValue for it too.
  if (!element.isSystemWide() && (attribute == ax::kWindows || attribute == ax::kChildren))
    return {AXError::Success, std::vector<AXElement>{}};
  if (attribute == ax::kFocusedWindow || attribute == ax::kMainWindow ||
      attribute == "AXFocusedApplication" || attribute == "AXFocusedUIElement")
    return {AXError::NoValue, {}};
  return {AXError::AttributeUnsupported, {}};
}

AX<std::vector<AXValue>> EmptyAccessibility::copyMany(
    const AXElement& element, std::span<const std::string_view> attributes) {
  if (element.isNull()) return {AXError::IllegalArgument, {}};
  std::vector<AXValue> values;
  for (std::string_view a : attributes) {
    AX<AXValue> one = copy(element, a);
    // A failed attribute keeps its place as a value holding the error, so result i belongs to
    // attribute i and the call as a whole still succeeds.
    values.push_back(one.ok() ? one.value : AXValue(one.err));
  }
  return {AXError::Success, std::move(values)};
}

AX<Pid> EmptyAccessibility::pid(const AXElement& element) {
  if (element.isNull()) return {AXError::IllegalArgument, 0};
  return {AXError::Success, element.pid()};
}

AX<ObserverRef> EmptyAccessibility::createObserver(Pid pid, Callback) {
  // The callback is dropped; the handle owns nothing but a copy of the pid.
  return {AXError::Success, ObserverRef(std::make_shared<Pid>(pid))};
}

// ---- Window server ----

int64_t EmptyWindowServer::levelForKey(LevelKey key) {
  switch (key) {
    case LevelKey::Floating:
      return 3;
    case LevelKey::Status:
      return 25;
    case LevelKey::PopUpMenu:
      return 101;
    case LevelKey::DesktopIcon:
      // Far below zero, so the levels order as desktop icon, floating, status, pop-up menu.
      return -2147483608;
  }
  // Reached only by a value outside the enumerators, since the switch covers each of them.
  return 0;
}

std::shared_ptr<const Dict> EmptyWindowServer::sessionDictionary() {
  // Each call builds a new dictionary, so one handed out earlier stays as it was. Without a
  // session id the result is an empty dictionary, not a null pointer.
  auto d = std::make_shared<Dict>();
  if (auto id = sys_.loginSessionID()) d->set("CGSSessionUniqueSessionUUID", *id);
  return d;
}

// ---- Workspace events ----

Token ScreenOnlyWorkspaceEvents::observe(WsEvent event,
                                         std::function<void(const std::optional<AppRef>&)> fn) {
  auto o = std::make_shared<Observer>(Observer{event, std::move(fn)});
  observers_->push_back(o);
  // The token may outlive this object. The weak pointer then fails to lock, and removal just sets
  // the flag.
  std::weak_ptr<Observers> weak = observers_;
  return Token([weak, o] {
    // Erasing stops later announcements; the flag stops entries already queued for this observer.
    o->removed = true;
    if (auto list = weak.lock()) std::erase(*list, o);
  });
}

void ScreenOnlyWorkspaceEvents::announce(WsEvent event) {
  // Iterates over a copy, so a registration or removal during the loop cannot invalidate the
  // iterators.
  Observers snapshot = *observers_;
  for (const auto& o : snapshot) {
    if (o->event != event) continue;
    // The entry shares ownership of the observer, which therefore stays alive until the entry has
    // run, even if its token is gone.
    main_.post(
        [o] {
          if (!o->removed) o->fn(std::nullopt);
        },
        "workspace event");
  }
}

// ---- Screens ----

namespace {

// FNV-1a: a display number that does not change between runs (qHash is seeded per process).
DisplayID numberFromName(const QString& name) {
  uint32_t h = 2166136261u;
  // The cast matters for non-ASCII names: where char is signed, a byte such as 0xC3 would
  // otherwise be sign-extended and flip the upper 24 bits of the hash as well.
  for (char c : name.toUtf8()) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  // 0 is what mainDisplay() answers when there is no display, so a hash of 0 becomes 1.
  return h ? h : 1;
}

std::string uuidFromName(const QString& name) {
  QByteArray md5 = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5);
  Uuid::Bytes bytes{};
  // An MD5 digest is 16 bytes long, as many as a UUID has.
  std::memcpy(bytes.data(), md5.constData(), bytes.size());
  return Uuid(bytes).string();
}

bool haveGui() {
  // The cast gives null both without an application object and with a plain QCoreApplication, so
  // console runs take the paths without screens.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Primary first, then the others in Qt's order.
std::vector<QScreen*> orderedScreens() {
  std::vector<QScreen*> out;
  if (!haveGui()) return out;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) out.push_back(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) out.push_back(s);
  return out;
}

}  // namespace

QtScreens::QtScreens(ScreenOnlyWorkspaceEvents& events)
    : events_(events), context_(std::make_unique<QObject>()) {
  // Fills the lists before any signal is connected, so they can be read as soon as the constructor
  // returns.
  refresh();
  watch();
}

// Defined here because the header only forward-declares QObject, and deleting context_ needs the
// full type. Its deletion also cuts the signal connections and discards queued refreshes that
// captured this.
QtScreens::~QtScreens() = default;

void QtScreens::watch() {
  if (!haveGui()) return;
  // Qt may report a change while its list is mid-update: read it on the next turn.
  auto changed = [this] {
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
          // Refresh comes first, so observers of the announcement read the new lists.
          refresh();
          events_.announce(WsEvent::ScreenParametersChanged);
        },
        Qt::QueuedConnection);
  };
  auto watchScreen = [this, changed](QScreen* s) {
    QObject::connect(s, &QScreen::geometryChanged, context_.get(), changed);
    QObject::connect(s, &QScreen::availableGeometryChanged, context_.get(), changed);
  };
  auto* app = static_cast<QGuiApplication*>(QCoreApplication::instance());
  for (QScreen* s : QGuiApplication::screens()) watchScreen(s);
  QObject::connect(app, &QGuiApplication::screenAdded, context_.get(),
                   [changed, watchScreen](QScreen* s) {
                     // The loop above covers just the screens present at startup; a later one
                     // needs its own geometry connections.
                     watchScreen(s);
                     changed();
                   });
  QObject::connect(app, &QGuiApplication::screenRemoved, context_.get(), changed);
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, context_.get(), changed);
}

void QtScreens::refresh() {
  std::vector<DisplayInfo> displays;
  std::vector<ScreenInfo> screens;
  std::vector<QScreen*> qs = orderedScreens();
  if (!qs.empty()) {
    // Window-server space starts at the primary's top-left; H is the primary's height.
    QRect primary = qs.front()->geometry();
    // With the primary at x 1920, a screen to its left at x 0 gets x -1920; the primary itself
    // lands at 0, 0.
    auto toWindowServer = [&](const QRect& r) {
      return Rect{double(r.x() - primary.x()), double(r.y() - primary.y()), double(r.width()),
                  double(r.height())};
    };
    double h = primary.height();
    for (QScreen* s : qs) {
      DisplayID id = numberFromName(s->name());
      Rect bounds = toWindowServer(s->geometry());
      displays.push_back({id, bounds, uuidFromName(s->name())});
      // The flip to y-up uses the primary's height for all screens: with h 1440, a 1080-high
      // screen at y 0 has its bottom edge at 360.
      screens.push_back({id, toScreen(bounds, h),
                         toScreen(toWindowServer(s->availableGeometry()), h), s->devicePixelRatio(),
                         true});
    }
  }
  // The lock is taken after the Qt calls, and both lists are replaced under it, so a reader never
  // sees one half written. With no screens both become empty.
  std::lock_guard g(m_);
  displays_ = std::move(displays);
  screens_ = std::move(screens);
}

std::optional<std::vector<DisplayInfo>> QtScreens::activeDisplays(size_t max) {
  std::lock_guard g(m_);
  // The primary is first, so a small max cuts off the other displays before it; a max above the
  // count returns them all.
  std::vector<DisplayInfo> out(displays_.begin(),
                               displays_.begin() + std::min(max, displays_.size()));
  return out;
}

DisplayID QtScreens::mainDisplay() {
  std::lock_guard g(m_);
  return displays_.empty() ? 0 : displays_.front().id;
}

std::vector<ScreenInfo> QtScreens::screens() {
  std::lock_guard g(m_);
  return screens_;
}

std::optional<size_t> QtScreens::mainScreen() {
  if (!haveGui()) return std::nullopt;
  QWindow* key = QGuiApplication::focusWindow();
  if (!key || !key->screen()) return std::nullopt;
  // Uses the same order as refresh(), so the index fits the list screens() returns, provided no
  // screen change is still waiting to be read.
  std::vector<QScreen*> qs = orderedScreens();
  auto it = std::find(qs.begin(), qs.end(), key->screen());
  if (it == qs.end()) return std::nullopt;
  return static_cast<size_t>(it - qs.begin());
}

ScreenPoint QtScreens::mouseLocation() {
  std::vector<QScreen*> qs = orderedScreens();
  if (qs.empty()) return {};
  QRect primary = qs.front()->geometry();
  QPoint p = QCursor::pos();
  // With the primary at 0, 0 and 1080 high, a pointer 200 below its top comes out at y 880.
  return toScreen(Point{double(p.x() - primary.x()), double(p.y() - primary.y())},
                  double(primary.height()));
}

// ---- The program's own application ----

Pid HostSelfApp::pid() {
  return ::getpid();
}

std::string HostSelfApp::bundlePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string HostSelfApp::executablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::optional<Image> HostSelfApp::icon() {
  const std::filesystem::path dir(bundlePath());
  // With an empty folder the candidates below would be relative paths, looked up in the working
  // directory.
  if (dir.empty()) return std::nullopt;
  // A build folder has it beside the executable; an installation in the icon theme's folder of
  // the same prefix.
  const std::filesystem::path candidates[] = {
      dir / "vemble.png", dir / "../share/icons/hicolor/256x256/apps/vemble.png"};
  std::error_code ec;
  for (const std::filesystem::path& path : candidates) {
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // Normalizing folds the "..": /usr/bin/../share becomes /usr/share.
    QImageReader reader(QString::fromStdString(path.lexically_normal().string()));
    const QImage image = reader.read();
    // A file that exists but cannot be decoded does not end the search; the next candidate is
    // tried.
    if (image.isNull()) continue;
    Image out = painter::toImage(image);
    out.tag = "icon:self";
    return out;
  }
  return std::nullopt;
}

std::string HostSelfApp::version() {
#ifdef VEMBLE_VERSION
  return VEMBLE_VERSION;
#else
  return "?";
#endif
}

Policy HostSelfApp::policy() {
  std::lock_guard g(m_);
  return policy_;
}

void HostSelfApp::setPolicy(Policy policy) {
  std::lock_guard g(m_);
  // Merely recorded for policy() to return; no window changes.
  policy_ = policy;
}

bool HostSelfApp::isActive() {
  return haveGui() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void HostSelfApp::activate(bool) {
  if (!haveGui()) return;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    // Our panels (the switch card, the pie) stay out of it: a key panel takes the keyboard only
    // when it asks for it itself.
    if (w->flags() & (Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus)) continue;
    if (w->isVisible()) {
      w->requestActivate();
      // One window is enough: the first visible one that qualifies is asked, and the argument
      // plays no part.
      return;
    }
  }
}

bool HostSelfApp::darkAppearance() {
  // Lightness runs from 0 to 255, so a window background in the lower half counts as dark.
  return haveGui() && QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void HostSelfApp::terminate() {
  main_.stop();
}

// ---- Running applications ----

Token EmptyApps::observeList(std::function<void()> fn, bool callNow) {
  // Runs before the caller has the token, so fn must not rely on it.
  if (callNow) fn();
  // The no-op remover makes the token test true, unlike a default-constructed one.
  return Token([] {});
}

std::string EmptyApps::displayName(std::string_view appPath) {
  // Drops the folder and the last extension: "/apps/Editor.app" gives "Editor".
  return std::filesystem::path(appPath).stem().string();
}

void EmptyApps::open(std::string_view appPath, const OpenConfig&,
                     std::function<void(std::optional<Pid>, std::optional<std::string>)> done) {
  // Posted rather than called directly, so the failure arrives as a main-loop entry. The path is
  // copied because the view may no longer be valid by then.
  main_.post(
      [done = std::move(done), path = std::string(appPath)] {
        done(std::nullopt, "cannot open " + path + ": no desktop backend");
      },
      "open application");
}

}  // namespace vemble::plat::host
