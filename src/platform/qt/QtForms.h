#pragma once

// Form windows as Qt Widgets: one real top-level window per form, its controls rebuilt from the
// plain form nodes the services describe. Texts are shown as plain text only.

#include <functional>
#include <memory>

#include "platform/Forms.h"

namespace vemble::plat::qt {

class QtForms final : public Forms {
 public:
  std::unique_ptr<FormWindow> make(const FormWindowSpec& spec,
                                   std::function<bool(const FormEvent&)> events) override;
};

}  // namespace vemble::plat::qt
