/*
 * Provides the tray icon with its menu, modal alerts and the opening of URLs through Qt widgets.
 * The status item composes one picture from image, title and dot, and creates its tray icon on
 * first need. Clicks on it are posted to the main loop instead of being handled inside Qt's
 * signal. Menus and alerts block in a nested Qt loop, each under a ModeScope so that the main loop
 * holds back entries not meant for that mode, and return the choice once that loop ends.
 */
#include "platform/qt/QtShell.h"

#include "platform/painter/QtCanvas.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVBoxLayout>

#include <map>

namespace vemble::plat::qt {

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// The item's key as Qt reads it: Qt calls the Super key "Meta".
QKeySequence shortcutOf(const MenuItem& item) {
  if (item.keyText.empty()) return {};
  QString text = qs(item.keyText);
  // "Super+Q" becomes "Meta+Q" before parsing. An item without key text has already returned an
  // empty sequence.
  text.replace(QStringLiteral("Super+"), QStringLiteral("Meta+"));
  return QKeySequence::fromString(text, QKeySequence::PortableText);
}

// A template picture keeps its shape and takes the ink's colour.
QImage drawnPicture(const Image& image, bool isTemplate, const QColor& ink) {
  QImage out = painter::pictureOf(image);
  if (out.isNull() || !isTemplate) return out;
  QPainter p(&out);
  // SourceIn keeps the alpha already drawn and takes the colour from the fill, so a half-clear
  // pixel becomes half-clear ink.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // The painter works in device-independent units: 44 pixels at a ratio of 2 are filled as 22.
  p.fillRect(QRectF(QPointF(0, 0), out.deviceIndependentSize()), ink);
  return out;
}

void fillMenu(QMenu& menu, const std::vector<MenuItem>& items,
              std::map<QAction*, const MenuItem*>& actions) {
  // The map gets pointers into the caller's items, so the model has to outlive the menu.
  // Separators and submenu titles are not entered, so neither can come back as a choice.
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    if (!item.submenu.empty()) {
      QMenu* sub = menu.addMenu(qs(item.title));
      fillMenu(*sub, item.submenu, actions);
      continue;
    }
    // The badge goes in the icon column; the menu itself centres it on the line.
    // Shown as given after the tab: Qt's own text would call the Super key "Meta".
    QString title = qs(item.title);
    if (!item.keyText.empty()) title += QLatin1Char('\t') + qs(item.keyText);
    QAction* action = menu.addAction(title);
    if (item.attributed && item.attributed->leadingImage) {
      QImage badge = drawnPicture(*item.attributed->leadingImage, false, Qt::black);
      if (!badge.isNull()) action->setIcon(QIcon(QPixmap::fromImage(badge)));
    }
    if (item.attributed && item.attributed->argb) {
      // Qt menus take no per-item colour; the warning keeps its sign in the title instead.
      QFont f = action->font();
      f.setBold(true);
      action->setFont(f);
    }
    action->setShortcut(shortcutOf(item));
    action->setShortcutVisibleInContextMenu(true);
    // Only a ticked item is made checkable, so that the others do not get an empty check box.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    action->setEnabled(item.enabled);
    actions[action] = &item;
  }
}

}  // namespace

QtStatusItem::QtStatusItem(QtMainLoop& main) : main_(main) {}

QtStatusItem::~QtStatusItem() = default;

QSystemTrayIcon& QtStatusItem::tray() {
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       // A left click only; the context-menu request of a right click is ignored.
                       if (reason != QSystemTrayIcon::Trigger) return;
                       // Posted with a weak pointer: if the handler is replaced or removed before
                       // the main loop gets to it, the click is dropped.
                       std::weak_ptr<Task> weak = click_;
                       main_.post(
                           [weak] {
                             if (auto fn = weak.lock()) (*fn)();
                           },
                           "status item click");
                     });
  }
  return *tray_;
}

bool QtStatusItem::shownByDesktop() const {
  // A StatusNotifierItem host on the session bus, or an XEmbed tray: the owner of the screen's
  // _NET_SYSTEM_TRAY_S selection.
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtStatusItem::redraw() {
  const double scale = qApp ? qApp->devicePixelRatio() : 1;
  QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
  QImage picture = drawnPicture(image_, template_, ink);
  if (picture.isNull()) {
    // No picture: the first character of the title (the warning sign) in its place.
    const int px = static_cast<int>(22 * scale);
    picture = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(scale);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QString t = qs(title_.text).trimmed();
    p.setPen(title_.argb ? QColor::fromRgba(*title_.argb) : ink);
    QFont f = p.font();
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, t.isEmpty() ? QString() : t.left(1));
  }
  // The dot comes last, so it lies over the image or the title character, and it is placed in the
  // picture's own units.
  if (dot_) {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 122, 255));
    p.drawEllipse(QRectF(dot_->x, dot_->y, dot_->w, dot_->h));
  }
  tray().setIcon(QIcon(QPixmap::fromImage(picture)));
  // Shown once it has something to show.
  if (visible_ && !tray().isVisible()) tray().show();
}

void QtStatusItem::setImage(const Image& image, bool isTemplate) {
  image_ = image;
  template_ = isTemplate;
  redraw();
}

void QtStatusItem::setTitle(const AttributedText& title) {
  title_ = title;
  // With an image set the title is not drawn, so it is just stored for a later redraw.
  if (image_.isNull()) redraw();
}

void QtStatusItem::setToolTip(std::string tip) {
  tray().setToolTip(qs(tip));
}

void QtStatusItem::setVisible(bool visible) {
  visible_ = visible;
  // Hiding takes effect at once. Showing waits while there is no icon, and redraw() then shows the
  // item when it sets the first one.
  if (!visible || !tray().icon().isNull()) tray().setVisible(visible);
}

void QtStatusItem::setDot(std::optional<Rect> frameInButton) {
  dot_ = frameInButton;
  redraw();
}

Token QtStatusItem::onClick(Task fn) {
  // Creates the tray icon now, as its activation signal is what leads to the handler.
  tray();
  click_ = std::make_shared<Task>(std::move(fn));
  std::weak_ptr<Task> weak = click_;
  return Token([this, weak] {
    // There is one handler, and a new one replaces it. The comparison keeps the token of a
    // replaced handler from removing its successor.
    if (weak.lock() == click_) click_.reset();
  });
}

std::optional<MenuChoice> QtStatusItem::popUp(const MenuModel& model) {
  QMenu menu;
  std::map<QAction*, const MenuItem*> actions;
  fillMenu(menu, model.items, actions);
  QRect at = tray_ ? tray_->geometry() : QRect();
  // Opens at the icon's lower left corner. Some trays report no geometry, and then the menu opens
  // at the mouse pointer.
  QPoint where = at.isValid() && !at.isEmpty() ? at.bottomLeft() : QCursor::pos();
  QAction* chosen = nullptr;
  {
    // The inner block ends the mode as soon as the menu closes, before the choice is looked up.
    QtMainLoop::ModeScope tracking(main_, Mode::EventTracking);
    chosen = menu.exec(where);
  }
  // A menu closed without a choice gives null, which is not in the map, so the result is empty.
  auto it = actions.find(chosen);
  if (it == actions.end()) return std::nullopt;
  return MenuChoice{it->second->action, it->second->represented};
}

std::optional<ScreenRect> QtStatusItem::buttonWindowFrame() {
  if (!tray_) return std::nullopt;
  QRect g = tray_->geometry();
  if (!g.isValid() || g.isEmpty()) return std::nullopt;
  QScreen* primary = QGuiApplication::primaryScreen();
  double h = primary ? primary->geometry().height() : 0;
  // Screen space counts from the primary screen's bottom edge upwards.
  return ScreenRect{static_cast<double>(g.x()), h - g.y() - g.height(),
                    static_cast<double>(g.width()), static_cast<double>(g.height())};
}

std::optional<Rect> QtStatusItem::imageRectInButton() {
  if (!tray_) return std::nullopt;
  QRect g = tray_->geometry();
  // An icon whose place is unknown gets a 22 by 22 rectangle, the size redraw() uses for its
  // fallback picture; without any tray icon the result is empty.
  if (!g.isValid() || g.isEmpty()) return Rect{0, 0, 22, 22};
  return Rect{0, 0, static_cast<double>(g.width()), static_cast<double>(g.height())};
}

namespace {

// Ends an alert on its keys before any control sees them.
class KeyButtons final : public QObject {
 public:
  KeyButtons(const std::vector<std::pair<int64_t, int>>& keys, std::function<void(int)> choose)
      : keys_(keys), choose_(std::move(choose)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends ShortcutOverride ahead of the key press. Accepting it here claims the key, so that
    // no shortcut takes it, and the choice follows once, on the press itself.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
      return QObject::eventFilter(watched, event);
    // An application-wide filter also sees the event on its way to the window object; acting on
    // widgets alone leaves that earlier delivery be.
    if (!watched->isWidgetType()) return QObject::eventFilter(watched, event);
    int64_t code = -1;
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
        code = 36;
        break;
      case Qt::Key_Enter:
        code = 76;
        break;
      case Qt::Key_Escape:
        code = 53;
        break;
      default:
        return QObject::eventFilter(watched, event);
    }
    // Compares with the caller's key numbers: Escape is looked up as 53, and a pair (53, 1) ends
    // the alert with button 1. A key without a pair goes on to the focused control.
    for (const auto& [key, button] : keys_)
      if (key == code) {
        if (event->type() == QEvent::KeyPress) choose_(button);
        event->accept();
        return true;
      }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::vector<std::pair<int64_t, int>> keys_;
  std::function<void(int)> choose_;
};

}  // namespace

AlertResult QtAlerts::runModal(const AlertSpec& spec) {
  QDialog dialog;
  dialog.setWindowTitle(qs(spec.message));
  auto* layout = new QVBoxLayout(&dialog);
  auto* message = new QLabel(qs(spec.message));
  // Plain text keeps Qt from reading the message as rich text, so angle brackets show as written.
  message->setTextFormat(Qt::PlainText);
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  layout->addWidget(message);
  if (!spec.info.empty()) {
    auto* info = new QLabel(qs(spec.info));
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    layout->addWidget(info);
  }
  QLineEdit* field = nullptr;
  if (spec.accessory) {
    field = new QLineEdit(qs(spec.accessory->initialText));
    field->setPlaceholderText(qs(spec.accessory->placeholder));
    field->setMinimumSize(static_cast<int>(spec.accessory->size.w),
                          static_cast<int>(spec.accessory->size.h));
    field->selectAll();
    layout->addWidget(field);
  }
  auto* box = new QDialogButtonBox;
  // Stays -1 when the dialog is closed without a button or a paired key, and is returned like
  // that.
  int chosen = -1;
  for (size_t i = 0; i < spec.buttons.size(); ++i) {
    const AlertButton& b = spec.buttons[i];
    // A button with the action role does not close the dialog by itself, so the click handler
    // below stores its index and accepts.
    QPushButton* button = box->addButton(qs(b.title), QDialogButtonBox::ActionRole);
    if (b.role == AlertButton::Role::Default || (i == 0 && b.role == AlertButton::Role::Normal))
      button->setDefault(true);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
      chosen = static_cast<int>(i);
      dialog.accept();
    });
  }
  layout->addWidget(box);
  if (field) field->setFocus();
  KeyButtons keys(spec.keyButtons, [&](int i) {
    chosen = i;
    dialog.accept();
  });
  // Keys go to the focused control, so the whole application is watched while the alert runs.
  if (!spec.keyButtons.empty() && QCoreApplication::instance())
    QCoreApplication::instance()->installEventFilter(&keys);
  {
    QtMainLoop::ModeScope modal(main_, Mode::ModalPanel);
    dialog.exec();
  }
  AlertResult result;
  result.button = chosen;
  // The field belongs to the dialog and goes with it on return, so its text is copied out here. It
  // is reported whichever way the alert ended.
  if (field) result.text = field->text().toStdString();
  return result;
}

bool QtLaunchServices::openURL(std::string_view url) {
  return QDesktopServices::openUrl(
      QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()))));
}

}  // namespace vemble::plat::qt
