/*
 * Shows trees of FormNode values as a window with a sidebar and a page, and sends what the user
 * does to one callback. The builder makes a control per node and, when a new tree comes, patches
 * the controls whose kind, id and variant agree and replaces the others, so focus, scrolling and
 * typing survive. Controls that can change take the old and the new node in apply(). Because the
 * callback's answer may replace the very control that was used, clicks and many values are posted
 * to run after the event at hand. While a row is dragged, a new page waits until the drag is over.
 */
#include "platform/qt/QtForms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "platform/Symbols.h"
#include "platform/painter/QtCanvas.h"

namespace vemble::plat::qt {

namespace {

QString qstr(const std::string& s) {
  // The length is passed along, so a zero byte inside the string does not end it.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

using Kind = FormNode::Kind;
using Style = FormNode::Style;
using Events = std::function<bool(const FormEvent&)>;

// The colours of the window's look, light or dark.
struct Look {
  bool dark = false;
  QColor page() const {
    return dark ? QColor::fromRgbF(0.086f, 0.086f, 0.094f)
                : QColor::fromRgbF(0.955f, 0.955f, 0.965f);
  }
  QColor sidebar() const { return dark ? QColor(38, 38, 42) : QColor(232, 232, 237); }
  QColor text() const { return dark ? QColor(235, 235, 240) : QColor(28, 28, 30); }
  QColor secondary() const { return dark ? QColor(152, 152, 160) : QColor(110, 110, 118); }
  QColor tertiary() const { return dark ? QColor(255, 255, 255, 70) : QColor(0, 0, 0, 70); }
  QColor accent() const { return QColor(0, 122, 255); }
  QColor field() const { return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 11); }
  QColor separator() const { return dark ? QColor(255, 255, 255, 50) : QColor(0, 0, 0, 40); }
  QColor keycap() const { return dark ? QColor(70, 70, 76) : QColor(255, 255, 255); }
  QColor problem() const { return QColor(220, 50, 47); }
  QColor warning() const { return QColor(230, 130, 30); }
  QColor granted() const { return QColor(52, 168, 83); }
  // The tile of an application without a picture.
  QColor tile() const { return dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 26); }
};

// A colour as style sheets take it, with the alpha as a fraction: black at alpha 11 of 255 becomes
// rgba(0,0,0,0.043).
QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(QString::number(c.alphaF(), 'f', 3));
}

qreal pixelRatio() {
  // The application answers the highest ratio among its screens; without an application it is 1.
  return qApp ? qApp->devicePixelRatio() : 1.0;
}

// ---- Pictures ----

// A named symbol drawn by the canvas, `points` square, in `ink`: no font has to have it.
QPixmap symbolPixmap(const std::string& name, const QColor& ink, int points) {
  const qreal ratio = pixelRatio();
  // At a ratio of 2, 16 points become 32 by 32 pixels. The ratio is set on the image before the
  // painter opens, so drawing is in points.
  QImage image(QSize(points, points) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  // A new QImage's pixels are uninitialised, so they are cleared before anything is drawn over
  // them.
  image.fill(Qt::transparent);
  {
    // The inner block ends this painter before the image is converted to a pixmap.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    painter::QtCanvas canvas(p, ratio);
    gfx::SymbolStyle style;
    style.glyph = {ink.redF(), ink.greenF(), ink.blueF(), ink.alphaF()};
    gfx::drawSymbol(canvas, name, Rect{0, 0, double(points), double(points)}, style);
  }
  return QPixmap::fromImage(image);
}

// The colour a symbol takes beside texts of `look`.
QColor symbolInk(const std::string& symbol, const Look& look) {
  if (symbol == "info.circle" || symbol == "minus.circle.fill" || symbol == "bubble.left" ||
      symbol == "magnifyingglass")
    return look.secondary();
  if (symbol == "checkmark.circle.fill") return look.granted();
  return look.tertiary();
}

// The picture scaled to `side` points at the screen's pixel ratio; null without one.
QImage scaledPicture(const std::shared_ptr<const Image>& image, double side) {
  if (!image || side <= 0) return {};
  QImage picture = painter::pictureOf(*image);
  if (picture.isNull()) return {};
  const qreal ratio = pixelRatio();
  const int pixels = std::max(1, static_cast<int>(std::lround(side * ratio)));
  // The result is square whatever the picture's shape: one that is not square is stretched.
  QImage out = picture.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  out.setDevicePixelRatio(ratio);
  return out;
}

// A square cell: an application's icon, a tile with its initial where it has none, or a page's
// coloured tile.
class IconCell : public QWidget {
 public:
  void set(const FormNode& n, const Look& look) {
    // The node's value is the side in points. Zero or less becomes 1, so the cell never has an
    // empty size.
    const int side = std::max(1, static_cast<int>(n.value));
    setFixedSize(side, side);
    page_ = n.symbol.starts_with("SettingsIcon-");
    name_ = qstr(page_ ? n.symbol : n.text);
    // Scaling is costly, so it is done again only for another image or side. Images are compared
    // by pointer, not by their pixels.
    if (n.image != image_ || side != side_) picture_ = scaledPicture(n.image, side);
    image_ = n.image;
    side_ = side;
    look_ = look;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!picture_.isNull()) {
      // A picture fills the whole cell; the tile and its letter are drawn only without one.
      p.drawImage(QRectF(rect()), picture_);
      return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), width() * 0.22, width() * 0.22);
    QString initial;
    QColor ink = Qt::white;
    if (page_) {
      // A hue of its own per page, the same in every run.
      uint32_t hash = 2166136261u;
      for (QChar c : name_) hash = (hash ^ c.unicode()) * 16777619u;
      // The remainder lies between 0 and 359, the hues that fromHsv takes. Saturation and
      // brightness are fixed, so pages differ in hue alone.
      p.fillPath(path, QColor::fromHsv(static_cast<int>(hash % 360), 150, 210));
      // Everything after the first hyphen is the page's name, and its first letter goes on the
      // tile: "SettingsIcon-general" shows G.
      initial = name_.section('-', 1).left(1).toUpper();
    } else {
      p.fillPath(path, look_.tile());
      initial = name_.trimmed().left(1).toUpper();
      ink = look_.secondary();
    }
    QFont f = font();
    // Half the cell's width, but at least 7 pixels so that the letter stays legible in a tiny
    // cell.
    f.setPixelSize(std::max(7, width() / 2));
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(rect(), Qt::AlignCenter, initial);
  }

 private:
  std::shared_ptr<const Image> image_;
  QImage picture_;
  QString name_;
  bool page_ = false;
  int side_ = 0;
  Look look_;
};

// The rings behind the About page's icon: each fainter than the one inside it.
struct Ring {
  double diameter, strength;
};
// Diameters grow by `step` until they pass `reach`, a radius, and strength falls from 1 to 0 along
// the way. With 116, 57.6 and 304 there are 10 rings: the first has strength 1, the second about
// 0.82, and the last lies beyond the reach and has 0.
std::vector<Ring> fadingRings(double first, double step, double reach) {
  std::vector<Ring> rings;
  const int count = std::max(1, static_cast<int>(std::ceil((2 * reach - first) / step)) + 1);
  const double span = reach - first / 2;
  for (int i = 0; i < count; ++i) {
    const double d = first + i * step;
    double t = d / 2 - first / 2;
    // The test avoids dividing by a span of nearly nothing, when the first ring already reaches
    // the edge.
    if (span > 1) t /= span;
    rings.push_back({d, std::pow(1 - std::clamp(t, 0.0, 1.0), 1.6)});
  }
  return rings;
}

// Blurs the alpha of a premultiplied black picture with three box passes each way.
void blurAlpha(QImage& image, int radius) {
  // A radius below 1 leaves the picture as it is.
  if (radius < 1) return;
  const int w = image.width(), h = image.height();
  std::vector<int> line(static_cast<size_t>(std::max(w, h)));
  auto pass = [&](bool across) {
    const int length = across ? w : h, lines = across ? h : w;
    for (int l = 0; l < lines; ++l) {
      auto at = [&](int i) -> QRgb& {
        const int x = across ? i : l, y = across ? l : i;
        return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
      };
      // The line is copied out first: pixels are overwritten as the window moves along, while the
      // sum still needs their old values.
      for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = qAlpha(at(i));
      int sum = 0;
      // The first window is centred on pixel 0. Places beyond either end repeat the end pixel, so
      // the divisor is the same everywhere.
      for (int i = -radius; i <= radius; ++i)
        sum += line[static_cast<size_t>(std::clamp(i, 0, length - 1))];
      for (int i = 0; i < length; ++i) {
        // The mean of 2 * radius + 1 pixels. With radius 1 the alphas 0, 0, 255, 0, 0 become 0,
        // 85, 85, 85, 0.
        const int a = sum / (2 * radius + 1);
        // Black stays black when premultiplied, so writing the alpha alone gives a valid pixel.
        at(i) = qRgba(0, 0, 0, a);
        // The window slides by one: the pixel coming in on the right is added and the one going
        // out on the left is taken away, so the cost does not grow with the radius.
        sum += line[static_cast<size_t>(std::min(i + radius + 1, length - 1))] -
               line[static_cast<size_t>(std::max(i - radius, 0))];
      }
    }
  };
  // Repeated box blurs come close to a Gaussian one, and blurring rows and then columns gives the
  // blur in both directions.
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

// The About page's picture: the program's icon over fading rings, with its shadow.
class Stage : public QWidget {
 public:
  void set(const FormNode& n, const Look& look) {
    side_ = std::max(1.0, n.value);
    // Leaves room for rings around the icon: a side of 80 gives a height of 128.
    setFixedHeight(static_cast<int>(std::lround(side_ * 1.3 + 20 + 4)));
    setMinimumWidth(static_cast<int>(side_));
    if (n.image != image_ || look.dark != look_.dark) {
      picture_ = scaledPicture(n.image, side_);
      shadow_ = {};
      if (!picture_.isNull()) {
        // The picture's outline in black, blurred by the shadow's radius, on room for the blur.
        const qreal ratio = picture_.devicePixelRatio();
        const int margin = static_cast<int>(std::ceil(10 * ratio));
        shadow_ = QImage(picture_.size() + QSize(2 * margin, 2 * margin),
                         QImage::Format_ARGB32_Premultiplied);
        shadow_.fill(Qt::transparent);
        QPainter p(&shadow_);
        p.drawImage(margin, margin, picture_);
        // SourceIn keeps the alpha already painted and takes the colour from the black fill, which
        // turns the picture into its silhouette.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shadow_.rect(), Qt::black);
        // The painter is ended before blurAlpha() writes to the pixels directly.
        p.end();
        blurAlpha(shadow_, static_cast<int>(std::lround(8 * ratio / 2)));
        shadow_.setDevicePixelRatio(ratio);
        // Back in points, because paintEvent() places the shadow in points.
        shadowMargin_ = margin / ratio;
      }
    }
    image_ = n.image;
    look_ = look;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The centre lies in the height below the top 4 points: at a height of 128 it is at 66.
    const QPointF centre(width() / 2.0, 4 + (height() - 4) / 2.0);
    const QColor fill = look_.dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const double fillAlpha = look_.dark ? 0.014 : 0.013, edgeAlpha = look_.dark ? 0.022 : 0.016;
    // The rings reach far past the widget, 3.8 sides from the centre, and the widget's edges cut
    // them off.
    for (const Ring& r : fadingRings(side_ * 1.45, side_ * 0.72, side_ * 3.8)) {
      // The outermost rings can have faded to nothing and need no drawing.
      if (r.strength <= 0) continue;
      const QRectF box(centre.x() - r.diameter / 2, centre.y() - r.diameter / 2, r.diameter,
                       r.diameter);
      QColor f = fill, e = fill;
      f.setAlphaF(static_cast<float>(fillAlpha * r.strength));
      e.setAlphaF(static_cast<float>(edgeAlpha * r.strength));
      p.setPen(Qt::NoPen);
      p.setBrush(f);
      p.drawEllipse(box);
      p.setPen(QPen(e, 1));
      p.setBrush(Qt::NoBrush);
      // Half a point inwards on each side, so that the one point wide edge lies within the disc
      // and not across its rim.
      p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (picture_.isNull()) return;
    const QRectF icon(centre.x() - side_ / 2, centre.y() - side_ / 2, side_, side_);
    if (!shadow_.isNull()) {
      p.setOpacity(look_.dark ? 0.35 : 0.12);
      // The shadow image is larger than the icon by its margin, so it starts that much further up
      // and left, and then drops 4 points to fall below the icon.
      p.drawImage(icon.topLeft() + QPointF(-shadowMargin_, 4 - shadowMargin_), shadow_);
      p.setOpacity(1);
    }
    p.drawImage(icon, picture_);
  }

 private:
  std::shared_ptr<const Image> image_;
  QImage picture_, shadow_;
  double side_ = 80, shadowMargin_ = 0;
  Look look_;
};

// A small spinner that turns while it shows.
class Spinner final : public QWidget {
 public:
  // The look is taken once. The spinner has no apply(), so new colours come with a new spinner, as
  // setDark() makes.
  explicit Spinner(const Look& look) : look_(look) {
    setFixedSize(16, 16);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      // Eight steps of 80 milliseconds make a full turn in 640.
      step_ = (step_ + 1) % 8;
      update();
    });
  }

 protected:
  // The timer runs only while the spinner shows, so a hidden one causes no repaints.
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < 8; ++i) {
      QColor c = look_.secondary();
      // The spokes fade behind a bright one that moves on with `step_`. At step 0 spoke 0 has 0.15
      // and spoke 7 has 1; at step 3 the brightest is spoke 2.
      c.setAlphaF(static_cast<float>(0.15 + 0.85 * ((i + 8 - step_) % 8) / 7.0));
      p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, -3.5), QPointF(0, -7));
      p.rotate(45);
    }
  }

 private:
  QTimer timer_;
  int step_ = 0;
  Look look_;
};

// ---- Controls ----

// A frame that reports a click on its whole area.
class ClickFrame : public QFrame {
 public:
  explicit ClickFrame(std::function<void()> clicked) : clicked_(std::move(clicked)) {
    // Without a function, as for a node without an id, the frame looks and acts like a plain one:
    // no hand cursor and no place in the tab order.
    setCursor(clicked_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clicked_ ? Qt::TabFocus : Qt::NoFocus);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Taken, so that the release comes here too.
    if (e->button() == Qt::LeftButton) e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the frame calls nothing, so a press can be taken back by moving away
    // before letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clicked_)
      clicked_();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return) && clicked_)
      clicked_();
    else
      QFrame::keyPressEvent(e);
  }

 private:
  std::function<void()> clicked_;
};

// A drag in progress from one of our handles: a page put in meanwhile only moves the insertion
// lines, since a row taken away would take the handle whose drag is running with it.
bool gDragging = false;

// The phase goes in `key`: start, enter, leave, drop or end. Only a drop carries the dropped text.
FormEvent dragEvent(const std::string& id, const char* phase, std::string text = {}) {
  FormEvent e{FormEvent::Kind::drag, id};
  e.key = phase;
  e.text = std::move(text);
  return e;
}

// A handle that starts a drag offering its text.
class DragHandle final : public QToolButton {
 public:
  // The offered text is what a DropRow gets when the drag ends on it; the id names the handle in
  // the start and end events.
  DragHandle(std::string id, std::string offered, Events events)
      : id_(std::move(id)), offered_(std::move(offered)), events_(std::move(events)) {
    setCursor(Qt::OpenHandCursor);
    setAutoRaise(true);
  }
  void setOffered(std::string offered) { offered_ = std::move(offered); }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) pressed_ = e->position().toPoint();
    QToolButton::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    // A drag begins only after the pointer has moved the platform's drag distance with the button
    // held, so a slightly shaky click stays a click.
    if (!(e->buttons() & Qt::LeftButton) ||
        (e->position().toPoint() - pressed_).manhattanLength() < QApplication::startDragDistance())
      return;
    // The drag takes the mouse from here on, and the button would not see its release and would
    // stay drawn as pressed.
    setDown(false);
    // Qt deletes the drag object when it is done, and the drag owns its data.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(qstr(offered_));
    drag->setMimeData(mime);
    // Set before the start event goes out: the callback may answer at once with a new page, and
    // setPage() must already hold it back.
    gDragging = true;
    events_(dragEvent(id_, "start"));
    // Runs an event loop of its own until the drop or cancel. Events of the rows and timers, with
    // any setPage() they cause, arrive inside this call.
    drag->exec(Qt::MoveAction);
    gDragging = false;
    // The id and the callback are copied, so the posted end event does not touch this handle,
    // which may be gone by then.
    const std::string id = id_;
    Events events = events_;
    QTimer::singleShot(0, [events, id] { events(dragEvent(id, "end")); });
  }

 private:
  std::string id_, offered_;
  Events events_;
  QPoint pressed_;
};

// Reduces the node's value to its sign: -1 for a line at the top of the row, 1 at the bottom, 0
// for none.
int edgeOf(const FormNode& n) {
  return n.value < 0 ? -1 : n.value > 0 ? 1 : 0;
}

// A row that takes dropped text and draws the insertion line at an edge.
class DropRow final : public QWidget {
 public:
  DropRow(std::string id, int edge, Events events)
      : id_(std::move(id)), edge_(edge), events_(std::move(events)) {
    setAcceptDrops(true);
  }
  void setEdge(int edge) {
    if (edge == edge_) return;
    edge_ = edge;
    update();
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override {
    // Without text the drag is not accepted, and Qt then offers this row no drop.
    if (!e->mimeData()->hasText()) return;
    e->acceptProposedAction();
    events_(dragEvent(id_, "enter"));
  }
  void dragLeaveEvent(QDragLeaveEvent*) override { events_(dragEvent(id_, "leave")); }
  void dropEvent(QDropEvent* e) override {
    e->acceptProposedAction();
    events_(dragEvent(id_, "drop", e->mimeData()->text().toStdString()));
  }
  void paintEvent(QPaintEvent*) override {
    if (!edge_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The line is 3 points thick and lies fully inside the row, at its top or its bottom edge.
    const qreal y = edge_ < 0 ? 0 : height() - 3;
    QPainterPath line;
    line.addRoundedRect(QRectF(0, y, width(), 3), 1.5, 1.5);
    p.fillPath(line, QColor(0, 122, 255));
  }

 private:
  std::string id_;
  int edge_ = 0;
  Events events_;
};

// `text` with line breaks between words so that no line is wider than `width` in `font`.
QString brokenLines(const QString& text, const QFont& font, double width) {
  const QFontMetricsF fm(font);
  QString out, line;
  // Empty parts are skipped, so several spaces in a row count as one.
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    // A word wider than `width` gets a line of its own and is not cut. With room for nine equal
    // letters, "open the window" becomes "open the" and "window".
    if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
      out += line + QLatin1Char('\n');
      line = word;
    } else {
      line = longer;
    }
  }
  return out + line;
}

// A label's font, colour and wrapping for a style.
void styleLabel(QLabel* l, Style style, const Look& look) {
  // Each call starts from the application's font and resets wrapping, margins and colour. A caller
  // that wants anything else has to set it after this call. A link keeps the application's text
  // size, as it sets none.
  QFont f = QApplication::font();
  QColor c = look.text();
  bool wrap = false;
  QMargins margins;
  switch (style) {
    case Style::title:
      f.setPixelSize(20);
      f.setBold(true);
      break;
    case Style::section:
      f.setPixelSize(13);
      f.setBold(true);
      margins = QMargins(0, 12, 0, 2);
      break;
    case Style::caption:
      f.setPixelSize(11);
      c = look.secondary();
      wrap = true;
      break;
    case Style::secondary:
      f.setPixelSize(11);
      c = look.secondary();
      break;
    case Style::problem:
      f.setPixelSize(11);
      c = look.problem();
      wrap = true;
      break;
    case Style::warning:
      f.setPixelSize(11);
      c = look.warning();
      wrap = true;
      break;
    case Style::link:
      c = look.accent();
      break;
    case Style::granted:
      f.setPixelSize(13);
      c = look.granted();
      break;
    case Style::body:
      f.setPixelSize(13);
      break;
  }
  l->setFont(f);
  l->setWordWrap(wrap);
  l->setContentsMargins(margins);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, c);
  l->setPalette(pal);
}

// The same colours as styleLabel() gives the text, for a symbol drawn beside it. A change to one
// belongs in the other as well.
QColor styleInk(Style style, const Look& look) {
  switch (style) {
    case Style::caption:
    case Style::secondary:
      return look.secondary();
    case Style::problem:
      return look.problem();
    case Style::warning:
      return look.warning();
    case Style::link:
      return look.accent();
    case Style::granted:
      return look.granted();
    default:
      return look.text();
  }
}

// What the builder and the controls share: where events go and the look.
struct Context {
  Events events;
  Look look;

  // Reports a click after the click's own handling: the answer may change the control clicked.
  std::function<void()> click(const std::string& id) const {
    // No id means nobody to report to. The null function is what makes a ClickFrame inert.
    if (id.empty()) return nullptr;
    Events e = events;
    // Callback and id are held by value and the timer has no context object, so the click is
    // reported even if the control is deleted in between.
    return [e, id] { QTimer::singleShot(0, [e, id] { e({FormEvent::Kind::click, id}); }); };
  }
  void value(const std::string& id, double value, std::string text = {}) const {
    FormEvent e{FormEvent::Kind::value, id};
    e.value = value;
    e.text = std::move(text);
    events(e);
  }
};

// A control made from a node that shows a changed node in place: the node it was made from and
// the one to show have the same kind and id.
class NodeView {
 public:
  virtual ~NodeView() = default;
  // Constructors call this with an empty node as `was`. A field may equal the empty node's by
  // chance, so controls that skip unchanged parts also keep a flag, or test for a missing icon, to
  // do everything the first time.
  virtual void apply(const FormNode& was, const FormNode& n, const Context& ctx) = 0;
};

class TextLabel final : public QLabel, public NodeView {
 public:
  TextLabel(const FormNode& n, const Context& ctx) {
    setTextFormat(Qt::PlainText);
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    // Styled before the text is broken into lines, because the breaking measures with the label's
    // font and asks whether the style wraps.
    if (was.style != n.style || !styled_) styleLabel(this, n.style, ctx.look);
    styled_ = true;
    QString t = qstr(n.text);
    // Broken into lines here rather than by the label: a label that wraps itself inside nested
    // rows is given the height of one line.
    if (n.value > 0 && !wordWrap()) t = brokenLines(t, font(), n.value);
    if (text() != t) setText(t);
  }

 private:
  bool styled_ = false;
};

// A text led by a symbol.
class SymbolText final : public QWidget, public NodeView {
 public:
  SymbolText(const FormNode& n, const Context& ctx) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    symbol_ = new QLabel;
    text_ = new QLabel;
    text_->setTextFormat(Qt::PlainText);
    l->addWidget(symbol_, 0, Qt::AlignTop);
    l->addWidget(text_, 1);
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    styleLabel(text_, n.style, ctx.look);
    text_->setText(qstr(n.text));
    // The symbol is drawn anew only when it or its colour can have changed; the text is set every
    // time.
    if (was.symbol != n.symbol || was.style != n.style || symbol_->pixmap().isNull()) {
      const int side = n.style == Style::body || n.style == Style::granted ? 14 : 12;
      symbol_->setPixmap(symbolPixmap(
          n.symbol,
          n.style == Style::body ? symbolInk(n.symbol, ctx.look) : styleInk(n.style, ctx.look),
          side));
      // As high as one line of text, so that beside a text of several lines the symbol stays level
      // with the first.
      symbol_->setFixedSize(side, QFontMetrics(text_->font()).height());
    }
  }

 private:
  QLabel* symbol_ = nullptr;
  QLabel* text_ = nullptr;
};

class SymbolButton final : public QToolButton, public NodeView {
 public:
  SymbolButton(const FormNode& n, const Context& ctx) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    // The id is bound once. That holds because a node with another id is never shown in this
    // control: sameControl() compares ids.
    QObject::connect(this, &QToolButton::clicked, this, ctx.click(n.id));
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    if (was.symbol != n.symbol || icon().isNull())
      setIcon(QIcon(symbolPixmap(n.symbol, symbolInk(n.symbol, ctx.look), 16)));
    // The button has no text, so its help serves as the name for screen readers.
    setAccessibleName(qstr(n.help));
  }
};

class Handle final : public QWidget, public NodeView {
 public:
  Handle(const FormNode& n, const Context& ctx) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    button_ = new DragHandle(n.id, n.detail, ctx.events);
    button_->setIconSize(QSize(14, 14));
    l->addWidget(button_);
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    if (was.symbol != n.symbol || button_->icon().isNull())
      button_->setIcon(QIcon(symbolPixmap(n.symbol, symbolInk(n.symbol, ctx.look), 14)));
    // The next drag offers the new text; one already running took a copy of the old one.
    button_->setOffered(n.detail);
    button_->setAccessibleName(qstr(n.help));
  }

 private:
  DragHandle* button_ = nullptr;
};

class TextButton final : public QPushButton, public NodeView {
 public:
  TextButton(const FormNode& n, const Context& ctx) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(13, 13));
    QObject::connect(this, &QPushButton::clicked, this, ctx.click(n.id));
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    // The ink colours both the text and the symbol, which is why a change of style also makes the
    // icon again below.
    const QColor ink = n.style == Style::link      ? ctx.look.accent()
                       : n.style == Style::problem ? ctx.look.problem()
                                                   : ctx.look.secondary();
    if (text() != qstr(n.text)) setText(qstr(n.text));
    if (!styled_ || was.style != n.style) {
      setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:6px;color:%1;"
                                   "border:none;border-radius:8px;}"
                                   "QPushButton:hover{background:%2;color:%3;}")
                        .arg(rgba(ink), rgba(ctx.look.field()), rgba(ctx.look.text())));
    }
    if (!styled_ || was.symbol != n.symbol || was.style != n.style)
      setIcon(n.symbol.empty() ? QIcon() : QIcon(symbolPixmap(n.symbol, ink, 13)));
    styled_ = true;
  }

 private:
  bool styled_ = false;
};

class Keycap final : public QLabel, public NodeView {
 public:
  Keycap(const FormNode& n, const Context& ctx) {
    setTextFormat(Qt::PlainText);
    setObjectName(QStringLiteral("keycap"));
    // Set once and not in apply(): a change between light and dark makes all controls anew.
    setStyleSheet(
        QStringLiteral("QLabel#keycap{background:%1;color:%2;border:1px solid %3;"
                       "border-bottom-width:2px;border-radius:4px;"
                       "padding:0px 5px;font-size:11px;}")
            .arg(rgba(ctx.look.keycap()), rgba(ctx.look.text()), rgba(ctx.look.separator())));
    apply({}, n, ctx);
  }
  void apply(const FormNode&, const FormNode& n, const Context&) override {
    if (text() != qstr(n.text)) setText(qstr(n.text));
  }
};

class Chip final : public ClickFrame, public NodeView {
 public:
  Chip(const FormNode& n, const Context& ctx) : ClickFrame(ctx.click(n.id)) {
    setObjectName(QStringLiteral("chip"));
    setMinimumHeight(30);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(5, 2, 5, 2);
    l->setSpacing(3);
    l->setAlignment(Qt::AlignCenter);
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    // The dot in ".QFrame" limits the sheet to widgets whose Qt class is exactly QFrame. The chip
    // declares no meta-object of its own and counts as one, while labels inside it, though derived
    // from QFrame, get no border.
    if (!styled_ || was.on != n.on)
      setStyleSheet(QStringLiteral(".QFrame{background:%1;border:%2px solid %3;"
                                   "border-radius:7px;}")
                        .arg(rgba(ctx.look.field()))
                        .arg(n.on ? 2 : 1)
                        .arg(rgba(n.on ? ctx.look.accent() : ctx.look.separator())));
    styled_ = true;
    // The 10 makes up for the left and right margins of 5: a value of 40 gives a chip at least 50
    // wide.
    setMinimumWidth(n.value > 0 ? static_cast<int>(n.value) + 10 : 0);
  }

 private:
  bool styled_ = false;
};

class PageRow final : public ClickFrame, public NodeView {
 public:
  PageRow(const FormNode& n, const Context& ctx) : ClickFrame(ctx.click(n.id)) {
    setObjectName(QStringLiteral("pageRow"));
    setFixedHeight(32);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(6, 0, 6, 0);
    l->setSpacing(9);
    icon_ = new IconCell;
    l->addWidget(icon_);
    title_ = new QLabel;
    title_->setTextFormat(Qt::PlainText);
    l->addWidget(title_);
    l->addStretch(1);
    apply({}, n, ctx);
  }
  void apply(const FormNode&, const FormNode& n, const Context& ctx) override {
    setStyleSheet(QStringLiteral(".QFrame{background:%1;border-radius:8px;}")
                      .arg(n.on ? rgba(ctx.look.accent()) : QStringLiteral("transparent")));
    setAccessibleName(qstr(n.text));
    setAccessibleDescription(n.on ? QStringLiteral("selected") : QString());
    // IconCell reads a node, so a small one is made up with the page's symbol and a side of 22.
    FormNode icon;
    icon.symbol = n.symbol;
    icon.value = 22;
    icon_->set(icon, ctx.look);
    styleLabel(title_, Style::body, ctx.look);
    // White on the accent colour. It comes after styleLabel(), which sets the ordinary text
    // colour, and a row no longer selected gets that colour back the same way.
    if (n.on) {
      QPalette pal = title_->palette();
      pal.setColor(QPalette::WindowText, Qt::white);
      title_->setPalette(pal);
    }
    title_->setText(qstr(n.text));
  }

 private:
  IconCell* icon_ = nullptr;
  QLabel* title_ = nullptr;
};

class Hit final : public ClickFrame, public NodeView {
 public:
  Hit(const FormNode& n, const Context& ctx) : ClickFrame(ctx.click(n.id)) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(8, 5, 8, 5);
    l->setSpacing(8);
    icon_ = new IconCell;
    l->addWidget(icon_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    term_ = new QLabel;
    term_->setTextFormat(Qt::PlainText);
    page_ = new QLabel;
    page_->setTextFormat(Qt::PlainText);
    lines->addWidget(term_);
    lines->addWidget(page_);
    l->addLayout(lines, 1);
    apply({}, n, ctx);
  }
  void apply(const FormNode&, const FormNode& n, const Context& ctx) override {
    setAccessibleName(qstr(n.text));
    FormNode icon;
    icon.symbol = n.symbol;
    icon.value = 20;
    icon_->set(icon, ctx.look);
    styleLabel(term_, Style::body, ctx.look);
    // The body style turns wrapping off, so it is turned on again after styling.
    term_->setWordWrap(true);
    term_->setText(qstr(n.text));
    styleLabel(page_, Style::secondary, ctx.look);
    page_->setText(qstr(n.detail));
  }

 private:
  IconCell* icon_ = nullptr;
  QLabel* term_ = nullptr;
  QLabel* page_ = nullptr;
};

class SliderRow final : public QWidget, public NodeView {
 public:
  SliderRow(const FormNode& n, const Context& ctx) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel;
    title_->setTextFormat(Qt::PlainText);
    l->addWidget(title_);
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(qstr(n.id));
    slider_->setAccessibleName(qstr(n.text));
    l->addWidget(slider_, 1);
    value_ = new QLabel;
    value_->setTextFormat(Qt::PlainText);
    // A fixed width keeps the slider's length the same while the number beside it grows or
    // shrinks.
    value_->setFixedWidth(68);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(value_);
    const std::string id = n.id;
    Events events = ctx.events;
    // Sent at once and not posted, so a new page can arrive in the middle of a drag of the knob.
    // apply() has to work in that state.
    QObject::connect(slider_, &QSlider::valueChanged, slider_, [this, events, id](int v) {
      FormEvent e{FormEvent::Kind::value, id};
      e.value = valueAt(v);
      events(e);
    });
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    styleLabel(title_, Style::body, ctx.look);
    title_->setText(qstr(n.text));
    title_->setVisible(!n.text.empty());
    const bool first = !configured_;
    if (first || was.lower != n.lower || was.upper != n.upper || was.step != n.step) {
      lower_ = n.lower;
      span_ = n.upper - n.lower;
      // The slider counts whole steps: 0 to 1 by 0.05 gives 20. Without a step, or with an empty
      // range, it has 1000 positions.
      steps_ = n.step > 0 && span_ > 0 ? std::max(1, static_cast<int>(std::lround(span_ / n.step)))
                                       : 1000;
      // A smaller range can move the knob and would send valueChanged, which would be taken for
      // the user's doing.
      const QSignalBlocker quiet(slider_);
      slider_->setRange(0, steps_);
      slider_->setPageStep(std::max(1, steps_ / 10));
      configured_ = true;
    }
    // A knob under the user's hand stays there: the value follows the hand, not the page.
    if (!slider_->isSliderDown()) {
      const int at = positionOf(n.value);
      if (slider_->value() != at) {
        // Silenced, or the value the program just gave would go straight back to it as an event.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(at);
      }
    }
    styleLabel(value_, Style::secondary, ctx.look);
    // Done after styleLabel(), which replaces the whole font. In a monospace font the digits do
    // not shift as the value changes.
    QFont f = value_->font();
    f.setStyleHint(QFont::Monospace);
    f.setFamily(QStringLiteral("monospace"));
    value_->setFont(f);
    value_->setText(qstr(n.detail));
  }

 private:
  // From 0.5 to 2 by 0.25 there are 6 steps, and position 2 is 1.0. positionOf() is the way back,
  // rounding to the nearest step.
  double valueAt(int position) const { return lower_ + span_ * position / steps_; }
  int positionOf(double value) const {
    const double at = span_ > 0 ? (value - lower_) / span_ : 0;
    // A value outside the range puts the knob at the nearer end.
    return static_cast<int>(std::lround(std::clamp(at, 0.0, 1.0) * steps_));
  }

  QLabel* title_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* value_ = nullptr;
  double lower_ = 0, span_ = 1;
  int steps_ = 1000;
  bool configured_ = false;
};

class ToggleRow final : public QWidget, public NodeView {
 public:
  ToggleRow(const FormNode& n, const Context& ctx) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 3, 0, 3);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    title_ = new QLabel;
    title_->setTextFormat(Qt::PlainText);
    detail_ = new QLabel;
    detail_->setTextFormat(Qt::PlainText);
    lines->addWidget(title_);
    lines->addWidget(detail_);
    l->addLayout(lines, 1);
    box_ = new QCheckBox;
    box_->setCursor(Qt::PointingHandCursor);
    Events events = ctx.events;
    const std::string id = n.id;
    QObject::connect(box_, &QCheckBox::toggled, box_, [events, id](bool on) {
      // Posted, so that the checkbox has finished its own click before the answer may change or
      // delete it. The state is captured now, not read later.
      QTimer::singleShot(0, [events, id, on] {
        FormEvent e{FormEvent::Kind::value, id};
        e.value = on ? 1 : 0;
        events(e);
      });
    });
    l->addWidget(box_);
    apply({}, n, ctx);
  }
  void apply(const FormNode&, const FormNode& n, const Context& ctx) override {
    styleLabel(title_, Style::body, ctx.look);
    title_->setWordWrap(true);
    title_->setText(qstr(n.text));
    styleLabel(detail_, Style::caption, ctx.look);
    detail_->setText(qstr(n.detail));
    detail_->setVisible(!n.detail.empty());
    box_->setAccessibleName(qstr(n.text));
    if (box_->isChecked() != n.on) {
      // setChecked() sends toggled, so it is silenced while the page's value is put in.
      const QSignalBlocker quiet(box_);
      box_->setChecked(n.on);
    }
  }

 private:
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
  QCheckBox* box_ = nullptr;
};

class PickerRow final : public QWidget, public NodeView {
 public:
  PickerRow(const FormNode& n, const Context& ctx) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 2, 0, 2);
    title_ = new QLabel;
    title_->setTextFormat(Qt::PlainText);
    l->addWidget(title_);
    l->addStretch(1);
    box_ = new QComboBox;
    const std::string id = n.id;
    Events events = ctx.events;
    // `activated` comes from the user's choice alone, not from setCurrentIndex() in apply().
    QObject::connect(box_, &QComboBox::activated, box_, [this, events, id](int index) {
      // The id is read while the list still is the one the user chose from, since a new page may
      // refill it before the posted event runs.
      const std::string value = box_->itemData(index).toString().toStdString();
      QTimer::singleShot(0, [events, id, value] {
        FormEvent e{FormEvent::Kind::value, id};
        e.text = value;
        events(e);
      });
    });
    l->addWidget(box_);
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    styleLabel(title_, Style::body, ctx.look);
    title_->setText(qstr(n.text));
    title_->setVisible(!n.text.empty());
    box_->setAccessibleName(qstr(n.text));
    if (!styled_)
      box_->setStyleSheet(
          QStringLiteral("QComboBox{background:%1;color:%2;border:1px solid %3;"
                         "border-radius:5px;padding:2px 8px;}"
                         "QComboBox QAbstractItemView{background:%4;color:%2;}")
              .arg(rgba(ctx.look.field()), rgba(ctx.look.text()), rgba(ctx.look.separator()),
                   ctx.look.dark ? QStringLiteral("rgb(44,44,48)") : QStringLiteral("white")));
    const QSignalBlocker quiet(box_);
    // Refilling loses the current choice, so it is done only for other entries; the choice is then
    // found again below.
    if (!styled_ || was.children != n.children) {
      box_->clear();
      for (const FormNode& c : n.children) {
        if (c.kind == Kind::gap)
          box_->insertSeparator(box_->count());
        else
          box_->addItem(qstr(c.text), qstr(c.id));
      }
    }
    styled_ = true;
    // Stays -1 when no entry has the id in `detail`, and the box then shows no choice. Separators
    // carry no data and are passed over. If two entries share the id, the last one is taken.
    int chosen = -1;
    for (int i = 0; i < box_->count(); ++i)
      if (!box_->itemData(i).isNull() && box_->itemData(i).toString() == qstr(n.detail)) chosen = i;
    if (box_->currentIndex() != chosen) box_->setCurrentIndex(chosen);
  }

 private:
  QLabel* title_ = nullptr;
  QComboBox* box_ = nullptr;
  bool styled_ = false;
};

class MenuButton final : public QToolButton, public NodeView {
 public:
  MenuButton(const FormNode& n, const Context& ctx) {
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setIconSize(QSize(13, 13));
    // The menu is a child of the button and goes with it.
    menu_ = new QMenu(this);
    setMenu(menu_);
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context& ctx) override {
    if (text() != qstr(n.text)) setText(qstr(n.text));
    if (!filled_ || was.symbol != n.symbol)
      setIcon(n.symbol.empty() ? QIcon() : QIcon(symbolPixmap(n.symbol, ctx.look.text(), 13)));
    if (!filled_ || was.children != n.children) {
      // An open menu takes the new items where it stands.
      menu_->clear();
      for (const FormNode& c : n.children) {
        if (c.kind == Kind::gap) {
          menu_->addSeparator();
          continue;
        }
        QAction* a = menu_->addAction(qstr(c.text));
        a->setEnabled(c.enabled);
        // The click is posted, so an answer that clears this menu does not delete the action while
        // it is still reporting.
        QObject::connect(a, &QAction::triggered, this, ctx.click(c.id));
      }
    }
    filled_ = true;
  }

 private:
  QMenu* menu_ = nullptr;
  bool filled_ = false;
};

class Field final : public QLineEdit, public NodeView {
 public:
  Field(const FormNode& n, const Context& ctx) {
    setFrame(false);
    setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;font-size:13px;}")
                      .arg(rgba(ctx.look.text())));
    setText(qstr(n.text));
    // `told_` is the text both sides agree on. It is compared with the field's text to tell
    // whether something typed is still unreported.
    told_ = n.text;
    const std::string id = n.id;
    Events events = ctx.events;
    // Sent on Return and when the field loses the keyboard, so the program hears of a whole edit
    // and not of every letter.
    QObject::connect(this, &QLineEdit::editingFinished, this, [this, events, id] {
      const std::string text = this->text().toStdString();
      // The field may be deleted before the posted call runs. The edit is still reported then;
      // only the note in `told_` is left out.
      QPointer<Field> self = this;
      QTimer::singleShot(0, [self, events, id, text] {
        // What the program is told now is what it shows next; typing since then is kept.
        if (self) self->told_ = text;
        FormEvent e{FormEvent::Kind::value, id};
        e.text = text;
        events(e);
      });
    });
    apply({}, n, ctx);
  }
  void apply(const FormNode& was, const FormNode& n, const Context&) override {
    setPlaceholderText(qstr(n.detail));
    setAccessibleName(qstr(n.detail));
    // The page's text replaces the field's only while the user has typed nothing it was not
    // told: what is being typed survives every redraw until Return or leaving the field.
    if (n.text != told_ && text().toStdString() == told_) {
      setText(qstr(n.text));
      told_ = n.text;
    }
    // Only the change to `on` asks for the keyboard, so later redraws do not pull it back. It is
    // posted because, in the constructor, the field is not in the window yet.
    if (n.on && !was.on) {
      QPointer<Field> self = this;
      QTimer::singleShot(0, [self] {
        if (self) self->setFocus(Qt::OtherFocusReason);
      });
    }
  }

 private:
  std::string told_;
};

class IconView final : public IconCell, public NodeView {
 public:
  IconView(const FormNode& n, const Context& ctx) { apply({}, n, ctx); }
  void apply(const FormNode&, const FormNode& n, const Context& ctx) override { set(n, ctx.look); }
};

class StageView final : public Stage, public NodeView {
 public:
  StageView(const FormNode& n, const Context& ctx) { apply({}, n, ctx); }
  void apply(const FormNode&, const FormNode& n, const Context& ctx) override { set(n, ctx.look); }
};

// ---- The tree of controls ----

// One node as shown: the node and its control (none for flexible and fixed space, which are the
// layout's), and for a container its children's.
struct Item {
  FormNode node;
  // Not owned here: Qt deletes a control with its parent, or drop() does. A copied Item points at
  // the same control.
  QWidget* widget = nullptr;
  std::vector<Item> children;
};

bool isContainer(Kind k) {
  return k == Kind::column || k == Kind::row || k == Kind::chip;
}
bool isSpace(Kind k) {
  return k == Kind::stretch || k == Kind::gap;
}
// Whether a node is made as a different control than another of its kind would be.
int variant(const FormNode& n) {
  // make() builds by these numbers. A button with text is 0, one with neither text nor detail 1,
  // one with only a detail, a drag handle, 2. A row that is `on` and has an id takes drops, and a
  // text with a symbol is a different widget.
  switch (n.kind) {
    case Kind::button:
      return !n.text.empty() ? 0 : n.detail.empty() ? 1 : 2;
    case Kind::row:
      return n.on && !n.id.empty() ? 1 : 0;
    case Kind::text:
      return n.symbol.empty() ? 0 : 1;
    default:
      return 0;
  }
}
bool sameControl(const FormNode& a, const FormNode& b) {
  // The id must agree because controls bind it into their event handlers when they are made.
  return a.kind == b.kind && a.id == b.id && variant(a) == variant(b);
}

// Gives a control away: out of sight at once, deleted once the event at hand is over.
void drop(QWidget* w) {
  if (!w) return;
  w->hide();
  // Not deleted directly, since one of the control's own handlers may be further up the call
  // stack.
  w->deleteLater();
}

void dropAll(Item& item) {
  drop(item.widget);
  // The children's controls are Qt children of this one and are deleted with it, so only their
  // records are cleared.
  item.widget = nullptr;
  item.children.clear();
}

class Builder {
 public:
  explicit Builder(const Context& ctx) : ctx_(ctx) {}

  // Makes the control of `n` (and its children's) into `item`.
  void build(const FormNode& n, Item& item) {
    item.node = n;
    // Cleared before make(), which fills in the children of a container through `item`.
    item.children.clear();
    item.widget = nullptr;
    // Space has no control: layOut() gives it to the layout directly.
    if (isSpace(n.kind)) return;
    QWidget* w = make(n, item);
    // The id as object name is how moveLines() finds a row again.
    if (!n.id.empty()) w->setObjectName(qstr(n.id));
    common({}, n, w, true);
    item.widget = w;
  }

  // Shows `n` in the control of `item` when it is the same control; false when it is not (the
  // caller makes a new one). Only what changed is touched.
  bool patch(Item& item, const FormNode& n) {
    if (!sameControl(item.node, n)) return false;
    // Nodes compare with everything below them, so an unchanged branch ends here and none of its
    // controls is touched.
    if (item.node == n) return true;
    if (item.widget) {
      // Plain containers and the spinner have no apply(). A chip has both: its frame is updated
      // here and its children just below.
      if (auto* view = dynamic_cast<NodeView*>(item.widget)) view->apply(item.node, n, ctx_);
      if (auto* row = dynamic_cast<DropRow*>(item.widget)) row->setEdge(edgeOf(n));
      if (isContainer(n.kind))
        if (auto* box = qobject_cast<QBoxLayout*>(item.widget->layout()))
          reconcile(box, item.children, n);
      common(item.node, n, item.widget, false);
    }
    item.node = n;
    return true;
  }

 private:
  // Tool tip, enabled and hidden, on a new control or where they changed.
  static void common(const FormNode& was, const FormNode& n, QWidget* w, bool fresh) {
    if (fresh || was.help != n.help) w->setToolTip(qstr(n.help));
    // New widgets are enabled and not hidden, so a fresh one needs a call only for the opposite.
    if (fresh ? !n.enabled : was.enabled != n.enabled) w->setEnabled(n.enabled);
    // A new control has no parent yet, and showing it would open it as a window of its own. So a
    // fresh one is only ever hidden here.
    if (fresh ? n.hidden : was.hidden != n.hidden) {
      QSizePolicy sp = w->sizePolicy();
      // A hidden control keeps its place, so its neighbours do not move when it comes and goes.
      sp.setRetainSizeWhenHidden(true);
      w->setSizePolicy(sp);
      w->setVisible(!n.hidden);
    }
  }

  // Named children are keyed by kind and id, the others by kind and a running count of that kind.
  // For kind number 3, an unnamed child, one with id "a" and another unnamed one give 3#0, 3|a and
  // 3#1.
  static std::vector<std::string> keys(const std::vector<FormNode>& nodes) {
    std::map<int, int> unnamed;
    std::vector<std::string> out;
    for (const FormNode& n : nodes) {
      const int kind = static_cast<int>(n.kind);
      out.push_back(n.id.empty() ? std::to_string(kind) + "#" + std::to_string(unnamed[kind]++)
                                 : std::to_string(kind) + "|" + n.id);
    }
    return out;
  }

  // The children of a container to those of `n`: the same control where a child keeps its kind
  // and id (or, without an id, its kind and place among those without), new ones where not, and
  // the layout made again only when the order of its controls changed.
  void reconcile(QBoxLayout* layout, std::vector<Item>& kids, const FormNode& n) {
    std::vector<FormNode> was;
    for (const Item& k : kids) was.push_back(k.node);
    const std::vector<std::string> oldKeys = keys(was), newKeys = keys(n.children);
    std::vector<Item> next;
    next.reserve(n.children.size());
    // An old control is taken at most once, so two children with the same key get two controls.
    std::vector<bool> used(kids.size(), false);
    std::vector<QWidget*> fresh;
    bool relay = kids.size() != n.children.size();
    size_t lastTaken = 0;
    bool any = false;
    for (size_t i = 0; i < n.children.size(); ++i) {
      const FormNode& c = n.children[i];
      std::optional<size_t> found;
      for (size_t j = 0; j < kids.size() && !found; ++j)
        if (!used[j] && oldKeys[j] == newKeys[i]) found = j;
      Item it;
      if (found) {
        used[*found] = true;
        if (any && *found < lastTaken) relay = true;
        // Any child found at another index means a changed order. From A, B, C to A, C, the C is
        // found at 2 but belongs at 1.
        if (*found != i) relay = true;
        lastTaken = *found;
        any = true;
        it = std::move(kids[*found]);
        if (isSpace(c.kind)) {
          // Space lives in the layout itself, so another width can only be shown by laying out
          // again.
          relay = relay || !(it.node == c);
          it.node = c;
        } else if (!patch(it, c)) {
          // The key agrees but the variant does not, as when a button gains a text: the old
          // control goes and a new one takes its place.
          dropAll(it);
          build(c, it);
          fresh.push_back(it.widget);
          relay = true;
        }
      } else {
        build(c, it);
        if (it.widget) fresh.push_back(it.widget);
        relay = true;
      }
      next.push_back(std::move(it));
    }
    for (size_t j = 0; j < kids.size(); ++j)
      if (!used[j]) {
        // Old children that no new one claimed. They are hidden at once and leave the layout in
        // the step below.
        dropAll(kids[j]);
        relay = true;
      }
    kids = std::move(next);
    // With the same controls in the same order the layout is left alone, and the patches above
    // were all there was to do.
    if (!relay) return;
    while (QLayoutItem* old = layout->takeAt(0)) delete old;
    // Emptying the layout deletes its items but not the widgets, which stay children of the
    // container and are placed again here.
    layOut(layout, kids, n);
    // A control added to a box on screen shows at once, unless its node hides it.
    for (QWidget* w : fresh)
      if (w && !(w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden())) w->show();
  }

  static void layOut(QBoxLayout* layout, const std::vector<Item>& kids, const FormNode& n) {
    const bool inRow = n.kind == Kind::row;
    // In a row of column, stretch and toggle, the column takes the free width and the stretch
    // shrinks to 12 points. In a row of text, stretch and button, the stretch takes the width and
    // pushes the button to the right.
    const bool leadingColumn = inRow && !kids.empty() && kids.front().node.kind == Kind::column;
    for (const Item& k : kids) {
      if (k.node.kind == Kind::stretch && leadingColumn)
        // The row's text block takes the free width, so that its lines wrap in full.
        layout->addSpacing(12);
      else if (k.node.kind == Kind::stretch)
        layout->addStretch(1);
      else if (k.node.kind == Kind::gap)
        layout->addSpacing(static_cast<int>(k.node.value));
      else if (inRow && k.node.kind == Kind::column)
        layout->addWidget(k.widget, 1);
      else
        layout->addWidget(k.widget);
    }
  }

  // Makes the children first and places them afterwards, because layOut() looks at the first child
  // to decide how a stretch counts. Adding a control to the layout gives it its parent.
  void fill(QBoxLayout* layout, Item& item, const FormNode& n) {
    for (const FormNode& c : n.children) {
      Item child;
      build(c, child);
      item.children.push_back(std::move(child));
    }
    layOut(layout, item.children, n);
  }

  QWidget* make(const FormNode& n, Item& item) {
    switch (n.kind) {
      case Kind::column: {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        fill(l, item, n);
        return w;
      }
      case Kind::row: {
        // Only a row of variant 1 takes drops, the same test that sameControl() uses, so a row
        // that starts or stops taking them is made anew.
        QWidget* w = variant(n) ? new DropRow(n.id, edgeOf(n), ctx_.events) : new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 4, 0, 4);
        l->setSpacing(6);
        l->setAlignment(Qt::AlignVCenter);
        fill(l, item, n);
        return w;
      }
      case Kind::chip: {
        auto* chip = new Chip(n, ctx_);
        // The chip made its own layout in its constructor, so the children go into that one.
        fill(qobject_cast<QBoxLayout*>(chip->layout()), item, n);
        return chip;
      }
      case Kind::text:
        if (n.symbol.empty()) return new TextLabel(n, ctx_);
        return new SymbolText(n, ctx_);
      case Kind::button:
        switch (variant(n)) {
          case 0:
            return new TextButton(n, ctx_);
          case 1:
            return new SymbolButton(n, ctx_);
          default:
            return new Handle(n, ctx_);
        }
      case Kind::keycap:
        return new Keycap(n, ctx_);
      case Kind::stretch:
      case Kind::gap:
        // build() returns before calling this for space; the case is here to complete the switch.
        return new QWidget;
      case Kind::pageRow:
        return new PageRow(n, ctx_);
      case Kind::hit:
        return new Hit(n, ctx_);
      case Kind::slider:
        return new SliderRow(n, ctx_);
      case Kind::icon:
        return new IconView(n, ctx_);
      case Kind::stage:
        return new StageView(n, ctx_);
      case Kind::spinner:
        return new Spinner(ctx_.look);
      case Kind::toggle:
        return new ToggleRow(n, ctx_);
      case Kind::picker:
        return new PickerRow(n, ctx_);
      case Kind::menu:
        return new MenuButton(n, ctx_);
      case Kind::field:
        return new Field(n, ctx_);
    }
    return new QWidget;
  }

  const Context& ctx_;
};

bool isTextInput(QWidget* w) {
  // Looks upwards too, since the widget clicked may be a part inside a text field, such as a text
  // edit's viewport. Null answers false.
  for (; w; w = w->parentWidget())
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w))
      return true;
  return false;
}

// The top-level widget: reports its closing.
class FormWidget final : public QWidget {
 public:
  explicit FormWidget(std::function<void()> closing) : closing_(std::move(closing)) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Reported before the close is accepted. The window is not deleted on closing, so it is only
    // hidden and can be shown again.
    if (closing_) closing_();
    e->accept();
  }

 private:
  std::function<void()> closing_;
};

// A part of the window (scrolling, or a plain box) and the tree of controls it shows.
struct Area {
  // An area has either `scroll` or `box`. present() goes by `box`: when it is set the control is
  // put straight into it, and the margins below are not used.
  QScrollArea* scroll = nullptr;
  QVBoxLayout* box = nullptr;
  QMargins margins;
  // The tree now on screen, against which the next one is compared. While `built` is false it is
  // not used for patching.
  Item root;
  bool built = false;
};

class QtFormWindow final : public FormWindow, public QObject {
 public:
  QtFormWindow(const FormWindowSpec& spec, Events events) {
    ctx_.events = std::move(events);
    // A window background in the darker half of lightness counts as a dark look, until setDark()
    // says otherwise.
    ctx_.look.dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    top_ = new FormWidget([this] { ctx_.events({FormEvent::Kind::closing}); });
    top_->setWindowTitle(qstr(spec.title));
    top_->setFixedSize(static_cast<int>(spec.size.w), static_cast<int>(spec.size.h));
    top_->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* root = new QHBoxLayout(top_);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    sidebar_ = new QWidget;
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    sidebar_->setFixedWidth(static_cast<int>(spec.sidebarWidth));
    sidebar_->setAutoFillBackground(true);
    auto* side = new QVBoxLayout(sidebar_);
    side->setContentsMargins(0, 6, 0, 0);
    side->setSpacing(0);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(qstr(spec.searchPlaceholder));
    search_->setClearButtonEnabled(true);
    search_->setFixedHeight(30);
    // Taken by a click or Ctrl+F only: the window's activation gives no field the keyboard.
    search_->setFocusPolicy(Qt::ClickFocus);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 10);
    searchRow->addWidget(search_);
    side->addLayout(searchRow);
    list_.scroll = scroller();
    list_.margins = QMargins(10, 0, 10, 10);
    side->addWidget(list_.scroll, 1);
    footer_.box = new QVBoxLayout;
    footer_.box->setContentsMargins(10, 0, 10, 10);
    side->addLayout(footer_.box);
    root->addWidget(sidebar_);

    pageSide_ = new QWidget;
    pageSide_->setAutoFillBackground(true);
    auto* right = new QVBoxLayout(pageSide_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 6, 10, 0);
    bar->addStretch(1);
    // Without a text for it the window has no such button; the bar stays as empty space at the
    // top.
    if (!spec.toolbarButton.empty()) {
      auto* guide = new QToolButton;
      guide->setObjectName(QStringLiteral("toolbar"));
      guide->setText(qstr(spec.toolbarButton));
      guide->setToolTip(qstr(spec.toolbarButtonHelp));
      guide->setAccessibleName(QStringLiteral("Open the guide for this page"));
      guide->setAutoRaise(true);
      QObject::connect(guide, &QToolButton::clicked, guide, [this] {
        // This object is the timer's context, so a click still waiting when the window is
        // destroyed is dropped.
        QTimer::singleShot(0, this, [this] { ctx_.events({FormEvent::Kind::click, "toolbar"}); });
      });
      bar->addWidget(guide);
    }
    right->addLayout(bar);
    page_.scroll = scroller();
    page_.margins = QMargins(20, 4, 20, 20);
    right->addWidget(page_.scroll, 1);
    root->addWidget(pageSide_, 1);

    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
      // setQuery() changes the text as well, and what the program set itself is not reported back
      // to it.
      if (settingQuery_) return;
      FormEvent e{FormEvent::Kind::query};
      e.text = t.toStdString();
      ctx_.events(e);
    });
    QObject::connect(search_, &QLineEdit::returnPressed, this,
                     [this] { ctx_.events({FormEvent::Kind::submit}); });
    // Installed on the application, so keys and clicks are seen whichever control they go to.
    // eventFilter() sorts out the ones of other windows.
    qApp->installEventFilter(this);
    // Comes last because it colours the widgets made above.
    applyLook();
  }

  ~QtFormWindow() override {
    // Removed before the widgets go, so that none of the events of their deletion reaches this
    // object.
    qApp->removeEventFilter(this);
    delete top_;
  }

  void setTitle(const std::string& title) override { top_->setWindowTitle(qstr(title)); }

  void setSidebar(const FormNode& list, const FormNode& footer) override {
    present(list_, list, false);
    present(footer_, footer, false);
  }

  void setPage(const FormNode& page) override {
    if (gDragging) {
      // Only the insertion lines move now; the rest follows once the drag ends.
      pendingPage_ = page;
      // Rows must not be replaced now: the handle whose drag is running sits in one of them.
      moveLines(page);
      // One timer waits however many pages arrive; each page replaces the one kept, so the last is
      // shown.
      if (!afterDrag_) {
        afterDrag_ = true;
        QTimer::singleShot(0, this, [this] { showWhenDropped(); });
      }
      return;
    }
    // Another page starts at its top; the same page changes in place.
    const bool same = page_.built && !page_.root.node.children.empty() && !page.children.empty() &&
                      page_.root.node.children.front() == page.children.front();
    present(page_, page, !same);
  }

  void setQuery(const std::string& text) override {
    settingQuery_ = true;
    search_->setText(qstr(text));
    settingQuery_ = false;
  }

  void focusSearch(bool focused) override {
    if (focused) {
      // Counting the request cancels a clearing of the focus that was posted before it and has not
      // run yet.
      ++focusAsked_;
      search_->setFocus(Qt::ShortcutFocusReason);
    } else if (search_->hasFocus()) {
      search_->clearFocus();
    }
  }

  void clearFocus() override { clearFocusSparing(nullptr); }

  void show() override {
    // Centred on the first showing only, so a window the user has moved comes back where it was.
    if (!centred_) {
      centred_ = true;
      if (QScreen* s = QGuiApplication::primaryScreen()) {
        QRect r = s->availableGeometry();
        top_->move(r.center() - QPoint(top_->width() / 2, top_->height() / 2));
      }
    }
    top_->show();
    top_->raise();
    top_->activateWindow();
  }

  // Hides without a close event, so a close by the program sends no `closing`.
  void close() override { top_->hide(); }
  bool visible() const override { return top_->isVisible(); }

  void setDark(bool dark) override {
    if (dark == ctx_.look.dark) return;
    ctx_.look.dark = dark;
    applyLook();
    // Every control takes the new colours: made again, where they stand.
    for (Area* a : {&list_, &footer_, &page_}) {
      if (!a->built) continue;
      // Copied, since present() replaces the tree it would otherwise be reading from.
      const FormNode n = a->root.node;
      // The nodes have not changed, so patching would find nothing to do. Clearing this makes
      // present() build anew.
      a->built = false;
      present(*a, n, false);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    // The filter sees the events of the whole application; those of other windows, open menus
    // among them, pass untouched.
    if (!w || w->window() != top_) return false;
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Only the event as the focused widget gets it, not again as it travels to its parents.
      if (w != (QApplication::focusWidget() ? QApplication::focusWidget() : top_)) return false;
      const Qt::KeyboardModifiers m = k->modifiers();
      // Escape in the search field becomes `cancel` and stops here. With a modifier, the keypad's
      // apart, it stays an ordinary key.
      if (k->key() == Qt::Key_Escape && w == search_ && (m & ~Qt::KeypadModifier) == 0) {
        ctx_.events({FormEvent::Kind::cancel});
        return true;
      }
      // Only the arrows up and down and the letters A to Z are offered to the callback; other keys
      // go on to the control.
      FormEvent e{FormEvent::Kind::key};
      if (k->key() == Qt::Key_Up)
        e.key = "Up";
      else if (k->key() == Qt::Key_Down)
        e.key = "Down";
      else if (k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z)
        e.key = std::string(1, static_cast<char>('A' + (k->key() - Qt::Key_A)));
      else
        return false;
      if (m & Qt::ShiftModifier) e.mods |= FormEvent::kShift;
      if (m & Qt::ControlModifier) e.mods |= FormEvent::kCtrl;
      if (m & Qt::AltModifier) e.mods |= FormEvent::kAlt;
      if (m & Qt::MetaModifier) e.mods |= FormEvent::kSuper;
      if (m & Qt::KeypadModifier) e.mods |= FormEvent::kKeypad;
      // Tells the callback whether the user is typing, so it can leave letters and arrows to the
      // text field.
      e.textFocused = isTextInput(QApplication::focusWidget());
      // True takes the key away from the focused control, false lets it through.
      return ctx_.events(e);
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
      // A click outside the sidebar and outside any text field ends the editing of a field and
      // leaves the keyboard with nothing. A button pressed keeps it until let go: one that loses
      // it lets go of the press, and the release that ends the click would do nothing.
      if (sidebar_->isAncestorOf(w) || w == sidebar_ || isTextInput(w)) return false;
      const bool button = qobject_cast<QAbstractButton*>(w) != nullptr;
      // Pressing a button clears the focus of anything but that button; letting it go then clears
      // the button's too. The clearing is posted, so the release has done its work by then.
      if (event->type() == QEvent::MouseButtonPress)
        clearFocusSparing(button ? w : nullptr);
      else if (button)
        clearFocus();
    }
    return false;
  }

 private:
  // Posted, after the event at hand has been handled.
  void clearFocusSparing(QWidget* spared) {
    // Both may be deleted before the posted call runs, and the guarded pointers turn null if so.
    QPointer<QWidget> top = top_, keep = spared;
    // The search field asked for meanwhile (Ctrl+F handled before this ran, as when the program
    // was busy while the window came up) keeps the keyboard.
    QTimer::singleShot(0, this, [top, keep, asked = focusAsked_, this] {
      if (asked != focusAsked_ || !top) return;
      // Asks the window and not the application, so a field is found even while another window is
      // active.
      if (QWidget* focus = top->focusWidget(); focus && focus != keep.data()) focus->clearFocus();
    });
  }

  QScrollArea* scroller() {
    auto* s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bars are hidden but still hold the position, which present() reads and sets.
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport paints no background, so the page's or sidebar's colour behind it shows.
    s->viewport()->setAutoFillBackground(false);
    return s;
  }

  // Shows `n` in an area: in place when it holds the same control, else made anew (at the top
  // when `fresh`, else where it was scrolled to).
  void present(Area& a, const FormNode& n, bool fresh) {
    Builder b(ctx_);
    // The cheap way: if the root is still the same control everything is changed in place and the
    // scroll position is not touched.
    if (a.built && !fresh && b.patch(a.root, n)) return;
    Item root;
    b.build(n, root);
    if (a.box) {
      while (QLayoutItem* old = a.box->takeAt(0)) {
        drop(old->widget());
        delete old;
      }
      if (root.widget) a.box->addWidget(root.widget);
      a.root = std::move(root);
      a.built = true;
      return;
    }
    // Replaces the margins the container was given by make(). Patching keeps this layout, so they
    // need setting only here.
    if (root.widget && root.widget->layout()) root.widget->layout()->setContentsMargins(a.margins);
    // Read before the old content is taken out, since the bar loses its range with it.
    const int at = a.scroll->verticalScrollBar()->value();
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    if (root.widget) l->addWidget(root.widget);
    // Keeps content shorter than the area at the top instead of spreading it over the height.
    l->addStretch(1);
    // Taken out first because setWidget() deletes a widget it still holds at once, and one of that
    // widget's handlers may be what led here.
    if (QWidget* old = a.scroll->takeWidget()) drop(old);
    a.scroll->setWidget(holder);
    a.root = std::move(root);
    a.built = true;
    if (!fresh) {
      // The new content needs its size before the position is set: the bar would otherwise cut the
      // value to a range that does not fit yet.
      holder->adjustSize();
      a.scroll->verticalScrollBar()->setValue(at);
    }
  }

  void moveLines(const FormNode& n) {
    // Only rows that take drops have a line. A row new in this page has no control yet, is not
    // found, and waits for the page itself.
    if (n.kind == Kind::row && variant(n))
      if (auto* row = page_.scroll->findChild<QWidget*>(qstr(n.id)))
        if (auto* d = dynamic_cast<DropRow*>(row)) d->setEdge(edgeOf(n));
    for (const FormNode& c : n.children) moveLines(c);
  }

  void showWhenDropped() {
    if (gDragging) {
      // Timers run inside the drag's own event loop, so this looks again every 50 milliseconds
      // until the drag has ended.
      QTimer::singleShot(50, this, [this] { showWhenDropped(); });
      return;
    }
    // Cleared before the page is shown, so that a drag begun later can start a timer of its own.
    afterDrag_ = false;
    // A copy, because setPage() may assign to `pendingPage_` while it reads its argument.
    FormNode page = pendingPage_;
    setPage(page);
  }

  void applyLook() {
    const Look& look = ctx_.look;
    QPalette pal = top_->palette();
    pal.setColor(QPalette::Window, look.page());
    pal.setColor(QPalette::WindowText, look.text());
    pal.setColor(QPalette::Base, look.dark ? QColor(58, 58, 62) : QColor(255, 255, 255));
    pal.setColor(QPalette::Text, look.text());
    pal.setColor(QPalette::ButtonText, look.text());
    pal.setColor(QPalette::PlaceholderText, look.secondary());
    top_->setPalette(pal);
    pageSide_->setPalette(pal);
    // The sidebar differs from the page in its background alone, so it starts from the same
    // palette.
    QPalette sp = pal;
    sp.setColor(QPalette::Window, look.sidebar());
    sidebar_->setPalette(sp);
    search_->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;border-radius:15px;padding:0 10px;"
                       "background:%1;color:%2;font-size:13px;}")
            .arg(rgba(look.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 20)),
                 rgba(look.text())));
  }

  Context ctx_;
  FormWidget* top_ = nullptr;
  QWidget* sidebar_ = nullptr;
  QWidget* pageSide_ = nullptr;
  QLineEdit* search_ = nullptr;
  Area list_, footer_, page_;
  // The latest page that came during a drag, shown by showWhenDropped().
  FormNode pendingPage_;
  bool settingQuery_ = false;
  uint64_t focusAsked_ = 0;  // times the search field was asked for
  bool afterDrag_ = false;
  bool centred_ = false;
};

}  // namespace

std::unique_ptr<FormWindow> QtForms::make(const FormWindowSpec& spec, Events events) {
  return std::make_unique<QtFormWindow>(spec, std::move(events));
}

std::optional<std::string> QtFilePanels::chooseApplication(std::string startFolder,
                                                           std::string message) {
  QFileDialog dialog(nullptr, qstr(message), qstr(startFolder),
                     QStringLiteral("Applications (*.desktop)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
  // Every folder desktop entries live in, the user's own first.
  QList<QUrl> places;
  for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
    places.push_back(QUrl::fromLocalFile(dir));
  dialog.setSidebarUrls(places);
  // Cancelling, or accepting without a file, answers nothing. exec() does not return before the
  // dialog is closed.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace vemble::plat::qt
