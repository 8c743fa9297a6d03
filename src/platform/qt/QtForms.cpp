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
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <string>
#include <utility>

namespace vemble::plat::qt {

namespace {

QString qstr(const std::string& s) {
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
  QColor accent() const { return QColor(0, 122, 255); }
  QColor field() const { return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 11); }
  QColor separator() const { return dark ? QColor(255, 255, 255, 50) : QColor(0, 0, 0, 40); }
  QColor keycap() const { return dark ? QColor(70, 70, 76) : QColor(255, 255, 255); }
};

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(QString::number(c.alphaF(), 'f', 3));
}

// The glyph that stands for a named symbol.
QString glyph(const std::string& symbol) {
  if (symbol == "arrow.uturn.backward.circle.fill") return QStringLiteral("↺");
  if (symbol == "xmark.circle.fill") return QStringLiteral("✕");
  if (symbol == "plus.circle.fill") return QStringLiteral("+");
  if (symbol == "info.circle") return QStringLiteral("?");
  if (symbol == "bubble.left") return QStringLiteral("✉");
  if (symbol == "plus") return QStringLiteral("+");
  if (symbol == "minus.circle.fill") return QStringLiteral("⊖");
  if (symbol == "line.3.horizontal") return QStringLiteral("≡");
  if (symbol == "checkmark.circle.fill") return QStringLiteral("✓");
  return {};
}

// A page's icon: a rounded tile in the page's colour with its initial.
class PaneIcon final : public QWidget {
 public:
  // `tile`: the grey placeholder of an application without an icon.
  PaneIcon(const std::string& name, int size, bool tile = false) : name_(qstr(name)), tile_(tile) {
    setFixedSize(size, size);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const uint hash = qHash(name_);
    QColor c = QColor::fromHsv(static_cast<int>(hash % 360), 150, 210);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), width() * 0.22, width() * 0.22);
    if (tile_) {
      p.fillPath(path, QColor(128, 128, 128, 46));
      return;
    }
    p.fillPath(path, c);
    QString initial = name_.section('-', 1).left(1).toUpper();
    QFont f = font();
    f.setPixelSize(std::max(8, width() / 2));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, initial);
  }

 private:
  QString name_;
  bool tile_ = false;
};

// A frame that reports a click on its whole area.
class ClickFrame final : public QFrame {
 public:
  explicit ClickFrame(std::function<void()> clicked) : clicked_(std::move(clicked)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Taken, so that the release comes here too.
    if (e->button() == Qt::LeftButton) e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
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
// lines, since rebuilding would delete the handle whose drag is running.
bool gDragging = false;

FormEvent dragEvent(const std::string& id, const char* phase, std::string text = {}) {
  FormEvent e{FormEvent::Kind::drag, id};
  e.key = phase;
  e.text = std::move(text);
  return e;
}

// A handle that starts a drag offering its text.
class DragHandle final : public QToolButton {
 public:
  DragHandle(std::string id, std::string offered, Events events)
      : id_(std::move(id)), offered_(std::move(offered)), events_(std::move(events)) {
    setCursor(Qt::OpenHandCursor);
    setAutoRaise(true);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) pressed_ = e->position().toPoint();
    QToolButton::mousePressEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton) ||
        (e->position().toPoint() - pressed_).manhattanLength() < QApplication::startDragDistance())
      return;
    setDown(false);
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(qstr(offered_));
    drag->setMimeData(mime);
    gDragging = true;
    events_(dragEvent(id_, "start"));
    drag->exec(Qt::MoveAction);
    gDragging = false;
    const std::string id = id_;
    Events events = events_;
    QTimer::singleShot(0, [events, id] { events(dragEvent(id, "end")); });
  }

 private:
  std::string id_, offered_;
  Events events_;
  QPoint pressed_;
};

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
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
      out += line + QLatin1Char('\n');
      line = word;
    } else {
      line = longer;
    }
  }
  return out + line;
}

QLabel* label(const std::string& text, Style style, const Look& look) {
  auto* l = new QLabel;
  l->setTextFormat(Qt::PlainText);
  l->setText(qstr(text));
  QFont f = l->font();
  QColor c = look.text();
  switch (style) {
    case Style::title:
      f.setPixelSize(20);
      f.setBold(true);
      break;
    case Style::section:
      f.setPixelSize(13);
      f.setBold(true);
      l->setContentsMargins(0, 12, 0, 2);
      break;
    case Style::caption:
      f.setPixelSize(11);
      c = look.secondary();
      l->setWordWrap(true);
      break;
    case Style::secondary:
      f.setPixelSize(11);
      c = look.secondary();
      break;
    case Style::problem:
      f.setPixelSize(11);
      c = QColor(220, 50, 47);
      l->setWordWrap(true);
      break;
    case Style::warning:
      f.setPixelSize(11);
      c = QColor(230, 130, 30);
      l->setWordWrap(true);
      break;
    case Style::link:
      c = look.accent();
      break;
    case Style::granted:
      f.setPixelSize(13);
      c = QColor(52, 168, 83);
      break;
    case Style::body:
      f.setPixelSize(13);
      break;
  }
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, c);
  l->setPalette(pal);
  return l;
}

class Builder {
 public:
  Builder(const Events& events, const Look& look) : events_(events), look_(look) {}

  QWidget* build(const FormNode& n) {
    QWidget* w = make(n);
    if (!n.help.empty()) w->setToolTip(qstr(n.help));
    if (!n.id.empty()) w->setObjectName(qstr(n.id));
    if (!n.enabled) w->setEnabled(false);
    if (n.hidden) {
      QSizePolicy sp = w->sizePolicy();
      sp.setRetainSizeWhenHidden(true);
      w->setSizePolicy(sp);
      w->setVisible(false);
    }
    return w;
  }

 private:
  std::function<void()> click(const std::string& id) {
    if (id.empty()) return nullptr;
    Events events = events_;
    return [events, id] {
      // After the click's own handling: the answer may rebuild the control that was clicked.
      QTimer::singleShot(0, [events, id] { events({FormEvent::Kind::click, id}); });
    };
  }

  void addChildren(QBoxLayout* layout, const FormNode& n) {
    const bool inRow = n.kind == Kind::row;
    for (const FormNode& c : n.children) {
      if (c.kind == Kind::stretch && inRow && !n.children.empty() &&
          n.children.front().kind == Kind::column)
        // The row's text block takes the free width, so that its lines wrap in full.
        layout->addSpacing(12);
      else if (c.kind == Kind::stretch)
        layout->addStretch(1);
      else if (inRow && c.kind == Kind::column)
        layout->addWidget(build(c), 1);
      else if (c.kind == Kind::gap)
        layout->addSpacing(static_cast<int>(c.value));
      else
        layout->addWidget(build(c));
    }
  }

  QWidget* make(const FormNode& n) {
    switch (n.kind) {
      case Kind::column: {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(2);
        addChildren(l, n);
        return w;
      }
      case Kind::row: {
        QWidget* w = n.on && !n.id.empty() ? new DropRow(n.id,
                                                         n.value < 0   ? -1
                                                         : n.value > 0 ? 1
                                                                       : 0,
                                                         events_)
                                           : new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 4, 0, 4);
        l->setSpacing(6);
        l->setAlignment(Qt::AlignVCenter);
        addChildren(l, n);
        return w;
      }
      case Kind::text: {
        QString g = glyph(n.symbol);
        QLabel* l = label(g.isEmpty() ? n.text : (g + QStringLiteral(" ")).toStdString() + n.text,
                          n.style, look_);
        // Broken into lines here rather than by the label: a label that wraps itself inside nested
        // rows is given the height of one line.
        if (n.value > 0 && !l->wordWrap()) l->setText(brokenLines(l->text(), l->font(), n.value));
        return l;
      }
      case Kind::button: {
        if (n.text.empty()) {
          auto* b = n.detail.empty() ? new QToolButton : new DragHandle(n.id, n.detail, events_);
          b->setText(glyph(n.symbol));
          b->setAutoRaise(true);
          b->setCursor(Qt::PointingHandCursor);
          if (!n.help.empty()) b->setAccessibleName(qstr(n.help));
          QObject::connect(b, &QToolButton::clicked, b, click(n.id));
          return b;
        }
        auto* b = new QPushButton;
        QString g = glyph(n.symbol);
        b->setText(g.isEmpty() ? qstr(n.text) : g + QStringLiteral("  ") + qstr(n.text));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:6px;color:%1;"
                                        "border:none;border-radius:8px;}"
                                        "QPushButton:hover{background:%2;color:%3;}")
                             .arg(rgba(n.style == Style::link      ? look_.accent()
                                       : n.style == Style::problem ? QColor(220, 50, 47)
                                                                   : look_.secondary()),
                                  rgba(look_.field()), rgba(look_.text())));
        QObject::connect(b, &QPushButton::clicked, b, click(n.id));
        return b;
      }
      case Kind::chip: {
        auto* f = new ClickFrame(click(n.id));
        if (n.id.empty()) f->setCursor(Qt::ArrowCursor);
        f->setObjectName(QStringLiteral("chip"));
        f->setStyleSheet(QStringLiteral(".QFrame{background:%1;border:%2px solid %3;"
                                        "border-radius:7px;}")
                             .arg(rgba(look_.field()))
                             .arg(n.on ? 2 : 1)
                             .arg(rgba(n.on ? look_.accent() : look_.separator())));
        f->setMinimumHeight(30);
        if (n.value > 0) f->setMinimumWidth(static_cast<int>(n.value) + 10);
        auto* l = new QHBoxLayout(f);
        l->setContentsMargins(5, 2, 5, 2);
        l->setSpacing(3);
        l->setAlignment(Qt::AlignCenter);
        addChildren(l, n);
        return f;
      }
      case Kind::keycap: {
        auto* l = new QLabel;
        l->setTextFormat(Qt::PlainText);
        l->setText(qstr(n.text));
        l->setObjectName(QStringLiteral("keycap"));
        l->setStyleSheet(
            QStringLiteral("QLabel#keycap{background:%1;color:%2;border:1px solid %3;"
                           "border-bottom-width:2px;border-radius:4px;"
                           "padding:0px 5px;font-size:11px;}")
                .arg(rgba(look_.keycap()), rgba(look_.text()), rgba(look_.separator())));
        return l;
      }
      case Kind::stretch:
      case Kind::gap: {
        auto* w = new QWidget;
        w->setFixedHeight(n.kind == Kind::gap ? static_cast<int>(n.value) : 0);
        return w;
      }
      case Kind::pageRow: {
        auto* f = new ClickFrame(click(n.id));
        f->setObjectName(QStringLiteral("pageRow"));
        f->setFixedHeight(32);
        f->setStyleSheet(QStringLiteral(".QFrame{background:%1;border-radius:8px;}")
                             .arg(n.on ? rgba(look_.accent()) : QStringLiteral("transparent")));
        f->setAccessibleName(qstr(n.text));
        if (n.on) f->setAccessibleDescription(QStringLiteral("selected"));
        auto* l = new QHBoxLayout(f);
        l->setContentsMargins(6, 0, 6, 0);
        l->setSpacing(9);
        l->addWidget(new PaneIcon(n.symbol, 22));
        QLabel* t = label(n.text, Style::body, look_);
        if (n.on) {
          QPalette pal = t->palette();
          pal.setColor(QPalette::WindowText, Qt::white);
          t->setPalette(pal);
        }
        l->addWidget(t);
        l->addStretch(1);
        return f;
      }
      case Kind::hit: {
        auto* f = new ClickFrame(click(n.id));
        f->setAccessibleName(qstr(n.text));
        auto* l = new QHBoxLayout(f);
        l->setContentsMargins(8, 5, 8, 5);
        l->setSpacing(8);
        l->addWidget(new PaneIcon(n.symbol, 20));
        auto* lines = new QVBoxLayout;
        lines->setSpacing(1);
        QLabel* term = label(n.text, Style::body, look_);
        term->setWordWrap(true);
        lines->addWidget(term);
        lines->addWidget(label(n.detail, Style::secondary, look_));
        l->addLayout(lines, 1);
        return f;
      }
      case Kind::slider: {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(label(n.text, Style::body, look_));
        auto* s = new QSlider(Qt::Horizontal);
        s->setRange(0, 1000);
        const double span = n.upper - n.lower;
        const double at = span > 0 ? (n.value - n.lower) / span : 0;
        s->setValue(static_cast<int>(std::lround(std::clamp(at, 0.0, 1.0) * 1000)));
        Events events = events_;
        const std::string id = n.id;
        const double lower = n.lower;
        QObject::connect(s, &QSlider::valueChanged, s, [events, id, lower, span](int v) {
          FormEvent e{FormEvent::Kind::value, id};
          e.value = lower + span * v / 1000.0;
          events(e);
        });
        l->addWidget(s, 1);
        QLabel* value = label(n.detail, Style::secondary, look_);
        value->setWordWrap(false);
        value->setFixedWidth(68);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont f = value->font();
        f.setStyleHint(QFont::Monospace);
        f.setFamily(QStringLiteral("monospace"));
        value->setFont(f);
        l->addWidget(value);
        return w;
      }
      case Kind::icon: {
        auto* w = n.symbol.empty() ? new PaneIcon(n.text, static_cast<int>(n.value), true)
                                   : new PaneIcon(n.symbol, static_cast<int>(n.value));
        return w;
      }
      case Kind::toggle: {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 3, 0, 3);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(1);
        QLabel* title = label(n.text, Style::body, look_);
        title->setWordWrap(true);
        lines->addWidget(title);
        if (!n.detail.empty()) lines->addWidget(label(n.detail, Style::caption, look_));
        l->addLayout(lines, 1);
        auto* box = new QCheckBox;
        box->setChecked(n.on);
        box->setAccessibleName(qstr(n.text));
        box->setCursor(Qt::PointingHandCursor);
        Events events = events_;
        const std::string id = n.id;
        QObject::connect(box, &QCheckBox::toggled, box, [events, id](bool on) {
          QTimer::singleShot(0, [events, id, on] {
            FormEvent e{FormEvent::Kind::value, id};
            e.value = on ? 1 : 0;
            events(e);
          });
        });
        l->addWidget(box);
        return w;
      }
      case Kind::picker: {
        auto* w = new QWidget;
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 2, 0, 2);
        l->addWidget(label(n.text, Style::body, look_));
        l->addStretch(1);
        auto* box = new QComboBox;
        box->setAccessibleName(qstr(n.text));
        box->setStyleSheet(
            QStringLiteral("QComboBox{background:%1;color:%2;border:1px solid %3;"
                           "border-radius:5px;padding:2px 8px;}"
                           "QComboBox QAbstractItemView{background:%4;color:%2;}")
                .arg(rgba(look_.field()), rgba(look_.text()), rgba(look_.separator()),
                     look_.dark ? QStringLiteral("rgb(44,44,48)") : QStringLiteral("white")));
        int chosen = -1;
        for (const FormNode& c : n.children) {
          if (c.kind == Kind::gap) {
            box->insertSeparator(box->count());
            continue;
          }
          if (c.id == n.detail) chosen = box->count();
          box->addItem(qstr(c.text), qstr(c.id));
        }
        box->setCurrentIndex(chosen);
        Events events = events_;
        const std::string id = n.id;
        QObject::connect(box, &QComboBox::activated, box, [events, id, box](int index) {
          const std::string value = box->itemData(index).toString().toStdString();
          QTimer::singleShot(0, [events, id, value] {
            FormEvent e{FormEvent::Kind::value, id};
            e.text = value;
            events(e);
          });
        });
        l->addWidget(box);
        return w;
      }
      case Kind::menu: {
        auto* b = new QToolButton;
        QString g = glyph(n.symbol);
        b->setText(g.isEmpty() ? qstr(n.text) : g + QStringLiteral(" ") + qstr(n.text));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setAutoRaise(true);
        auto* menu = new QMenu(b);
        for (const FormNode& c : n.children) {
          if (c.kind == Kind::gap) {
            menu->addSeparator();
            continue;
          }
          QAction* a = menu->addAction(qstr(c.text));
          a->setEnabled(c.enabled);
          QObject::connect(a, &QAction::triggered, b, click(c.id));
        }
        b->setMenu(menu);
        return b;
      }
      case Kind::field: {
        auto* f = new QLineEdit;
        f->setText(qstr(n.text));
        f->setPlaceholderText(qstr(n.detail));
        f->setAccessibleName(qstr(n.detail));
        f->setFrame(false);
        f->setStyleSheet(
            QStringLiteral("QLineEdit{background:transparent;color:%1;font-size:13px;}")
                .arg(rgba(look_.text())));
        if (n.on) QTimer::singleShot(0, f, [f] { f->setFocus(Qt::OtherFocusReason); });
        Events events = events_;
        const std::string id = n.id;
        auto commit = [events, id, f] {
          const std::string text = f->text().toStdString();
          QTimer::singleShot(0, [events, id, text] {
            FormEvent e{FormEvent::Kind::value, id};
            e.text = text;
            events(e);
          });
        };
        QObject::connect(f, &QLineEdit::editingFinished, f, commit);
        return f;
      }
    }
    return new QWidget;
  }

  const Events& events_;
  const Look& look_;
};

bool isTextInput(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
        qobject_cast<QPlainTextEdit*>(w))
      return true;
  return false;
}

class QtFormWindow;

// The top-level widget: reports its closing.
class FormWidget final : public QWidget {
 public:
  explicit FormWidget(std::function<void()> closing) : closing_(std::move(closing)) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (closing_) closing_();
    e->accept();
  }

 private:
  std::function<void()> closing_;
};

class QtFormWindow final : public FormWindow, public QObject {
 public:
  QtFormWindow(const FormWindowSpec& spec, Events events) : events_(std::move(events)) {
    look_.dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    top_ = new FormWidget([this] { events_({FormEvent::Kind::closing}); });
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
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(10, 0, 10, 10);
    searchRow->addWidget(search_);
    side->addLayout(searchRow);
    listArea_ = scroller();
    side->addWidget(listArea_, 1);
    footerBox_ = new QVBoxLayout;
    footerBox_->setContentsMargins(10, 0, 10, 10);
    side->addLayout(footerBox_);
    root->addWidget(sidebar_);

    pageSide_ = new QWidget;
    pageSide_->setAutoFillBackground(true);
    auto* right = new QVBoxLayout(pageSide_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 6, 10, 0);
    bar->addStretch(1);
    if (!spec.toolbarButton.empty()) {
      auto* guide = new QToolButton;
      guide->setObjectName(QStringLiteral("toolbar"));
      guide->setText(qstr(spec.toolbarButton));
      guide->setToolTip(qstr(spec.toolbarButtonHelp));
      guide->setAccessibleName(QStringLiteral("Open the guide for this page"));
      guide->setAutoRaise(true);
      QObject::connect(guide, &QToolButton::clicked, guide, [this] {
        QTimer::singleShot(0, this, [this] { events_({FormEvent::Kind::click, "toolbar"}); });
      });
      bar->addWidget(guide);
    }
    right->addLayout(bar);
    pageArea_ = scroller();
    right->addWidget(pageArea_, 1);
    root->addWidget(pageSide_, 1);

    QObject::connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
      if (settingQuery_) return;
      FormEvent e{FormEvent::Kind::query};
      e.text = t.toStdString();
      events_(e);
    });
    QObject::connect(search_, &QLineEdit::returnPressed, this,
                     [this] { events_({FormEvent::Kind::submit}); });
    qApp->installEventFilter(this);
    applyLook();
  }

  ~QtFormWindow() override {
    qApp->removeEventFilter(this);
    delete top_;
  }

  void setTitle(const std::string& title) override { top_->setWindowTitle(qstr(title)); }

  void setSidebar(const FormNode& list, const FormNode& footer) override {
    list_ = list;
    footer_ = footer;
    Builder b(events_, look_);
    QWidget* content = b.build(list);
    if (content->layout()) content->layout()->setContentsMargins(10, 0, 10, 10);
    replace(listArea_, content, false);
    while (QLayoutItem* item = footerBox_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    footerBox_->addWidget(b.build(footer));
  }

  void setPage(const FormNode& page) override {
    if (gDragging) {
      // Only the insertion lines move now; the page is rebuilt once the drag ends.
      page_ = page;
      moveLines(page);
      if (!rebuildAfterDrag_) {
        rebuildAfterDrag_ = true;
        QTimer::singleShot(0, this, [this] { rebuildWhenDropped(); });
      }
      return;
    }
    const bool same = !page_.children.empty() && !page.children.empty() &&
                      page_.children.front() == page.children.front();
    page_ = page;
    Builder b(events_, look_);
    QWidget* content = b.build(page);
    if (content->layout()) content->layout()->setContentsMargins(20, 4, 20, 20);
    replace(pageArea_, content, same);
  }

  void setQuery(const std::string& text) override {
    settingQuery_ = true;
    search_->setText(qstr(text));
    settingQuery_ = false;
  }

  void focusSearch(bool focused) override {
    if (focused) {
      ++focusAsked_;
      search_->setFocus(Qt::ShortcutFocusReason);
    } else if (search_->hasFocus()) {
      search_->clearFocus();
    }
  }

  void clearFocus() override { clearFocusSparing(nullptr); }

  void show() override {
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

  void close() override { top_->hide(); }
  bool visible() const override { return top_->isVisible(); }

  void setDark(bool dark) override {
    look_.dark = dark;
    applyLook();
    setSidebar(list_, footer_);
    setPage(page_);
  }

  QWidget* widget() const { return top_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != top_) return false;
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      // Only the event as the focused widget gets it, not again as it travels to its parents.
      if (w != (QApplication::focusWidget() ? QApplication::focusWidget() : top_)) return false;
      const Qt::KeyboardModifiers m = k->modifiers();
      if (k->key() == Qt::Key_Escape && w == search_ && (m & ~Qt::KeypadModifier) == 0) {
        events_({FormEvent::Kind::cancel});
        return true;
      }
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
      e.textFocused = isTextInput(QApplication::focusWidget());
      return events_(e);
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
      // A click outside the sidebar and outside any text field ends the editing of a field and
      // leaves the keyboard with nothing. A button pressed keeps it until let go: one that loses
      // it lets go of the press, and the release that ends the click would do nothing.
      if (sidebar_->isAncestorOf(w) || w == sidebar_ || isTextInput(w)) return false;
      const bool button = qobject_cast<QAbstractButton*>(w) != nullptr;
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
    QPointer<QWidget> top = top_, keep = spared;
    // The search field asked for meanwhile (Ctrl+F handled before this ran, as when the program
    // was busy while the window came up) keeps the keyboard.
    QTimer::singleShot(0, this, [this, top, keep, asked = focusAsked_] {
      if (asked != focusAsked_ || !top) return;
      if (QWidget* focus = top->focusWidget(); focus && focus != keep.data()) focus->clearFocus();
    });
  }

  QScrollArea* scroller() {
    auto* s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->viewport()->setAutoFillBackground(false);
    return s;
  }

  void moveLines(const FormNode& n) {
    if (n.kind == Kind::row && n.on && !n.id.empty())
      if (auto* row = pageArea_->findChild<QWidget*>(qstr(n.id)))
        if (auto* drop = dynamic_cast<DropRow*>(row))
          drop->setEdge(n.value < 0 ? -1 : n.value > 0 ? 1 : 0);
    for (const FormNode& c : n.children) moveLines(c);
  }

  void rebuildWhenDropped() {
    if (gDragging) {
      QTimer::singleShot(50, this, [this] { rebuildWhenDropped(); });
      return;
    }
    rebuildAfterDrag_ = false;
    FormNode page = page_;
    setPage(page);
  }

  void replace(QScrollArea* area, QWidget* content, bool keepScroll) {
    const int at = area->verticalScrollBar()->value();
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    l->addStretch(1);
    if (QWidget* old = area->takeWidget()) old->deleteLater();
    area->setWidget(holder);
    if (keepScroll) {
      holder->adjustSize();
      area->verticalScrollBar()->setValue(at);
    }
  }

  void applyLook() {
    QPalette pal = top_->palette();
    pal.setColor(QPalette::Window, look_.page());
    pal.setColor(QPalette::WindowText, look_.text());
    pal.setColor(QPalette::Base, look_.dark ? QColor(58, 58, 62) : QColor(255, 255, 255));
    pal.setColor(QPalette::Text, look_.text());
    pal.setColor(QPalette::ButtonText, look_.text());
    pal.setColor(QPalette::PlaceholderText, look_.secondary());
    top_->setPalette(pal);
    pageSide_->setPalette(pal);
    QPalette sp = pal;
    sp.setColor(QPalette::Window, look_.sidebar());
    sidebar_->setPalette(sp);
    search_->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;border-radius:15px;padding:0 10px;"
                       "background:%1;color:%2;font-size:13px;}")
            .arg(rgba(look_.dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 20)),
                 rgba(look_.text())));
  }

  Events events_;
  Look look_;
  FormWidget* top_ = nullptr;
  QWidget* sidebar_ = nullptr;
  QWidget* pageSide_ = nullptr;
  QLineEdit* search_ = nullptr;
  QScrollArea* listArea_ = nullptr;
  QScrollArea* pageArea_ = nullptr;
  QVBoxLayout* footerBox_ = nullptr;
  FormNode list_, footer_, page_;
  bool settingQuery_ = false;
  uint64_t focusAsked_ = 0;  // times the search field was asked for
  bool rebuildAfterDrag_ = false;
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
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace vemble::plat::qt
