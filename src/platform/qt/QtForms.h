#pragma once

// Form windows as Qt Widgets: one real top-level window per form, its controls rebuilt from the
// plain form nodes the services describe. Texts are shown as plain text only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Alerts.h"
#include "platform/Forms.h"

namespace vemble::plat::qt {

// The file chooser over Qt's file dialog, showing desktop entries.
class QtFilePanels final : public FilePanels {
 public:
  std::optional<std::string> chooseApplication(std::string startFolder,
                                               std::string message) override;
};

class QtForms final : public Forms {
 public:
  std::unique_ptr<FormWindow> make(const FormWindowSpec& spec,
                                   std::function<bool(const FormEvent&)> events) override;
};

}  // namespace vemble::plat::qt
