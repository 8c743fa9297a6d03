#include "pie/OverlayLook.h"

#include "base/Value.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"

namespace vemble {

namespace {
constexpr const char* kTintKey = "NSGlassTintAmount";
}  // namespace

double OverlayLook::glass() {
  if (!plat::system().has(plat::SystemInfo::Cap::Glass)) return 0;
  auto v = plat::defaults().get("overlayGlass");
  return v ? asDouble(*v).value_or(0.5) : 0.5;
}

void OverlayLook::applyGlassTint() {
  double g = glass();
  plat::Defaults& d = plat::defaults();
  Dict own = d.persistentDomain();
  const Value* stored = own.find(kTintKey);
  bool currentIsDouble = stored && std::holds_alternative<double>(*stored);
  if (g > 0.5) {
    double base = 0.5;
    if (auto v = plat::prefs().read(plat::Prefs::kGlobal, kTintKey))
      base = asForeignDouble(*v).value_or(0.5);
    double target = (2 - 2 * g) * base;
    if (currentIsDouble && std::get<double>(*stored) == target) return;
    d.set(kTintKey, target);
  } else {
    if (!currentIsDouble) return;
    d.remove(kTintKey);
  }
  plat::distributed().post("NSGlassTintAmountDidChangeNotification");
}

}  // namespace vemble
