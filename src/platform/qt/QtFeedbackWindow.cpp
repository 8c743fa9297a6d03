/*
 * Shows a small form for a message and an optional address, and passes what the user does to
 * callbacks. The form decides nothing itself: edits, keys and button clicks go out through the
 * events, and setLook() brings back the texts, the status and what is enabled. An event filter
 * sees the keys before the fields do, so the callback can take one away from them. Closing hides
 * the form and reports it, and the same form can be shown again.
 */
#include "platform/qt/QtFeedbackWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace vemble::plat::qt {

namespace {

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

QLabel* plainLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}

class Form final : public QWidget {
 public:
  explicit Form(FeedbackWindow::Events events) : events_(std::move(events)) {
    setWindowTitle("Send Feedback");
    setFixedSize(500, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 6, 20, 20);
    column->setSpacing(14);

    message_ = new QPlainTextEdit(this);
    message_->setPlaceholderText("Bugs, ideas, anything.");
    message_->setAccessibleName("Feedback");
    message_->setAccessibleDescription("Bugs, ideas, anything.");
    column->addWidget(message_, 1);

    auto* addressRow = new QHBoxLayout;
    email_ = new QLineEdit(this);
    email_->setPlaceholderText("Your email (optional, so I can reply)");
    email_->setAccessibleName("Your email, optional");
    addressRow->addWidget(email_);
    column->addLayout(addressRow);

    auto* footerRow = new QHBoxLayout;
    footer_ = plainLabel(this);
    hint_ = plainLabel(this);
    footerRow->addWidget(footer_);
    footerRow->addStretch();
    footerRow->addWidget(hint_);
    column->addLayout(footerRow);

    failure_ = plainLabel(this);
    failure_->setWordWrap(true);
    failure_->setStyleSheet("color: red");
    column->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    status_ = plainLabel(this);
    emailInstead_ = new QPushButton("Email Instead", this);
    emailInstead_->setToolTip("Opens your mail app with this message filled in");
    cancel_ = new QPushButton("Cancel", this);
    send_ = new QPushButton("Send", this);
    send_->setToolTip("Send (Ctrl+Return)");
    send_->setDefault(false);
    send_->setAutoDefault(false);
    for (QPushButton* b : {cancel_, send_}) b->setMinimumWidth(64);
    buttons->addWidget(status_);
    buttons->addWidget(emailInstead_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(send_);
    column->addLayout(buttons);

    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
      // `updating_` keeps setLook() from being reported as typing, since textChanged is also sent
      // when the program sets the text.
      if (!updating_ && events_.messageEdited)
        events_.messageEdited(message_->toPlainText().toStdString());
    });
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (!updating_ && events_.emailEdited) events_.emailEdited(text.toStdString());
    });
    connect(email_, &QLineEdit::returnPressed, this, [this] {
      // Reached only when the key callback left Return to the field: a key it takes in
      // eventFilter() never gets this far.
      if (events_.send) events_.send();
    });
    connect(send_, &QPushButton::clicked, this, [this] {
      if (events_.send) events_.send();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
      if (events_.cancel) events_.cancel();
    });
    connect(emailInstead_, &QPushButton::clicked, this, [this] {
      if (events_.emailInstead) events_.emailInstead();
    });
    auto* closeKey = new QShortcut(QKeySequence::Close, this);
    // Goes through closeEvent(), so the shortcut hides and reports as the window's own close
    // button does.
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    message_->installEventFilter(this);
    email_->installEventFilter(this);
    // The form watches itself too, for keys that a focused button leaves unhandled and that travel
    // up to it.
    installEventFilter(this);
  }

  void setLook(const FeedbackFormLook& look) {
    updating_ = true;
    // Written only when it differs, because setting the text moves the cursor and clears the undo
    // history. A look that echoes what was just typed thus leaves the typing undisturbed.
    if (message_->toPlainText() != q(look.message)) message_->setPlainText(q(look.message));
    if (email_->text() != q(look.email)) email_->setText(q(look.email));
    updating_ = false;
    message_->setEnabled(look.fieldsEnabled);
    email_->setEnabled(look.fieldsEnabled);
    footer_->setText(q(look.footer));
    hint_->setText(q(look.hint));
    hint_->setStyleSheet(look.hintRed ? "color: red" : "");
    failure_->setVisible(look.failure.has_value());
    failure_->setText(q(look.failure.value_or("")));
    using S = FeedbackFormLook::Status;
    status_->setVisible(look.status == S::sending || look.status == S::sent);
    // For the other statuses this text is set as well, but the label is hidden by the line above.
    status_->setText(look.status == S::sending ? "Sending\u2026" : "Sent. Thanks.");
    emailInstead_->setVisible(look.status == S::emailInstead);
    send_->setEnabled(look.canSend);
  }

  bool focusMessage() {
    message_->setFocus(Qt::OtherFocusReason);
    return true;
  }

 protected:
  // Translates Return, Enter and Escape into a FeedbackKey and offers it to the callback; other
  // keys go on to the widget untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::InputMethod) {
      // A text not yet committed by the input method means composing, when Return or Escape may
      // belong to the input method. The state is kept for the key presses that follow.
      composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    } else if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      FeedbackKey key;
      switch (k->key()) {
        case Qt::Key_Return:
          key.key = FeedbackKey::Key::returnKey;
          break;
        case Qt::Key_Enter:
          key.key = FeedbackKey::Key::enter;
          break;
        case Qt::Key_Escape:
          key.key = FeedbackKey::Key::escape;
          break;
        default:
          return QWidget::eventFilter(watched, event);
      }
      Qt::KeyboardModifiers m = k->modifiers() & ~Qt::KeypadModifier;
      // Control fills `command`, and the Meta key fills `control`.
      key.command = m & Qt::ControlModifier;
      key.shift = m & Qt::ShiftModifier;
      key.option = m & Qt::AltModifier;
      key.control = m & Qt::MetaModifier;
      key.composing = composing_;
      // True ends the key here; false lets the field or button handle it as usual.
      if (events_.key && events_.key(key)) return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  void closeEvent(QCloseEvent* event) override {
    // Qt's own closing is refused and the form is hidden by hand. A close that comes while it is
    // already hidden returns early, so `closed` is not reported twice for one showing.
    event->ignore();
    if (!isVisible()) return;
    hide();
    if (events_.closed) events_.closed();
  }

 private:
  FeedbackWindow::Events events_;
  QPlainTextEdit* message_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLabel *footer_ = nullptr, *hint_ = nullptr, *failure_ = nullptr, *status_ = nullptr;
  QPushButton *emailInstead_ = nullptr, *cancel_ = nullptr, *send_ = nullptr;
  bool updating_ = false, composing_ = false;
};

class QtFeedbackWindow final : public FeedbackWindow {
 public:
  explicit QtFeedbackWindow(Events events) : form_(new Form(std::move(events))) {}
  // The form has no parent, so it is deleted here. The guarded pointer is null if the form went
  // earlier, and deleting null does nothing.
  ~QtFeedbackWindow() override { delete form_.data(); }
  void setLook(const FeedbackFormLook& look) override {
    if (form_) form_->setLook(look);
  }
  bool visible() const override { return form_ && form_->isVisible(); }
  void show(bool centre) override {
    if (!form_) return;
    if (centre) {
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // On a free area of 1920 by 1080 at the origin the centre is (959, 539), which puts the
        // 500 by 420 form at (709, 329).
        form_->move(area.center() - QPoint(form_->width() / 2, form_->height() / 2));
      }
    }
    form_->show();
    form_->raise();
    form_->activateWindow();
  }
  void close() override {
    // Ends in closeEvent(), so a close asked for by the program is reported through `closed` too.
    if (form_) form_->close();
  }
  bool focusMessage() override { return form_ && form_->focusMessage(); }

 private:
  QPointer<Form> form_;
};

}  // namespace

std::unique_ptr<FeedbackWindow> QtFeedbackWindows::make(FeedbackWindow::Events events) {
  return std::make_unique<QtFeedbackWindow>(std::move(events));
}

}  // namespace vemble::plat::qt
