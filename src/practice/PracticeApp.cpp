/*
 * Takes one practice program from its command line to its end. The entry point either writes the
 * picture sheet without a display, or starts an application object that ties itself to a parent
 * process, joins the session bus, shows one project window and reports its number. From there bus
 * messages and menu actions drive it. The state is one current window per project, a set marking
 * the closed ones, and a list of extra windows that are kept but not reported.
 */
#include "practice/PracticeApp.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/host/Pidfd.h"
#include "practice/Glow.h"
#include "practice/ProjectView.h"
#include "practice/Sheet.h"

namespace vemble::practice {

namespace {

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The file a process runs, as the kernel names it; empty when it cannot be read.
std::string executableOf(long long pid) {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  return ec ? std::string() : path.string();
}

const char* const kReady = "com.vemble.practice.ready";
const char* const kClosed = "com.vemble.practice.closed";
const char* const kRestore = "com.vemble.practice.restore";
const char* const kQuit = "com.vemble.practice.quit";
const char* const kNewWindow = "com.vemble.practice.newWindow";

}  // namespace

ProjectWidget::ProjectWidget(Project project, bool dark, QWidget* parent)
    : QWidget(parent), project_(project), dark_(dark) {}

// This address is the name under which paintEvent() waits for a picture, so the wait has to end
// with the widget.
ProjectWidget::~ProjectWidget() {
  GlowPictures::shared().forget(this);
}

// Until the picture is cached this gets a null image and paints the flat colour; the callback then
// asks for a repaint, which finds the picture. The guarded pointer keeps a late callback from
// touching a widget that is gone.
void ProjectWidget::paintEvent(QPaintEvent*) {
  QPointer<ProjectWidget> self(this);
  // The picture renders on a worker thread the first time; the view repaints when it is in.
  const QImage glow =
      GlowPictures::shared().imageLater(project_, dark_, size(), devicePixelRatioF(), this, [self] {
        if (self) self->update();
      });
  QPainter p(this);
  paintProjectView(p, size(), project_, dark_, glow);
}

ProjectWindow::ProjectWindow(Project project, bool dark, bool browserBar) : project_(project) {
  setCentralWidget(new ProjectWidget(project, dark, this));
  if (browserBar) {
    auto* bar = new QToolBar(QStringLiteral("browser"), this);
    bar->setObjectName(QStringLiteral("browser"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    QAction* back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), tr("Back"));
    back->setToolTip(tr("Back"));
    QAction* forward =
        bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), tr("Forward"));
    forward->setToolTip(tr("Forward"));
    // One such spacer on either side takes half the free width, which centres the address field
    // between the Forward button and the right end.
    auto spacer = [bar] {
      auto* s = new QWidget(bar);
      s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      return s;
    };
    bar->addWidget(spacer());
    auto* address = new QLineEdit(bar);
    address->setReadOnly(true);
    address->setPlaceholderText(tr("Search or enter website name"));
    address->setAlignment(Qt::AlignCenter);
    address->setFixedWidth(240);
    address->setAccessibleName(tr("Address"));
    // A label in look, never the keyboard's: with the focus its placeholder would not show.
    address->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(address);
    bar->addWidget(spacer());
    addToolBar(bar);
  }
}

// The signal runs the handler from add() at once, so the closure is recorded and posted before the
// event is accepted. Windows from newWindow() have no handler and close without a message.
void ProjectWindow::closeEvent(QCloseEvent* e) {
  Q_EMIT willClose();
  e->accept();  // hidden, not destroyed: its last frame stays readable
}

PracticeApp::PracticeApp(Options options) : options_(std::move(options)) {}

PracticeApp::~PracticeApp() {
  for (auto& [p, w] : windows_) delete w.data();
  for (auto& w : extraWindows_) delete w.data();
}

// The free area of the primary screen, turned over at the bottom edge of the whole screen.
// toScreen() turns frames back at the same edge; if the two differed, windows would land off by
// the difference. Empty when there is no screen.
std::optional<ScreenRect> PracticeApp::visibleUp() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  const QRect a = screen->availableGeometry();
  const QRect g = screen->geometry();
  return PracticeCore::flipped(
      ScreenRect{static_cast<double>(a.x()), static_cast<double>(a.y()),
                 static_cast<double>(a.width()), static_cast<double>(a.height())},
      g.y() + g.height());
}

QRect PracticeApp::toScreen(const ScreenRect& up) const {
  QScreen* screen = QGuiApplication::primaryScreen();
  const double height = screen ? screen->geometry().y() + screen->geometry().height() : 900;
  const ScreenRect r = PracticeCore::flipped(up, height);
  return QRectF(r.x, r.y, r.w, r.h).toRect();
}

bool PracticeApp::launch() {
  // A missing option compares unequal to both words, so it falls to the palette like a misspelt
  // one. Lightness runs from 0 to 255: a window colour of 40 means dark, one of 240 light.
  if (options_.appearance == "dark")
    dark_ = true;
  else if (options_.appearance == "light")
    dark_ = false;
  else
    // The desktop's own look, as its palette shows it.
    dark_ = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;

  // This comes before the bus, because received() judges each sender by the parent found here. A
  // false result leaves before a window or a bus connection exists.
  if (!watchParent()) return false;
  bus_ = std::make_unique<plat::host::PracticeBus>(
      QDBusConnection::sessionBus(),
      [this](const plat::host::PracticeBus::Message& m) { received(m); });

  const PracticeCore::Build& build = PracticeCore::build(options_.flavour);
  const PracticeCore::Pair pair = PracticeCore::pairFrames(visibleUp());
  ProjectWindow* w = add(build.own, toScreen(PracticeCore::launchFrame(options_.flavour, pair)));
  w->show();
  w->raise();
  w->activateWindow();
  // Waits for the event loop, which starts after launch() returns; the window cannot be exposed
  // before that.
  QTimer::singleShot(0, this, [this] { announceWhenShown(0); });
  return true;
}

// True when there is no parent to watch or the watch is in place. The descriptor stands for the
// process itself, so a later process with the same number is not mistaken for it. Signal 0 sends
// nothing and just tests whether a signal could be sent.
bool PracticeApp::watchParent() {
  parent_ = PracticeCore::watchedParent(options_.vemblePID);
  if (!parent_) return true;
  parentFd_.reset(plat::host::pidfdOpen(*parent_));
  // Gone already, or not ours to signal: nothing to practise for.
  if (!parentFd_.valid() || plat::host::pidfdSendSignal(parentFd_.get(), 0) != 0) return false;
  parentWatch_ = std::make_unique<QSocketNotifier>(parentFd_.get(), QSocketNotifier::Read);
  // The descriptor turns readable when Vemble ends, however it ends. Nothing here is kept or
  // saved, so the program ends on the spot rather than unwinding its windows first.
  connect(parentWatch_.get(), &QSocketNotifier::activated, this, [] { std::_Exit(0); });
  return true;
}

bool PracticeApp::fromParent(long long senderPid) const {
  // The number alone is not enough: the held descriptor must still name the same process.
  if (parent_) return senderPid == *parent_ && plat::host::pidOfPidfd(parentFd_.get()) == *parent_;
  // Started by hand, with no Vemble to watch: the programs installed beside this one may still
  // end it or ask for its windows, as the bus names them.
  return senderPid > 0 &&
         PracticeCore::sameFolder(executableOf(senderPid),
                                  executableOf(QCoreApplication::applicationPid()));
}

void PracticeApp::received(const plat::host::PracticeBus::Message& m) {
  // Only the Vemble that started this program may end it or ask for a window.
  if (!fromParent(m.senderPid)) return;
  if (m.name == kQuit) {
    QCoreApplication::quit();
  } else if (m.name == kRestore) {
    restore(m.info);
  } else if (m.name == kNewWindow) {
    auto w = m.info.find(QStringLiteral("w"));
    if (w != m.info.end() && w.value().typeId() == QMetaType::QString &&
        PracticeCore::restores(options_.flavour, w.value().toString().toStdString()))
      newWindow();
  }
}

// Builds a window but neither shows nor records it. The caller has to put it into windows_ or
// extraWindows_, or the menus and the destructor would miss it.
ProjectWindow* PracticeApp::makeWindow(Project project, const QRect& frame) {
  const bool browserBar = options_.flavour == Flavour::browser && project == Project::fresh;
  auto* w = new ProjectWindow(project, dark_, browserBar);
  w->setWindowTitle(qs(PracticeCore::title(project)));
  w->setMinimumSize(320, 220);
  w->setGeometry(frame);
  makeMenu(w);
  return w;
}

// Makes the window the project's current one and clears its closed mark. An older window's entry
// is overwritten here, so the caller must have stored that window elsewhere first.
ProjectWindow* PracticeApp::add(Project project, const QRect& frame) {
  ProjectWindow* w = makeWindow(project, frame);
  windows_[project] = w;
  closed_.erase(project);
  QPointer<ProjectWindow> held(w);
  // A replaced window keeps this connection. After a restore, windows_ holds the new window, so
  // closing the old one again fails the comparison and does not mark the new one closed.
  connect(w, &ProjectWindow::willClose, this, [this, held, project] {
    // A window that has been replaced since says nothing.
    auto it = windows_.find(project);
    if (!held || it == windows_.end() || it->second != held) return;
    closed_.insert(project);
    if (bus_)
      bus_->post(kClosed, {{QStringLiteral("w"), qs(PracticeCore::key(project))},
                           {QStringLiteral("pid"), QCoreApplication::applicationPid()}});
  });
  return w;
}

// Posts the process number and, under each open project's key, its window number. Closed windows
// are left out, though their objects still exist.
void PracticeApp::announce() {
  QVariantMap info{{QStringLiteral("pid"), QCoreApplication::applicationPid()}};
  for (const auto& [project, w] : windows_)
    if (w && !closed_.contains(project))
      info.insert(qs(PracticeCore::key(project)), static_cast<qlonglong>(w->winId()));
  if (bus_) bus_->post(kReady, info);
}

// The window is on screen (mapped and exposed) before Vemble hears its number.
void PracticeApp::announceWhenShown(int tries) {
  auto it = windows_.find(PracticeCore::build(options_.flavour).own);
  QWindow* handle = it != windows_.end() && it->second ? it->second->windowHandle() : nullptr;
  // Checked every 25 ms; after 80 tries, about two seconds, the message goes out even if the
  // window was never exposed.
  if ((handle && handle->isExposed()) || tries >= 80) {
    announce();
    return;
  }
  QTimer::singleShot(25, this, [this, tries] { announceWhenShown(tries + 1); });
}

// An open window, even a minimised one, is just announced again. A closed one is replaced by a
// fresh window at the old geometry, and a missing one opens at the launch frame.
void PracticeApp::restore(const QVariantMap& info) {
  auto found = info.find(QStringLiteral("w"));
  if (found == info.end() || found.value().typeId() != QMetaType::QString) return;
  const std::string key = found.value().toString().toStdString();
  if (!PracticeCore::restores(options_.flavour, key)) return;
  const Project project = PracticeCore::build(options_.flavour).own;
  auto it = windows_.find(project);
  if (it != windows_.end() && it->second && !closed_.contains(project)) {
    announce();
    return;
  }
  const QRect frame = it != windows_.end() && it->second
                          ? it->second->geometry()
                          : toScreen(PracticeCore::launchFrame(
                                options_.flavour, PracticeCore::pairFrames(visibleUp())));
  // This must come before add(), which overwrites the entry in windows_ and with it the last
  // pointer to the old window.
  if (it != windows_.end() && it->second) extraWindows_.push_back(it->second);  // kept, unreported
  ProjectWindow* w = add(project, frame);
  w->show();
  w->raise();
  w->activateWindow();
  QTimer::singleShot(0, this, [this] { announceWhenShown(0); });
}

void PracticeApp::newWindow() {
  std::optional<ScreenRect> v = visibleUp();
  if (!v) return;
  int visible = 0;
  // Counts the extra windows on screen to place the next one; the first gets 0. Windows retired by
  // restore() sit in the same list but lack the mark, so they do not shift the count.
  for (const auto& w : extraWindows_)
    if (w && w->isVisible() && w->property("extra").toBool()) ++visible;
  const PracticeCore::Pair pair = PracticeCore::pairFrames(v);
  const Project project = options_.flavour == Flavour::notes  ? Project::n
                          : options_.flavour == Flavour::code ? Project::a
                                                              : Project::fresh;
  ProjectWindow* w = makeWindow(project, toScreen(PracticeCore::newWindowFrame(*v, pair, visible)));
  w->setProperty("extra", true);
  extraWindows_.push_back(w);
  w->show();
  w->raise();
  w->activateWindow();
}

void PracticeApp::makeMenu(ProjectWindow* w) {
  const QString name = qs(PracticeCore::build(options_.flavour).name);
  QMenuBar* bar = w->menuBar();
  // The lists are read when an action fires, so windows opened after this menu was built are
  // included and destroyed ones drop out.
  auto allWindows = [this] {
    std::vector<ProjectWindow*> out;
    for (const auto& [p, pw] : windows_)
      if (pw) out.push_back(pw);
    for (const auto& pw : extraWindows_)
      if (pw) out.push_back(pw);
    return out;
  };

  QMenu* app = bar->addMenu(name);
  app->addAction(QStringLiteral("About ") + name, w,
                 [w, name] { QMessageBox::about(w, QStringLiteral("About ") + name, name); });
  app->addSeparator();
  app->addAction(QStringLiteral("Hide ") + name, QKeySequence(Qt::CTRL | Qt::Key_H), w,
                 [allWindows] {
                   // A closed window is not visible and is skipped; minimising it would bring it
                   // back.
                   for (ProjectWindow* pw : allWindows())
                     if (pw->isVisible()) pw->showMinimized();
                 });
  // Other applications are the window manager's to hide.
  app->addAction(QStringLiteral("Hide Others"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_H))
      ->setEnabled(false);
  app->addAction(QStringLiteral("Show All"), w, [allWindows] {
    for (ProjectWindow* pw : allWindows())
      if (pw->isMinimized()) pw->showNormal();
  });
  app->addSeparator();
  app->addAction(QStringLiteral("Quit ") + name, QKeySequence(Qt::CTRL | Qt::Key_Q), w,
                 [] { QCoreApplication::quit(); });

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->addAction(QStringLiteral("New Window"), QKeySequence(Qt::CTRL | Qt::Key_N), this,
                  [this] { newWindow(); });
  file->addSeparator();
  file->addAction(QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), w,
                  [w] { w->close(); });

  QMenu* window = bar->addMenu(QStringLiteral("Window"));
  window->addAction(QStringLiteral("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M), w,
                    [w] { w->showMinimized(); });
  window->addAction(QStringLiteral("Zoom"), w,
                    [w] { w->isMaximized() ? w->showNormal() : w->showMaximized(); });
  window->addSeparator();
  window->addAction(QStringLiteral("Bring All to Front"), w, [allWindows] {
    for (ProjectWindow* pw : allWindows())
      if (pw->isVisible() && !pw->isMinimized()) pw->raise();
  });
}

int practiceMain(Flavour flavour, int argc, char** argv) {
  std::optional<std::string> sheet, appearance;
  std::optional<long long> pid;
  // An option counts only with a value after it, and argv[++i] steps over that value. With
  // "-appearance dark" alone, i is 1, the value is read at 2 and the loop ends at 3.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-renderSheet") {
      sheet = argv[++i];
    } else if (arg == "-appearance") {
      appearance = argv[++i];
    } else if (arg == "-vemblePID") {
      char* end = nullptr;
      const long long v = std::strtoll(argv[++i], &end, 10);
      if (end && *end == '\0') pid = v;
    }
  }
  const PracticeCore::Build& build = PracticeCore::build(flavour);
  if (sheet) {
    // Headless: the pictures need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    renderSheet(QString::fromStdString(*sheet));
    return 0;
  }
  QApplication app(argc, argv);
  // The window class names the build, which is how desktops tell the three apart.
  QCoreApplication::setApplicationName(qs(build.bundleID));
  // Closing hides the last window, and the program must live on to answer a restore message.
  QApplication::setQuitOnLastWindowClosed(false);
  // Declared after the application object, so its windows are destroyed while that object still
  // exists.
  PracticeApp practice({flavour, pid, appearance});
  if (!practice.launch()) return 0;
  return QApplication::exec();
}

}  // namespace vemble::practice

#include "moc_PracticeApp.cpp"
