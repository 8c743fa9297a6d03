/*
 * Puts panels on an X11 screen as windows that bypass the window manager, and handles their shape
 * and stacking through xcb. A content change marks the cached picture stale; the next paint
 * renders the layer tree, adds the shadow and, with no compositing manager, cuts the window to the
 * picture's opaque pixels. Direct changes and animator steps both reach the window through show()
 * or showAlpha(). Ordering in reads the compositing state first, since margin, shadow and shape
 * depend on it, and then restacks the visible panels. Input-only panels use a bare X window in
 * place of the widget's.
 */
#include "platform/qt/QtPanels.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/painter/QtCanvas.h"
#include "platform/qt/PanelShape.h"

namespace vemble::plat::qt {

namespace {

// Null when there is no application or Qt does not run on X11; callers test for that and skip
// their X requests.
xcb_connection_t* xconnection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

double primaryHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}

// Width and height are kept at 1 or more, as an X window cannot have a zero size: a frame 0.3 wide
// gives 1.
QRect qtRect(const ScreenRect& r) {
  Rect ws = toWS(r, primaryHeight());
  return QRect(static_cast<int>(std::lround(ws.x)), static_cast<int>(std::lround(ws.y)),
               std::max(1, static_cast<int>(std::lround(ws.w))),
               std::max(1, static_cast<int>(std::lround(ws.h))));
}

// The root's child that holds a window: a managed client's frame, or the window itself.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t w) {
  // Each round asks the server for the parent and climbs one step until that parent is the root. A
  // failed query, such as for a window that has gone, gives 0, which restack() takes as no
  // sibling. After 16 steps the window reached so far is returned.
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
  // xcb reads the values in the order of their mask bits, sibling before stack mode. Without a
  // sibling the list starts one further on, so that the mode is the first value read.
  const uint32_t values[2] = {
      sibling, above ? uint32_t(XCB_STACK_MODE_ABOVE) : uint32_t(XCB_STACK_MODE_BELOW)};
  if (sibling)
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  else
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, values + 1);
}

// The X cursor font's glyph for a shape (the glyph after it is its mask).
uint16_t xcursorGlyph(Cursor c) {
  switch (c) {
    case Cursor::Arrow:
      return 68;  // left_ptr
    case Cursor::PointingHand:
      return 60;  // hand2
    case Cursor::IBeam:
      return 152;  // xterm
    case Cursor::OpenHand:
    case Cursor::ClosedHand:
      return 52;  // fleur
    case Cursor::Crosshair:
      return 34;  // crosshair
    case Cursor::ResizeLeftRight:
      return 108;  // sb_h_double_arrow
    case Cursor::ResizeUpDown:
      return 116;  // sb_v_double_arrow
    case Cursor::NotAllowed:
      return 0;  // X_cursor
  }
  return 68;
}

// Order counts: the same area cut into other rectangles compares as different, which costs one
// more shape request.
bool sameRects(const std::vector<xcb_rectangle_t>& a, const std::vector<xcb_rectangle_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const xcb_rectangle_t& p, const xcb_rectangle_t& q) {
                      return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
                    });
}

Qt::CursorShape qcursor(Cursor c) {
  switch (c) {
    case Cursor::Arrow:
      return Qt::ArrowCursor;
    case Cursor::PointingHand:
      return Qt::PointingHandCursor;
    case Cursor::IBeam:
      return Qt::IBeamCursor;
    case Cursor::OpenHand:
      return Qt::OpenHandCursor;
    case Cursor::ClosedHand:
      return Qt::ClosedHandCursor;
    case Cursor::Crosshair:
      return Qt::CrossCursor;
    case Cursor::ResizeLeftRight:
      return Qt::SizeHorCursor;
    case Cursor::ResizeUpDown:
      return Qt::SizeVerCursor;
    case Cursor::NotAllowed:
      return Qt::ForbiddenCursor;
  }
  return Qt::ArrowCursor;
}

}  // namespace

// The one-line field of a panel: no frame, no background; Return and Escape go to the panel.
class PanelLineEdit final : public QLineEdit {
 public:
  explicit PanelLineEdit(QWidget* parent) : QLineEdit(parent) {}
  std::function<void(FieldKey)> keys;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const int k = e->key();
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) && keys) {
      auto fn = keys;  // the handler may close the panel
      fn(k == Qt::Key_Escape ? FieldKey::cancel : FieldKey::submit);
      // Nothing of this object may be used after the handler, since closing the panel destroys the
      // field with it.
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
};

// The window of one panel.
class QtPanelWidget final : public QWidget {
 public:
  QtPanelWidget(const PanelSpec& spec, Clock& clock, const Animator& animator)
      : clock_(clock), animator_(animator) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::X11BypassWindowManagerHint;
    if (!spec.canBecomeKey) flags |= Qt::WindowDoesNotAcceptFocus;
    if (spec.ignoresMouse) flags |= Qt::WindowTransparentForInput;
    setWindowFlags(flags);
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing a panel must not take the focus from another window; makeKey() asks for activation
    // separately.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, moves arrive only while a button is held, and the cursor rectangles would
    // have no effect on plain hovering.
    setMouseTracking(true);
  }
  Layer root;
  bool dark = false;
  // Whether a compositing manager showed our translucent pixels when last ordered in.
  bool composited = false;
  std::optional<PanelShadow> shadow;
  std::vector<CursorRect> cursors;
  Size size;         // the frame's size in points
  double alpha = 1;  // as shown now; only a compositing manager blends it
  PanelLineEdit* field = nullptr;
  Rect fieldFrame;
  // Shared pointers let a token find its own entry through a weak one, and let the copied list in
  // mousePressEvent() keep a handler alive while it runs.
  std::vector<std::shared_ptr<std::function<void(Point)>>> clicks;
  std::vector<std::shared_ptr<Task>> resigns;
  // The last activation state seen, so that only a change from active to inactive counts as a
  // resign.
  bool wasActive = false;

  void placeField() {
    if (!field) return;
    // The widget extends past the frame by the margin on each side, so panel coordinates shift by
    // it: x 10 with a margin of 34 lands at 44. This has to run again whenever the margin changes.
    const int m = margin();
    field->setGeometry(QRect(static_cast<int>(fieldFrame.x) + m, static_cast<int>(fieldFrame.y) + m,
                             static_cast<int>(fieldFrame.w), static_cast<int>(fieldFrame.h)));
  }

  // The room around the frame the shadow takes (only where it can show), in points.
  int margin() const {
    if (!shadow || !composited) return 0;
    // A radius of 10 and an offset of (0, -4) give 30 + 4 = 34, used on all four sides.
    return static_cast<int>(std::ceil(
        3 * shadow->radius + std::max(std::abs(shadow->offset.x), std::abs(shadow->offset.y))));
  }
  // The picture: the layer tree with its shadow, as the window shows it. Drawn again only after
  // its content changed (`redraw`): a change of alpha alone, or an expose, shows the last one.
  // Without a compositing manager a panel below half opacity shows nothing, so nothing is drawn:
  // a soft shadow or a fading panel would otherwise hold the main thread on every frame.
  QImage picture(double scale) {
    // At alpha 0.5 the quotient is 256, above 255, and nothing is drawn; at 0.6 it is 214 and the
    // picture is made. Testing alpha > 0 first keeps zero out of the division.
    if (!composited && !(alpha > 0 && std::ceil(128 / alpha) <= 255)) return {};
    const int m = margin();
    // The picture also depends on scale, size and margin, so a move to a screen with another scale
    // renders it again even without redraw().
    if (!pictureStale_ && pictureScale_ == scale && pictureSize_ == size && pictureMargin_ == m)
      return picture_;
    QImage img = painter::renderPanel(root, size, scale, clock_.media(), &animator_);
    // A non-zero margin implies that a shadow is set, so the optional can be read here.
    if (!img.isNull() && m) img = painter::withShadow(img, *shadow, scale);
    picture_ = img;
    pictureStale_ = false;
    pictureScale_ = scale;
    pictureSize_ = size;
    pictureMargin_ = m;
    return img;
  }
  // The content changed: drawn afresh at the next paint.
  void redraw() {
    pictureStale_ = true;
    update();
  }
  // Without a compositing manager the window's shape is its content's opaque part; an empty
  // picture, or a panel at alpha 0, is an empty shape (Qt's empty mask would show it all, black).
  void updateShape() { reshape(composited ? QImage() : picture(devicePixelRatioF())); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Source mode replaces the old pixels with clear ones; filling with transparent in the usual
    // mode would leave them as they were.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Drawn into an image first: the canvas's effects read back what is already drawn.
    QImage img = picture(devicePixelRatioF());
    if (!img.isNull()) p.drawImage(QPointF(0, 0), img);
    // The shape follows each frame drawn, so that an animation is cut as it shows now.
    if (!composited) reshape(img);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const QPointF at = e->position() - QPointF(margin(), margin());
    std::optional<Cursor> shape;
    // The loop does not stop at the first hit, so where rectangles overlap the last one listed
    // wins.
    for (const CursorRect& c : cursors)
      if (c.rect.contains(Point{at.x(), at.y()})) shape = c.cursor;
    if (shape)
      setCursor(qcursor(*shape));
    else
      unsetCursor();
    QWidget::mouseMoveEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      const QPointF at = e->position() - QPointF(margin(), margin());
      auto fns = clicks;  // a handler may add or remove handlers
      for (const auto& fn : fns) (*fn)(Point{at.x(), at.y()});
    }
    QWidget::mousePressEvent(e);
  }
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::ActivationChange) {
      const bool active = isActiveWindow();
      if (wasActive && !active) {
        // Heard on the next turn, as a resign is everywhere.
        for (const auto& task : resigns) {
          // The queued call holds a weak pointer, so a handler that is removed, or whose panel is
          // destroyed, before that turn is not called.
          std::weak_ptr<Task> weak = task;
          QMetaObject::invokeMethod(
              qApp,
              [weak] {
                if (auto fn = weak.lock()) (*fn)();
              },
              Qt::QueuedConnection);
        }
      }
      wasActive = active;
    }
    QWidget::changeEvent(e);
  }

 private:
  // The window's shape: none with a compositing manager, else the picture's showing pixels (in
  // device pixels). Sent only when it changes.
  void reshape(const QImage& img) {
    xcb_connection_t* c = xconnection();
    if (!c) return;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shape_id);
    if (!ext || !ext->present) return;
    const auto w = static_cast<xcb_window_t>(winId());
    if (composited) {
      // With no shape sent the window already has its full rectangle, and there is nothing to take
      // back.
      if (!shape_) return;
      shape_.reset();
      // A None mask removes the cut. This happens when a compositing manager has started since the
      // panel was last shown.
      xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w, 0, 0, XCB_NONE);
    } else {
      std::vector<xcb_rectangle_t> rects = opaqueRects(img, alpha);
      if (shape_ && sameRects(*shape_, rects)) return;
      // The banded ordering is a promise to the server: opaqueRects() has to return rectangles
      // sorted by y, then x, in bands of equal height. An empty list is sent too and hides the
      // whole window.
      xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_YX_BANDED,
                           w, 0, 0, static_cast<uint32_t>(rects.size()), rects.data());
      shape_ = std::move(rects);
    }
    xcb_flush(c);
  }

  Clock& clock_;
  const Animator& animator_;
  // Unset means that no shape is in force; an empty list is a shape that shows nothing.
  std::optional<std::vector<xcb_rectangle_t>> shape_;
  QImage picture_;
  bool pictureStale_ = true;
  double pictureScale_ = 0;
  Size pictureSize_;
  int pictureMargin_ = -1;
};

// Joins the Panel interface to the widget or, for input-only panels, to a raw X window; a non-zero
// input_ chooses the second throughout. frame_ and alpha_ hold the values last set, which can
// differ from what shows during an animation. Parent and child links are plain pointers without
// ownership, cleared on both sides by the destructor.
class QtPanels::QtPanel final : public Panel {
 public:
  QtPanel(QtPanels& owner, const PanelSpec& spec)
      : owner_(owner), spec_(spec), widget_(spec, owner.clock_, owner.animator_) {
    widget_.dark = spec.dark;
    if (spec.hasShadow) widget_.shadow = PanelShadow{};
    widget_.winId();  // the number exists from the start
    // Without an X connection input_ stays 0 and the panel works through its widget.
    if (spec.inputOnly) makeInputWindow();
    // Drawing the change also cuts the shape to it.
    widget_.root.setOnChange([this] { widget_.redraw(); });
  }
  ~QtPanel() override {
    if (input_) {
      if (xcb_connection_t* c = xconnection()) {
        xcb_destroy_window(c, input_);
        if (cursor_) xcb_free_cursor(c, cursor_);
        xcb_flush(c);
      }
    }
    // The animator has to drop the panel before its members go, or a later step would call show()
    // on a destroyed object.
    owner_.animator_.forget(*this);
    for (QtPanel* child : children()) child->parent_ = nullptr;
    if (parent_) std::erase_if(parent_->children_, [&](auto& c) { return c.first == this; });
    // input_ keeps its value after its window is destroyed, so number() still gives the key under
    // which make() filed the panel.
    owner_.live_.erase(number());
  }

  WindowID number() const override {
    return input_ ? static_cast<WindowID>(input_) : static_cast<WindowID>(widget_.winId());
  }
  const PanelSpec& spec() const override { return spec_; }
  ScreenRect frame() const override { return frame_; }
  void setFrame(const ScreenRect& frame) override {
    const bool resized = frame.size() != frame_.size();
    frame_ = frame;
    widget_.size = frame.size();
    // A pure move leaves the layer tree alone, so the cached picture can be shown again.
    if (resized) widget_.root.setFrame({0, 0, frame.w, frame.h});
    // Passes the opacity the window has now rather than alpha_, so that moving a panel during a
    // fade does not jump to the fade's end.
    show({frame, widget_.windowOpacity()});
  }
  double alpha() const override { return alpha_; }
  void setAlpha(double alpha) override {
    alpha_ = alpha;
    showAlpha(alpha);
  }
  bool visible() const override { return input_ ? mapped_ : widget_.isVisible(); }
  void setContentSize(Size size) override {
    // Keeps the top edge in place, as y counts upwards: y 100 and height 50 changed to height 80
    // gives y 70, with the top still at 150.
    setFrame({frame_.x, frame_.y + frame_.h - size.h, size.w, size.h});
  }
  Layer& rootLayer() override { return widget_.root; }
  void setShadow(std::optional<PanelShadow> shadow) override {
    widget_.shadow = shadow;
    // The margin follows the shadow, so the window is laid out again around the same frame before
    // the redraw.
    show(owner_.animator_.presented(*this));
    display();
  }
  std::optional<PanelShadow> shadow() const override { return widget_.shadow; }
  void setCursorRects(std::vector<CursorRect> rects) override {
    // An X window has one cursor for its whole area, so the last rectangle's shape is used for all
    // of it.
    if (input_) setInputCursor(rects.empty() ? std::nullopt : std::optional(rects.back().cursor));
    widget_.cursors = std::move(rects);
    if (widget_.cursors.empty()) widget_.unsetCursor();
  }
  const std::vector<CursorRect>& cursorRects() const override { return widget_.cursors; }
  void orderFront() override {
    // Forgets an earlier orderAbove(), so that restack() no longer ties the panel to that window.
    above_ = 0;
    // The counter is shared by all panels; within a level the higher number is placed later and so
    // ends in front.
    order_ = ++owner_.order_;
    orderIn();
  }
  void orderOut() override {
    for (QtPanel* child : children()) child->orderOut();
    if (input_) {
      if (xcb_connection_t* c = xconnection(); c && mapped_) {
        xcb_unmap_window(c, input_);
        xcb_flush(c);
      }
      mapped_ = false;
      return;
    }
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
    // A visible parent takes the child into the stack at once; otherwise that waits until the
    // parent is ordered in.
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
    // A hidden window cannot be activated, so it is ordered in first.
    if (!visible()) orderFront();
    widget_.raise();
    widget_.activateWindow();
  }
  bool isKey() const override { return widget_.isActiveWindow(); }
  void setDark(bool dark) override {
    widget_.dark = dark;
    widget_.redraw();
  }
  void setContent(std::shared_ptr<const gfx::View> view) override {
    widget_.root.setContents(std::move(view));
    display();
  }
  std::shared_ptr<const gfx::View> content() const override { return widget_.root.contents(); }
  void display() override { widget_.redraw(); }
  Token onResignKey(Task fn) override {
    // The widget's list owns the handler. The token keeps a weak pointer and finds its entry by
    // comparing, so releasing it removes just that one.
    auto task = std::make_shared<Task>(std::move(fn));
    widget_.resigns.push_back(task);
    std::weak_ptr<Task> weak = task;
    QtPanelWidget* w = &widget_;
    return Token(
        [w, weak] { std::erase_if(w->resigns, [&](auto& t) { return t == weak.lock(); }); });
  }
  void addTextField(const PanelFieldSpec& spec, std::function<void(FieldKey)> keys) override {
    if (!spec_.canBecomeKey) return;
    // A second call reuses the field and keeps its text, but sets the look again, with the colour
    // back to opaque black. The widget owns the field as its Qt parent.
    if (!widget_.field) widget_.field = new PanelLineEdit(&widget_);
    PanelLineEdit* f = widget_.field;
    f->keys = std::move(keys);
    f->setFrame(false);
    f->setAttribute(Qt::WA_TranslucentBackground);
    f->setPlaceholderText(QString::fromStdString(spec.placeholder));
    QFont font = f->font();
    font.setPixelSize(static_cast<int>(std::lround(spec.fontSize)));
    font.setWeight(spec.medium ? QFont::Medium : QFont::Normal);
    f->setFont(font);
    widget_.fieldFrame = spec.frame;
    widget_.placeField();
    setFieldColor(0xFF000000);
    f->show();
  }
  void setFieldText(const std::string& text) override {
    if (widget_.field) widget_.field->setText(QString::fromStdString(text));
  }
  std::string fieldText() const override {
    return widget_.field ? widget_.field->text().toStdString() : std::string();
  }
  void setFieldColor(uint32_t argb) override {
    if (!widget_.field) return;
    const QColor c = QColor::fromRgba(argb);
    // HexArgb writes alpha first, the order style sheets read: 0x80FF0000 becomes #80ff0000.
    widget_.field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; "
                       "color: %1; }")
            .arg(c.name(QColor::HexArgb)));
  }
  void focusField(bool selectAll) override {
    PanelLineEdit* f = widget_.field;
    if (!f) return;
    f->setFocus(Qt::OtherFocusReason);
    // Placing the cursor at the end also drops any selection.
    if (selectAll)
      f->selectAll();
    else
      f->setCursorPosition(static_cast<int>(f->text().size()));
  }
  bool fieldHasKeys() const override {
    return widget_.field && widget_.isActiveWindow() && widget_.field->hasFocus();
  }
  Token onClick(std::function<void(Point)> fn) override {
    auto task = std::make_shared<std::function<void(Point)>>(std::move(fn));
    widget_.clicks.push_back(task);
    std::weak_ptr<std::function<void(Point)>> weak = task;
    QtPanelWidget* w = &widget_;
    return Token(
        [w, weak] { std::erase_if(w->clicks, [&](auto& t) { return t == weak.lock(); }); });
  }

  void show(const Presented& p) {
    if (input_) {
      if (xcb_connection_t* c = xconnection()) {
        const QRect r = qtRect(p.frame);
        // A negative position, as on a screen left of the primary one, passes through the unsigned
        // cast as two's complement, and the server reads it back as signed.
        const uint32_t values[4] = {static_cast<uint32_t>(r.x()), static_cast<uint32_t>(r.y()),
                                    static_cast<uint32_t>(r.width()),
                                    static_cast<uint32_t>(r.height())};
        xcb_configure_window(c, input_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(c);
      }
      return;
    }
    // The window grows around the frame so that the content stays where the frame says: 200 wide
    // with a margin of 34 makes a window 268 wide.
    const int m = widget_.margin();
    widget_.setGeometry(qtRect(p.frame).adjusted(-m, -m, m, m));
    widget_.placeField();
    showAlpha(p.alpha);
  }
  void showAlpha(double alpha) {
    widget_.setWindowOpacity(alpha);
    // Stops here when the alpha is unchanged, so that a move alone does not ask for a repaint.
    if (alpha == widget_.alpha) return;
    widget_.alpha = alpha;
    // Without a compositing manager the alpha only decides the shape.
    if (!widget_.composited) widget_.update();
  }
  void orderIn() {
    if (input_) {
      if (xcb_connection_t* c = xconnection(); c && !mapped_) {
        // The window was created 1 by 1 at the origin, so its geometry is sent before it is
        // mapped.
        show(owner_.animator_.presented(*this));
        xcb_map_window(c, input_);
        mapped_ = true;
      }
      owner_.restack();
      return;
    }
    if (!widget_.isVisible()) {
      // The order matters: margin() reads this flag, so it is set before show() computes the
      // geometry, and the shape is cut before the window appears, so that clear parts do not flash
      // up black.
      widget_.composited = QtPanels::compositing(number());
      show(owner_.animator_.presented(*this));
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

  // An override-redirect input-only window of the root in place of the widget's.
  void makeInputWindow() {
    xcb_connection_t* c = xconnection();
    if (!c) return;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem) return;
    input_ = xcb_generate_id(c);
    const uint32_t values[2] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE};
    // An input-only window must have depth 0 and no border. The size of 1 by 1 is the smallest X
    // allows and holds until show() sends the real frame.
    xcb_create_window(c, 0, input_, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_flush(c);
  }
  void setInputCursor(std::optional<Cursor> shape) {
    xcb_connection_t* c = xconnection();
    if (!c || !input_) return;
    // Zero is X's None, with which the window shows its parent's cursor.
    xcb_cursor_t made = 0;
    if (shape) {
      const xcb_font_t font = xcb_generate_id(c);
      xcb_open_font(c, font, 6, "cursor");
      made = xcb_generate_id(c);
      const uint16_t glyph = xcursorGlyph(*shape);
      // The same font gives picture and mask: the arrow is glyph 68 with its mask at 69. The
      // colours are black on white.
      xcb_create_glyph_cursor(c, made, font, font, glyph, static_cast<uint16_t>(glyph + 1), 0, 0, 0,
                              0xFFFF, 0xFFFF, 0xFFFF);
      // The cursor does not need the font once it is made.
      xcb_close_font(c, font);
    }
    const uint32_t value = made;
    xcb_change_window_attributes(c, input_, XCB_CW_CURSOR, &value);
    if (cursor_) xcb_free_cursor(c, cursor_);
    cursor_ = made;
    xcb_flush(c);
  }

  QtPanels& owner_;
  PanelSpec spec_;
  QtPanelWidget widget_;
  xcb_window_t input_ = 0;
  xcb_cursor_t cursor_ = 0;
  bool mapped_ = false;
  ScreenRect frame_;
  double alpha_ = 1;
  WindowID above_ = 0;
  uint64_t order_ = 0;
  QtPanel* parent_ = nullptr;
  std::vector<std::pair<QtPanel*, bool>> children_;
};

// The animator's callback may cast to QtPanel because the panels it steps come from make().
QtPanels::QtPanels(Clock& clock, MainLoop& main, std::function<bool()> reduceMotion)
    : clock_(clock),
      animator_(
          clock, main,
          [](Panel& panel, const Presented& p) { static_cast<QtPanel&>(panel).show(p); },
          1.0 / 60) {
  animator_.setReduceMotion(std::move(reduceMotion));
}

QtPanels::~QtPanels() = default;

std::unique_ptr<Panel> QtPanels::make(const PanelSpec& spec) {
  auto panel = std::make_unique<QtPanel>(*this, spec);
  // The caller owns the panel. The map holds a plain pointer that ~QtPanel erases, so panels have
  // to be destroyed before this object.
  live_[panel->number()] = panel.get();
  return panel;
}

namespace {

// Whether a compositing manager owns the selection of that X screen.
bool compositorOwns(xcb_connection_t* c, int screen) {
  // screenOf() gives -1 when it cannot place the window, which counts as no compositing manager.
  if (screen < 0) return false;
  // Screen 1 gives _NET_WM_CM_S1. A compositing manager holds the selection of that name while it
  // runs, so an owner other than 0 means one is there.
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
  std::free(atom);
  const bool running = owner && owner->owner != 0;
  std::free(owner);
  return running;
}

// The number of the X screen that holds the window: the place of its root among the server's.
int screenOf(xcb_connection_t* c, xcb_window_t w) {
  xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
  if (!t) return -1;
  const xcb_window_t root = t->root;
  std::free(t);
  int n = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++n)
    if (it.data->root == root) return n;
  return -1;
}

}  // namespace

bool QtPanels::compositing() {
  xcb_connection_t* c = xconnection();
  if (!c) return false;
  // The screen the display's name chooses, where Qt puts its windows.
  char* host = nullptr;
  int display = 0, screen = 0;
  // A null name makes xcb read the DISPLAY variable; if that cannot be parsed, the first screen is
  // taken.
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  return compositorOwns(c, screen);
}

bool QtPanels::compositing(WindowID window) {
  xcb_connection_t* c = xconnection();
  if (!c) return false;
  return compositorOwns(c, screenOf(c, static_cast<xcb_window_t>(window)));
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
  // Sorts back to front: a panel at level 0 ordered in fifth comes before one at level 3 ordered
  // in second, which is therefore placed later and ends on top.
  std::stable_sort(order.begin(), order.end(), [](QtPanel* a, QtPanel* b) {
    return a->spec_.level != b->spec_.level ? a->spec_.level < b->spec_.level
                                            : a->order_ < b->order_;
  });
  for (QtPanel* p : order) {
    const auto w = static_cast<xcb_window_t>(p->number());
    // X accepts a sibling only when both windows have the same parent, here the root. The given
    // window may sit inside a window manager's frame, so that frame is used instead.
    const xcb_window_t sibling = p->above_ ? topLevelOf(c, p->above_) : 0;
    stack(c, w, sibling, true);
    // Each child goes directly next to its parent, so of two children above it the one added later
    // lies between the parent and the earlier one.
    for (auto& [child, above] : p->children_) {
      if (!child->visible()) {
        child->widget_.composited = compositing(child->number());
        child->show(animator_.presented(*child));
        child->widget_.updateShape();
        child->widget_.show();
      }
      stack(c, static_cast<xcb_window_t>(child->number()), w, above);
    }
  }
  // Requests wait in xcb's buffer until flushed; one flush sends the whole restacking.
  xcb_flush(c);
}

}  // namespace vemble::plat::qt

namespace vemble::plat::qt {

gfx::Canvas& QtPanels::measuring() {
  // Created at first use and owned here, so the returned reference is good for as long as this
  // object lives.
  if (!measuring_) measuring_ = painter::measuringCanvas();
  return *measuring_;
}

}  // namespace vemble::plat::qt
