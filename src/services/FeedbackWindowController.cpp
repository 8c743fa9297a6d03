#include "services/FeedbackWindowController.h"

#include "platform/Platform.h"

namespace vemble {

FeedbackWindowController& FeedbackWindowController::shared() {
  return plat::services().get<FeedbackWindowController>();
}

}  // namespace vemble
