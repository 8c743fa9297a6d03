#include "platform/qt/QtPanels.h"

#include <xcb/xcb.h>
#include <QBitmap>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/painter/QtCanvas.h"

namespace vemble::plat::qt {

namespace {

xcb_connection_t* xconnection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

double primaryHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

QRect qtRect(const ScreenRect& r) {
  Rect ws = toWS(r, primaryHeight());
  return QRect(static_cast<int>(std::lround(ws.x)), static_cast<int>(std::lround(ws.y)),
               std::max(1, static_cast<int>(std::lround(ws.w))),
               std::max(1, static_cast<int>(std::lround(ws.h))));
}

// The root's child that holds a window: a managed client's frame, or the window itself.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t w) {
  for (int depth = 0; depth < 16 && w; ++depth) {
    xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!t) return 0;
    const xcb_window_t root = t->root, parent = t->parent;
    std::free(t);
    if (parent == root || parent == 0) return w;
    w = parent;
  }
  return w;
}

void stack(xcb_connection_t* c, xcb_window_t w, xcb_window_t sibling, bool above) {
  const uint32_t values[2] = {
      sibling, above ? uint32_t(XCB_STACK_MODE_ABOVE) : uint32_t(XCB_STACK_MODE_BELOW)};
  if (sibling)
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  else
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, values + 1);
}

}  // namespace

// The window of one panel.
class QtPanelWidget final : public QWidget {
 public:
  QtPanelWidget(const PanelSpec& spec, Clock& clock) : clock_(clock) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::X11BypassWindowManagerHint;
    if (!spec.canBecomeKey) flags |= Qt::WindowDoesNotAcceptFocus;
    if (spec.ignoresMouse) flags |= Qt::WindowTransparentForInput;
    setWindowFlags(flags);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  std::shared_ptr<const gfx::View> view;
  bool dark = false;

  // Without a compositing manager the window's shape is its content's opaque part.
  void updateShape() {
    if (QtPanels::compositing() || !view) {
      clearMask();
      return;
    }
    QImage img = painter::render(*view, {double(width()), double(height())}, 1, clock_.media());
    if (img.isNull()) return;
    setMask(QBitmap::fromImage(img.createAlphaMask()));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!view) return;
    painter::QtCanvas canvas(p, devicePixelRatioF());
    view->draw(canvas, clock_.media());
  }

 private:
  Clock& clock_;
};

class QtPanels::QtPanel final : public Panel {
 public:
  QtPanel(QtPanels& owner, const PanelSpec& spec)
      : owner_(owner), spec_(spec), widget_(spec, owner.clock_) {
    widget_.dark = spec.dark;
    widget_.winId();  // the number exists from the start
  }
  ~QtPanel() override {
    owner_.animator_.forget(*this);
    for (QtPanel* child : children()) child->parent_ = nullptr;
    if (parent_) std::erase_if(parent_->children_, [&](auto& c) { return c.first == this; });
    owner_.live_.erase(number());
  }

  WindowID number() const override { return static_cast<WindowID>(widget_.winId()); }
  const PanelSpec& spec() const override { return spec_; }
  ScreenRect frame() const override { return frame_; }
  void setFrame(const ScreenRect& frame) override {
    const bool resized = frame.size() != frame_.size();
    frame_ = frame;
    show({frame, widget_.windowOpacity()});
    if (resized) widget_.updateShape();
  }
  double alpha() const override { return alpha_; }
  void setAlpha(double alpha) override {
    alpha_ = alpha;
    widget_.setWindowOpacity(alpha);
  }
  bool visible() const override { return widget_.isVisible(); }
  void orderFront() override {
    above_ = 0;
    order_ = ++owner_.order_;
    orderIn();
  }
  void orderOut() override {
    for (QtPanel* child : children()) child->orderOut();
    widget_.hide();
  }
  void orderAbove(WindowID window) override {
    above_ = window;
    order_ = ++owner_.order_;
    orderIn();
  }
  void addChild(Panel& child, bool above) override {
    auto& c = static_cast<QtPanel&>(child);
    if (c.parent_) c.parent_->removeChild(c);
    c.parent_ = this;
    children_.emplace_back(&c, above);
    if (visible()) orderIn();
  }
  void removeChild(Panel& child) override {
    auto& c = static_cast<QtPanel&>(child);
    if (c.parent_ != this) return;
    c.parent_ = nullptr;
    std::erase_if(children_, [&](auto& e) { return e.first == &c; });
  }
  void makeKey() override {
    if (!spec_.canBecomeKey) return;
    if (!visible()) orderFront();
    widget_.activateWindow();
  }
  bool isKey() const override { return widget_.isActiveWindow(); }
  void setDark(bool dark) override {
    widget_.dark = dark;
    widget_.update();
  }
  void setContent(std::shared_ptr<const gfx::View> view) override {
    widget_.view = std::move(view);
    display();
  }
  std::shared_ptr<const gfx::View> content() const override { return widget_.view; }
  void display() override {
    widget_.updateShape();
    widget_.update();
  }
  Token onResignKey(Task fn) override {
    // Not yet asked for on Linux: no panel of ours takes key while another one holds it.
    (void)fn;
    return {};
  }

  void show(const Presented& p) {
    widget_.setGeometry(qtRect(p.frame));
    widget_.setWindowOpacity(p.alpha);
  }
  void orderIn() {
    if (!widget_.isVisible()) {
      widget_.updateShape();
      widget_.show();
    }
    owner_.restack();
  }
  std::vector<QtPanel*> children() const {
    std::vector<QtPanel*> out;
    for (auto& [c, above] : children_) out.push_back(c);
    return out;
  }

  QtPanels& owner_;
  PanelSpec spec_;
  QtPanelWidget widget_;
  ScreenRect frame_;
  double alpha_ = 1;
  WindowID above_ = 0;
  uint64_t order_ = 0;
  QtPanel* parent_ = nullptr;
  std::vector<std::pair<QtPanel*, bool>> children_;
};

QtPanels::QtPanels(Clock& clock, MainLoop& main)
    : clock_(clock),
      animator_(
          clock, main,
          [](Panel& panel, const Presented& p) { static_cast<QtPanel&>(panel).show(p); },
          1.0 / 60) {}

QtPanels::~QtPanels() = default;

std::unique_ptr<Panel> QtPanels::make(const PanelSpec& spec) {
  auto panel = std::make_unique<QtPanel>(*this, spec);
  live_[panel->number()] = panel.get();
  return panel;
}

bool QtPanels::compositing() {
  xcb_connection_t* c = xconnection();
  if (!c) return false;
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_CM_S0"), nullptr);
  if (!atom) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
  std::free(atom);
  const bool running = owner && owner->owner != 0;
  std::free(owner);
  return running;
}

void QtPanels::restack() {
  xcb_connection_t* c = xconnection();
  if (!c) {
    for (auto& [n, p] : live_)
      if (p->visible()) p->widget_.raise();
    return;
  }
  // Top-level panels by level, then by when they were last ordered in; each goes to the top (or
  // directly above its window), so the last one placed ends in front.
  std::vector<QtPanel*> order;
  for (auto& [n, p] : live_)
    if (p->visible() && !p->parent_) order.push_back(p);
  std::stable_sort(order.begin(), order.end(), [](QtPanel* a, QtPanel* b) {
    return a->spec_.level != b->spec_.level ? a->spec_.level < b->spec_.level
                                            : a->order_ < b->order_;
  });
  for (QtPanel* p : order) {
    const auto w = static_cast<xcb_window_t>(p->number());
    const xcb_window_t sibling = p->above_ ? topLevelOf(c, p->above_) : 0;
    stack(c, w, sibling, true);
    for (auto& [child, above] : p->children_) {
      if (!child->visible()) {
        child->widget_.updateShape();
        child->widget_.show();
      }
      stack(c, static_cast<xcb_window_t>(child->number()), w, above);
    }
  }
  xcb_flush(c);
}

}  // namespace vemble::plat::qt
