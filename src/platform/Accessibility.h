#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Types.h"

namespace vemble::plat {

// Values mirror the platform's public numbering; logs print them as signed decimals.
enum class AXError : int32_t {
  Success = 0,
  Failure = -25200,
  IllegalArgument = -25201,
  InvalidUIElement = -25202,
  CannotComplete = -25204,
  AttributeUnsupported = -25205,
  ActionUnsupported = -25206,
  NotificationUnsupported = -25207,
  NotificationAlreadyRegistered = -25209,
  APIDisabled = -25211,
  NoValue = -25212,
};

// A cheap shared handle to an Accessibility element. Equality is identity: a destroyed element
// still equals its registry copy while every read on it fails.
class AXElement {
 public:
  AXElement() = default;
  AXElement(std::shared_ptr<const void> node, Pid pid, bool systemWide = false)
      : node_(std::move(node)), pid_(pid), systemWide_(systemWide) {}
  Pid pid() const { return pid_; }
  bool isSystemWide() const { return systemWide_; }
  bool isNull() const { return node_ == nullptr; }
  const void* identity() const { return node_.get(); }
  const std::shared_ptr<const void>& node() const { return node_; }
  friend bool operator==(const AXElement& a, const AXElement& b) { return a.node_ == b.node_; }

 private:
  std::shared_ptr<const void> node_;
  Pid pid_ = 0;
  bool systemWide_ = false;
};

// A handle to an Accessibility observer; released when the last copy goes.
class ObserverRef {
 public:
  ObserverRef() = default;
  explicit ObserverRef(std::shared_ptr<void> impl) : impl_(std::move(impl)) {}
  bool isNull() const { return impl_ == nullptr; }
  void* get() const { return impl_.get(); }
  friend bool operator==(const ObserverRef& a, const ObserverRef& b) { return a.impl_ == b.impl_; }

 private:
  std::shared_ptr<void> impl_;
};

struct Url {
  std::string text;
  friend bool operator==(const Url&, const Url&) = default;
};

using AXValue = std::variant<std::monostate, bool, int64_t, double, std::string, Point, Size, Url,
                             AXElement, std::vector<AXElement>, AXError /* error in place */>;

template <class T>
struct AX {
  AXError err = AXError::Failure;
  T value{};
  bool ok() const { return err == AXError::Success; }
};

// Attribute, action and notification names used by the system.
namespace ax {
inline constexpr std::string_view kTitle = "AXTitle", kRole = "AXRole", kSubrole = "AXSubrole",
                                  kIdentifier = "AXIdentifier", kValue = "AXValue",
                                  kDescription = "AXDescription", kDocument = "AXDocument",
                                  kEnabled = "AXEnabled", kMinimized = "AXMinimized",
                                  kFullScreen = "AXFullScreen", kMain = "AXMain",
                                  kPosition = "AXPosition", kSize = "AXSize",
                                  kCloseButton = "AXCloseButton",
                                  kMinimizeButton = "AXMinimizeButton",
                                  kFocusedWindow = "AXFocusedWindow", kMainWindow = "AXMainWindow",
                                  kMenuBar = "AXMenuBar", kWindows = "AXWindows",
                                  kChildren = "AXChildren", kURL = "AXURL";
inline constexpr std::string_view kRaise = "AXRaise", kPress = "AXPress";
inline constexpr std::string_view kWindowCreated = "AXWindowCreated",
                                  kFocusedWindowChanged = "AXFocusedWindowChanged",
                                  kUIElementDestroyed = "AXUIElementDestroyed",
                                  kWindowMoved = "AXWindowMoved",
                                  kWindowResized = "AXWindowResized",
                                  kTitleChanged = "AXTitleChanged";
inline constexpr std::string_view kRoleWindow = "AXWindow", kStandardWindow = "AXStandardWindow",
                                  kDialog = "AXDialog", kFloatingWindow = "AXFloatingWindow";
}  // namespace ax

// Every call may block its calling thread on another application, up to the messaging time-out
// in effect for the element; an application that does not answer costs the whole time-out and
// fails with CannotComplete. [any thread]
struct Accessibility {
  virtual ~Accessibility() = default;
  virtual bool processTrusted() = 0;
  virtual bool trustedWithPrompt() = 0;
  virtual AXElement systemWide() = 0;
  virtual AXElement application(Pid pid) = 0;
  // On the system-wide element: the global default for every element without its own.
  virtual void setMessagingTimeout(const AXElement& element, double seconds) = 0;
  virtual AX<AXValue> copy(const AXElement& element, std::string_view attribute) = 0;
  // Several attributes in one call; a failed one holds its AXError in place.
  virtual AX<std::vector<AXValue>> copyMany(const AXElement& element,
                                            std::span<const std::string_view> attributes) = 0;
  virtual AXError set(const AXElement& element, std::string_view attribute,
                      const AXValue& value) = 0;

  // Many elements at once, answers in the elements' order. A backend that can send every request
  // before waiting for the first answer does; these defaults ask one element after the other.
  // copyMany of each element.
  virtual std::vector<AX<std::vector<AXValue>>> copyManyEach(
      std::span<const AXElement> elements, std::span<const std::string_view> attributes) {
    std::vector<AX<std::vector<AXValue>>> out;
    out.reserve(elements.size());
    for (const AXElement& e : elements) out.push_back(copyMany(e, attributes));
    return out;
  }
  // Each element's position, then its size; none where either read fails.
  virtual std::vector<std::optional<Rect>> frameEach(std::span<const AXElement> elements) {
    std::vector<std::optional<Rect>> out;
    out.reserve(elements.size());
    for (const AXElement& e : elements) {
      std::optional<Rect> frame;
      auto position = copy(e, ax::kPosition);
      const Point* p = position.ok() ? std::get_if<Point>(&position.value) : nullptr;
      if (p) {
        auto size = copy(e, ax::kSize);
        const Size* s = size.ok() ? std::get_if<Size>(&size.value) : nullptr;
        if (s) frame = Rect::of(*p, *s);
      }
      out.push_back(frame);
    }
    return out;
  }
  // The attribute set on each element to the value at the same place.
  virtual std::vector<AXError> setEach(std::span<const AXElement> elements,
                                       std::string_view attribute,
                                       std::span<const AXValue> values) {
    std::vector<AXError> out;
    out.reserve(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
      out.push_back(i < values.size() ? set(elements[i], attribute, values[i])
                                      : AXError::IllegalArgument);
    return out;
  }
  virtual AXError perform(const AXElement& element, std::string_view action) = 0;
  virtual AX<Pid> pid(const AXElement& element) = 0;
  // The window number of a window element (a private call); 0 with success counts as Failure.
  virtual AX<WindowID> windowNumber(const AXElement& element) = 0;
  // The element at a point in window-server space.
  virtual AX<std::optional<AXElement>> elementAt(float x, float y) = 0;

  using Callback = std::function<void(const AXElement& element, std::string_view notification)>;
  virtual AX<ObserverRef> createObserver(Pid pid, Callback callback) = 0;
  virtual AXError addNotification(const ObserverRef& observer, const AXElement& element,
                                  std::string_view notification) = 0;
  virtual void removeNotification(const ObserverRef& observer, const AXElement& element,
                                  std::string_view notification) = 0;
  // Puts the observer's source on the main run loop, default mode only: callbacks wait while a
  // menu tracks or an alert runs.
  virtual void scheduleOnMain(const ObserverRef& observer) = 0;
  virtual void unscheduleFromMain(const ObserverRef& observer) = 0;
};

}  // namespace vemble::plat

template <>
struct std::hash<vemble::plat::AXElement> {
  size_t operator()(const vemble::plat::AXElement& e) const noexcept {
    return std::hash<const void*>()(e.identity());
  }
};
