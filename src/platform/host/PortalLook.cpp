/*
 * Tells whether the desktop prefers a dark look or reduced motion, from the settings portal on
 * D-Bus with the Qt palette as a fallback for the former. watch() creates a receiver that
 * subscribes to changes and sends asynchronous reads; replies and change signals both end in
 * take(), which stores the value and, for the colour scheme, tells the observers. The queries
 * never wait: they answer from what has arrived so far.
 */
#include "platform/host/PortalLook.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace vemble::plat::host {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeKey = QStringLiteral("enable-animations");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");
const QString kKdeKey = QStringLiteral("AnimationDurationFactor");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kSchemeKey = QStringLiteral("color-scheme");

// The portal's older Read wraps its answer in a second variant.
QVariant unwrap(QVariant v) {
  // A value that is not wrapped passes straight through; the bound keeps deeply nested input from
  // holding the loop.
  for (int i = 0;
       i < 4 && v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>();
       ++i)
    v = qvariant_cast<QDBusVariant>(v).variant();
  return v;
}

}  // namespace

std::optional<bool> PortalLook::dark(const Setting& s) {
  // 1 prefers dark, 2 prefers light, 0 has no preference.
  if (s.scheme == 1u) return true;
  if (s.scheme == 2u) return false;
  // Consulted only when the portal's own scheme is missing or neutral: scheme 0 with "prefer-dark"
  // is dark, while scheme 2 with it is light.
  if (s.gnomeScheme == "prefer-dark") return true;
  if (s.gnomeScheme == "prefer-light") return false;
  return std::nullopt;
}

bool PortalLook::reduces(const Setting& s) {
  // Either desktop's setting is enough, and one that never arrived does not count. Only a factor
  // of exactly 0 reduces motion; 0.5 merely shortens it.
  return (s.gnomeAnimations && !*s.gnomeAnimations) || (s.kdeFactor && *s.kdeFactor == 0);
}

// Holds the bus connection, the latest settings and the observers. It is a QObject because the
// D-Bus slot, the reply handlers and the event filter all need one.
class PortalLook::Receiver : public QObject {
  Q_OBJECT

 public:
  explicit Receiver(const QDBusConnection& session) : bus_(session) {}
  ~Receiver() override {
    // The application object may be gone before this one, and then there is no filter left to
    // remove.
    if (watchingPalette_ && QCoreApplication::instance())
      QCoreApplication::instance()->removeEventFilter(this);
  }

  // Observers of the colour scheme; the application's palette is watched only while there are.
  Token observe(Task changed) {
    // Shared by the list and the token, so the token can find its own entry again and empty it.
    auto o = std::make_shared<Task>(std::move(changed));
    observers_.push_back(o);
    // Only a GUI application has a palette to follow; in any other, observers hear from the portal
    // alone.
    if (!watchingPalette_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QCoreApplication::instance()->installEventFilter(this);
      watchingPalette_ = true;
    }
    // The token may outlive the receiver; this pointer then reads null and the list is left alone.
    QPointer<Receiver> self = this;
    return Token([self, o] {
      *o = nullptr;
      if (!self) return;
      std::erase(self->observers_, o);
      if (self->observers_.empty() && self->watchingPalette_) {
        QCoreApplication::instance()->removeEventFilter(self);
        self->watchingPalette_ = false;
      }
    });
  }

  void start() {
    if (!bus_.isConnected()) return;
    // Subscribed before the reads go out, so a change made in between is not missed.
    bus_.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    read(kGnome, kGnomeKey);
    read(kKde, kKdeKey);
    read(kAppearance, kSchemeKey);
    read(kGnome, kSchemeKey);
  }
  Setting setting;

 private Q_SLOTS:
  // SettingChanged (namespace, key, value).
  void settingChanged(const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (args.size() < 3) return;
    take(args[0].toString(), args[1].toString(), unwrap(args[2]));
  }

 private:
  void read(const QString& space, const QString& key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
    call << space << key;
    // Owned by the receiver, so a reply that is still pending when the receiver goes away calls
    // nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [this, space, key](QDBusPendingCallWatcher* done) {
                       QDBusPendingReply<QDBusVariant> reply = *done;
                       // Deleted later because this runs inside the watcher's own signal.
                       done->deleteLater();
                       // No portal, or a desktop without the setting: it says nothing.
                       if (reply.isError()) return;
                       take(space, key, unwrap(reply.argumentAt(0)));
                     });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange)
      tell();
    // The event is only observed and goes on to its usual handlers.
    return false;
  }

  void tell() {
    // A copy, since an observer may add or drop observers while it runs. One dropped during the
    // round stays in the copy, but its task is null and is skipped.
    auto list = observers_;
    for (const auto& o : list)
      if (*o) (*o)();
  }

  void take(const QString& space, const QString& key, const QVariant& v) {
    bool ok = false;
    // Only a true boolean is taken; another type leaves the setting as it was.
    if (space == kGnome && key == kGnomeKey && v.metaType() == QMetaType::fromType<bool>()) {
      setting.gnomeAnimations = v.toBool();
    } else if (space == kAppearance && key == kSchemeKey) {
      const uint value = v.toUInt(&ok);
      if (ok) setting.scheme = value;
      // Observers receive no value and may be told when nothing changed, so they have to ask
      // prefersDark() again.
      tell();
    } else if (space == kGnome && key == kSchemeKey) {
      setting.gnomeScheme = v.toString().toStdString();
      tell();
    } else if (space == kKde && key == kKdeKey) {
      // A value that is not a number fails the conversion and keeps the previous factor.
      const double factor = v.toDouble(&ok);
      if (ok) setting.kdeFactor = factor;
    }
  }

  QDBusConnection bus_;
  std::vector<std::shared_ptr<Task>> observers_;
  bool watchingPalette_ = false;
};

PortalLook::PortalLook() = default;
PortalLook::~PortalLook() = default;

void PortalLook::watch(const QDBusConnection& session) {
  receiver_ = std::make_unique<Receiver>(session);
  receiver_->start();
}

bool PortalLook::reduceMotion() {
  // False until watch() has been called and a reply says otherwise.
  return receiver_ && reduces(receiver_->setting);
}

Token PortalLook::observeScheme(Task changed) {
  // Observers live in the receiver, so watch() has to come first; before it, the token returned
  // does nothing and the task is dropped.
  if (!receiver_) return Token([] {});
  return receiver_->observe(std::move(changed));
}

bool PortalLook::prefersDark() {
  if (receiver_)
    if (auto d = dark(receiver_->setting)) return *d;
  // Without a GUI application there is no palette to judge by, and the answer is light.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  // Lightness runs from 0 to 255, so the split is at the middle: a window grey of 32 is dark, one
  // of 240 is light.
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace vemble::plat::host

#include "PortalLook.moc"
