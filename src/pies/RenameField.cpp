#include "pies/RenameField.h"

#include "platform/Log.h"
#include "platform/Platform.h"

namespace vemble {

RenameField& RenameField::shared() {
  return plat::services().get<RenameField>();
}

void RenameField::show(const Uuid&, ScreenPoint) {}

}  // namespace vemble
