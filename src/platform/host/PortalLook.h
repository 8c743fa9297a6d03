#pragma once

// The desktop's look as its settings portal tells it (org.freedesktop.portal.Settings on the
// session bus): GNOME's "enable-animations" and KDE's animation speed factor, read once without
// waiting and followed as they change. Without a portal nothing asks for less motion.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/InputDevices.h"

class QDBusConnection;

namespace vemble::plat::host {

class PortalLook final : public SystemLook {
 public:
  PortalLook();
  ~PortalLook() override;
  // Starts reading the portal's settings and following their changes. [main]
  void watch(const QDBusConnection& session);
  // The last answer the portal gave; never waits for one. [main]
  bool reduceMotion() override;
  // The portal's colour scheme, else GNOME's, else the application palette's darkness.
  bool prefersDark() override;
  // A change of the portal's or GNOME's colour scheme, or of the application's palette.
  Token observeScheme(Task changed) override;

  // What one setting says about motion; none for settings that say nothing about it.
  struct Setting {
    std::optional<bool> gnomeAnimations;     // org.gnome.desktop.interface enable-animations
    std::optional<double> kdeFactor;         // org.kde.kdeglobals.KDE AnimationDurationFactor
    std::optional<uint32_t> scheme;          // org.freedesktop.appearance color-scheme
    std::optional<std::string> gnomeScheme;  // org.gnome.desktop.interface color-scheme
  };
  // Dark or light as the settings say; none when they say nothing (no preference).
  static std::optional<bool> dark(const Setting& s);
  // Less motion: animations turned off on GNOME, or KDE's factor at 0.
  static bool reduces(const Setting& s);

 private:
  class Receiver;
  std::unique_ptr<Receiver> receiver_;
};

}  // namespace vemble::plat::host
