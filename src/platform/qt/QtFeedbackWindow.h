#pragma once

#include <memory>

#include "platform/FeedbackForm.h"

namespace vemble::plat::qt {

// The feedback window as a Qt Widgets window. Every text from the user or a server is shown as
// plain text. Control stands for the Command key. Made on the main thread.
class QtFeedbackWindows final : public FeedbackWindows {
 public:
  std::unique_ptr<FeedbackWindow> make(FeedbackWindow::Events events) override;
};

}  // namespace vemble::plat::qt
