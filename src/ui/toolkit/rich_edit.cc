#include "ui/toolkit/rich_edit.h"

#include <algorithm>

#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "ui/toolkit/box.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/window.h"

namespace ui {
namespace {

// Focus changes of the native field, which takes clicks directly.
class FocusWatch : public QObject {
 public:
  explicit FocusWatch(std::function<void(bool)> changed) : changed_(std::move(changed)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) changed_(true);
    if (event->type() == QEvent::FocusOut) {
      // Another window taking the activation keeps this field's focus within its window.
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
        changed_(false);
      }
    }
    return false;
  }

 private:
  std::function<void(bool)> changed_;
};

}  // namespace

struct RichEdit::Native {
  std::unique_ptr<FocusWatch> watch;
  std::unique_ptr<QLineEdit> edit;
  bool setting = false;  // text set by code: no text-change event
};

RichEdit::RichEdit() : Label("RichEdit"), native_(std::make_unique<Native>()) {}

RichEdit::~RichEdit() {
  if (window_) window_->UnregisterEdit(this);
  // The focus watch goes first, so the field's destruction reports nothing.
  native_->watch.reset();
  native_->edit.reset();
}

void RichEdit::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "number") {
    number_ = ParseBool(value);
  } else if (name == "multiline") {
    multi_line_ = ParseBool(value);
  } else if (name == "wantreturnmsg") {
    want_return_ = ParseBool(value);
  } else if (name == "rich") {
    // Plain text only: rich text is never needed by the launcher's fields.
  } else if (name == "maxchar") {
    limit_ = std::max(0, ParseInt(value));
  } else {
    Label::SetAttribute(name, value);
  }
  if (name == "text" && native_->edit) SetEditText(text_);
}

void RichEdit::SetWindow(WindowImplBase* window, Box* parent) {
  if (window_ != window) {
    if (window_) window_->UnregisterEdit(this);
    native_->watch.reset();
    native_->edit.reset();
    if (window && window->host()) {
      auto edit = std::make_unique<QLineEdit>(window->host());
      edit->setFrame(false);
      edit->setAttribute(Qt::WA_MacShowFocusRect, false);
      edit->hide();
      QObject::connect(edit.get(), &QLineEdit::textEdited,
                       [this](const QString& text) { TypedText(text.toStdString()); });
      QObject::connect(edit.get(), &QLineEdit::returnPressed, [this] { PressedReturn(); });
      native_->watch = std::make_unique<FocusWatch>([this](bool in) {
        if (!window_) return;
        if (in && !IsFocused()) window_->SetFocusControl(this);
        if (!in && IsFocused()) window_->SetFocusControl(nullptr);
      });
      edit->installEventFilter(native_->watch.get());
      native_->edit = std::move(edit);
      window->RegisterEdit(this);
    }
  }
  Label::SetWindow(window, parent);
}

void RichEdit::SetPos(const Rect& rect) {
  Label::SetPos(rect);
  SyncNative();
}

void RichEdit::SyncNative() {
  QLineEdit* edit = native_->edit.get();
  if (!edit) return;
  edit->setGeometry(pos_.x + text_padding_.left, pos_.y + text_padding_.top,
                    std::max(0, pos_.width - text_padding_.left - text_padding_.right),
                    std::max(0, pos_.height - text_padding_.top - text_padding_.bottom));
  edit->setFont(ResolveFont(font_));
  QColor colour = ResolveColour(TextColourName()).value_or(QColor(Qt::black));
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; color: %1; border: none; }")
          .arg(colour.name(QColor::HexArgb)));
  edit->setEnabled(enabled_);
  if (number_ && !edit->validator()) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
  }
  if (limit_ > 0) edit->setMaxLength(limit_);
  if (QString::fromStdString(text_) != edit->text()) {
    native_->setting = true;
    edit->setText(QString::fromStdString(text_));
    native_->setting = false;
  }
  // The native field cannot be cut by the boxes around it the way painting is: a field that a
  // scrolling list has moved partly or wholly out of its view hides, and its text is painted
  // (and cut) with the rest of the list instead.
  Rect view = pos_;
  for (const Box* box = parent_; box; box = box->parent()) {
    const Rect& p = box->pos();
    const int left = std::max(view.x, p.x), top = std::max(view.y, p.y);
    const int right = std::min(view.right(), p.right()),
              bottom = std::min(view.bottom(), p.bottom());
    view = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
  }
  out_of_view_ = view != pos_;
  edit->setVisible(IsShown() && pos_.width > 0 && pos_.height > 0 && !out_of_view_);
}

void RichEdit::SetEditText(std::string text) {
  text_ = std::move(text);
  text_id_.clear();
  if (native_->edit) {
    native_->setting = true;
    native_->edit->setText(QString::fromStdString(text_));
    native_->setting = false;
  }
  Invalidate();
}

void RichEdit::TypedText(std::string text) {
  if (native_->setting) return;
  text_ = std::move(text);
  FireEvent(EventType::kTextChange);
}

void RichEdit::PressedReturn() {
  if (want_return_) FireEvent(EventType::kReturn);
}

bool RichEdit::NativeShown() const {
  return native_->edit && !native_->edit->isHidden();
}

void RichEdit::TakeFocus() {
  if (native_->edit) native_->edit->setFocus(Qt::OtherFocusReason);
}

void RichEdit::OnFocusLost() {
  if (native_->edit && native_->edit->hasFocus()) native_->edit->clearFocus();
}

void RichEdit::PaintText(PaintContext& context) {
  // The native field shows the text; painted only when there is none (an image render) or it is
  // hidden because it was scrolled out of view.
  if (!native_->edit || out_of_view_) Label::PaintText(context);
}

}  // namespace ui
