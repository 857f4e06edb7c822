/*
 * Behaviour of the leaf controls: Button turns presses and releases into buttondown and click
 * events, Option and CheckBox add a selected state behind the click, and Progress paints a filled
 * share of its area. Selecting an Option clears the other selected members of its group through
 * the window, so their unselect events fire before its own select. After firing click, Option and
 * CheckBox check a token from the window and return at once when it has expired, touching no
 * member.
 */
#include "ui/toolkit/controls.h"

#include <algorithm>

#include "ui/toolkit/box.h"
#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/window.h"

namespace ui {

void Button::OnMouseDown() {
  FireEvent(EventType::kButtonDown);
}

void Button::OnClick() {
  FireEvent(EventType::kClick);
}

void Option::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "group") {
    group_ = value;
  } else if (name == "selected") {
    // Sets only the flag: unlike Selected(), it fires no event and clears no other group member.
    selected_ = ParseBool(value);
  } else if (name == "selectednormalimage" || name == "selectedimage") {
    selected_image_ = value;
  } else if (name == "selectedhotimage") {
    selected_hot_image_ = value;
  } else if (name == "selectedpushedimage") {
    selected_pushed_image_ = value;
  } else if (name == "selectedtextcolor") {
    selected_text_colour_ = value;
  } else {
    // Every other name goes on to Button's handling.
    Button::SetAttribute(name, value);
  }
}

void Option::OnClick() {
  // The click event first (a handler may veto by returning false), then the selection.
  auto alive = window_ ? window_->LiveToken(this) : std::weak_ptr<void>();
  bool go_on = FireEvent(EventType::kClick);
  if (window_ && alive.expired()) return;
  // A click never unselects an option; only another member of the group or a call to
  // Selected(false) does.
  if (go_on && !selected_) Selected(true);
}

void Option::Selected(bool selected, bool notify) {
  // An unchanged state returns before any repaint or event, which also keeps the group clearing
  // below from recursing back into this option.
  if (selected_ == selected) return;
  selected_ = selected;
  if (selected_ && !group_.empty() && window_) {
    // Members come from this window only; `notify` is passed on, so a silent selection also clears
    // the others silently.
    for (Option* other : window_->GroupMembers(group_)) {
      if (other != this && other->IsSelected()) other->Selected(false, notify);
    }
  }
  Invalidate();
  if (notify) FireEvent(selected_ ? EventType::kSelect : EventType::kUnselect);
}

void Option::PaintBackground(PaintContext& context) {
  // The selected colour replaces the normal fill only when it resolves; an unknown name falls back
  // to Button's painting. The background image goes over the fill.
  if (selected_ && !selected_colour_.empty()) {
    if (auto c = ResolveColour(selected_colour_)) {
      context.painter().fillRect(QRect(pos_.x, pos_.y, pos_.width, pos_.height), *c);
      if (!bk_image_shown_.empty()) DrawImageValue(context, bk_image_shown_, pos_);
      return;
    }
  }
  Button::PaintBackground(context);
}

void Option::PaintStateImage(PaintContext& context) {
  if (!selected_ || selected_image_.empty()) {
    Button::PaintStateImage(context);
    return;
  }
  // Starts from the selected image and takes the hot or pushed variant only when set; disabled
  // uses the ordinary disabled state image. Example: selected, hot, no selectedhotimage gives
  // selected_image_.
  ControlState state = CurrentState();
  const std::string* image = &selected_image_;
  if (state == ControlState::kHot && !selected_hot_image_.empty()) image = &selected_hot_image_;
  if (state == ControlState::kPushed && !selected_pushed_image_.empty()) {
    image = &selected_pushed_image_;
  }
  if (state == ControlState::kDisabled && !state_images_[3].empty()) image = &state_images_[3];
  DrawImageValue(context, *image, pos_);
}

void CheckBox::OnClick() {
  auto alive = window_ ? window_->LiveToken(this) : std::weak_ptr<void>();
  bool go_on = FireEvent(EventType::kClick);
  if (window_ && alive.expired()) return;
  // A vetoing handler (false) leaves the state as it was.
  if (go_on) Selected(!selected_);
}

void Progress::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "value") {
    value_ = ParseInt(value);
  } else if (name == "min") {
    min_ = ParseInt(value);
  } else if (name == "max") {
    max_ = ParseInt(value, 100);
  } else if (name == "hor") {
    horizontal_ = ParseBool(value);
  } else if (name == "progresscolor") {
    progress_colour_ = value;
  } else if (name == "foreimage" || name == "progressimage") {
    fore_image_ = value;
  } else {
    Label::SetAttribute(name, value);
  }
}

void Progress::SetValue(double value) {
  value_ = value;
  Invalidate();
}

void Progress::PaintStateImage(PaintContext& context) {
  Label::PaintStateImage(context);
  // Computed in double so max_ - min_ cannot overflow int; an empty or inverted range paints no
  // bar.
  double span = static_cast<double>(max_) - min_;
  if (span <= 0) return;
  // Example: min 0, max 200, value 50 gives 0.25; a width of 120 gives 120 * 0.25 + 0.5 = 30.5, so
  // 30 pixels.
  double fraction = std::clamp((value_ - min_) / span, 0.0, 1.0);
  Rect part = pos_;
  if (horizontal_) {
    part.width = static_cast<int>(pos_.width * fraction + 0.5);
  } else {
    part.height = static_cast<int>(pos_.height * fraction + 0.5);
    // Vertical bars grow upward from the bottom edge.
    part.y = pos_.bottom() - part.height;
  }
  if (part.width <= 0 || part.height <= 0) return;
  QPainter& painter = context.painter();
  painter.save();
  // The clip lets the foreground image, drawn over the whole control, show only in the filled
  // part; restore() removes the clip again.
  painter.setClipRect(QRect(part.x, part.y, part.width, part.height), Qt::IntersectClip);
  if (auto c = ResolveColour(progress_colour_)) {
    painter.fillRect(QRect(part.x, part.y, part.width, part.height), *c);
  }
  if (!fore_image_.empty()) DrawImageValue(context, fore_image_, pos_);
  painter.restore();
}

}  // namespace ui
