/*
 * Holds the behaviour every control shares: attributes from the skin, text, images, colours and
 * sizes, size estimation, event dispatch and painting. Setters store a value, then ask the window
 * for a layout when the size may change or only for a repaint; without a window both requests do
 * nothing. FireEvent runs the control's own handlers, then the bubbled handlers of the control and
 * each ancestor, then the window's, stopping at the first false or once the control has been
 * destroyed. Paint draws the background colour and image, the state image, the text, then the
 * children, in that order. SetWindow attaches the control and resolves the language variant of its
 * background image.
 */
#include "ui/toolkit/control.h"

#include <cmath>

#include <QFontMetrics>
#include <QFontMetricsF>

#include "ui/toolkit/box.h"
#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"

namespace ui {
namespace {

// Any horizontal value other than left or right, and any vertical value other than top or bottom,
// maps to centre; a single line never wraps.
int TextFlags(const TextAlign& align, bool single_line) {
  int flags = 0;
  flags |= align.h == HAlign::kLeft    ? Qt::AlignLeft
           : align.h == HAlign::kRight ? Qt::AlignRight
                                       : Qt::AlignHCenter;
  flags |= align.v == VAlign::kTop      ? Qt::AlignTop
           : align.v == VAlign::kBottom ? Qt::AlignBottom
                                        : Qt::AlignVCenter;
  flags |= single_line ? Qt::TextSingleLine : Qt::TextWordWrap;
  return flags;
}

// The stem and extension of an image name split at its first ".", with "_tag" between.
std::string AdaptedName(const std::string& name, const std::string& tag) {
  // Splits at the first dot: with tag "en", "btn.png" gives "btn_en.png", "a.b.png" gives
  // "a_en.b.png", and "btn" gives "btn_en".
  size_t dot = name.find('.');
  if (dot == std::string::npos) return name + "_" + tag;
  return name.substr(0, dot) + "_" + tag + name.substr(dot);
}

}  // namespace

Control::Control(std::string kind) : kind_(std::move(kind)) {}

Control::~Control() {
  if (window_) window_->ControlDestroyed(this);
}

// Unknown names are ignored; these assignments neither lay out nor repaint, so they suit building
// a control before it is shown.
void Control::SetAttribute(std::string_view name, std::string_view value) {
  std::string v(value);
  if (name == "name") {
    name_ = v;
  } else if (name == "class") {
    // The class's attributes were applied where this attribute stood; remember the names.
    class_names_ = v;
  } else if (name == "text") {
    text_ = v;
    // Plain text drops any text id so RefreshTexts keeps it; "textid" looks the text up now and
    // again on each RefreshTexts.
    text_id_.clear();
  } else if (name == "textid") {
    text_id_ = v;
    text_ = Toolkit::Get().Text(v);
  } else if (name == "tooltiptext") {
    tooltip_ = v;
  } else if (name == "tooltiptextid") {
    tooltip_id_ = v;
    tooltip_ = Toolkit::Get().Text(v);
  } else if (name == "width") {
    width_ = ParseLength(value);
  } else if (name == "height") {
    height_ = ParseLength(value);
  } else if (name == "minwidth") {
    // Negative values become 0; for the maxima 0 means no limit, since EstimateSize and
    // ContentSize apply them only when above 0.
    min_width_ = std::max(0, ParseInt(value));
  } else if (name == "minheight") {
    min_height_ = std::max(0, ParseInt(value));
  } else if (name == "maxwidth") {
    max_width_ = std::max(0, ParseInt(value));
  } else if (name == "maxheight") {
    max_height_ = std::max(0, ParseInt(value));
  } else if (name == "margin") {
    margin_ = ParseEdges(value);
  } else if (name == "textpadding") {
    text_padding_ = ParseEdges(value);
  } else if (name == "halign") {
    halign_ = ParseHAlign(value, halign_);
  } else if (name == "valign") {
    valign_ = ParseVAlign(value, valign_);
  } else if (name == "align") {
    // The current alignment, or the class default when none is set, is passed as the base the
    // value is parsed against.
    text_align_ = ParseTextAlign(value, text_align_.value_or(DefaultTextAlign()));
  } else if (name == "bkcolor") {
    bk_colour_ = v;
  } else if (name == "hotcolor") {
    hot_colour_ = v;
  } else if (name == "pushedcolor") {
    pushed_colour_ = v;
  } else if (name == "selectednormalcolor") {
    selected_colour_ = v;
  } else if (name == "bkimage") {
    SetBkImage(v);
  } else if (name == "bkimageadaptlanguage") {
    bk_image_adapt_language_ = ParseBool(value);
    // Reapplied because the flag changes the shown image; "bkimage" does the same, so either order
    // of the two attributes gives the same result.
    ApplyLanguageToImage();
  } else if (name == "normalimage") {
    // The four state images and text colours are indexed by ControlState, with the normal state at
    // 0 as the fallback.
    state_images_[0] = v;
  } else if (name == "hotimage") {
    state_images_[1] = v;
  } else if (name == "pushedimage") {
    state_images_[2] = v;
  } else if (name == "disabledimage") {
    state_images_[3] = v;
  } else if (name == "focusedimage") {
    focused_image_ = v;
  } else if (name == "normaltextcolor" || name == "textcolor") {
    state_text_colours_[0] = v;
  } else if (name == "hottextcolor") {
    state_text_colours_[1] = v;
  } else if (name == "pushedtextcolor") {
    state_text_colours_[2] = v;
  } else if (name == "disabledtextcolor") {
    state_text_colours_[3] = v;
  } else if (name == "font") {
    font_ = v;
  } else if (name == "singleline") {
    single_line_ = ParseBool(value);
  } else if (name == "visible") {
    visible_ = ParseBool(value);
  } else if (name == "enabled") {
    enabled_ = ParseBool(value);
  } else if (name == "mouse") {
    mouse_ = ParseBool(value);
  } else if (name == "cursortype") {
    // Any other value resets the cursor to the default.
    hand_cursor_ = value == "hand";
  } else if (name == "fadehot") {
    fade_hot_ = ParseBool(value);
  } else if (name == "channel") {
    // Shown only when the list names this system's channel; an empty list hides the control.
    bool listed = false;
    // Overrides an earlier "visible" attribute; a later "visible" overrides this in turn.
    for (auto word : SplitWords(value)) listed |= word == Toolkit::Get().channel_tag();
    visible_ = listed;
  }
}

void Control::ApplyAttributes(const Attributes& attributes) {
  // Applied in order, so a later attribute of the same name wins.
  for (const auto& [name, value] : attributes) SetAttribute(name, value);
}

void Control::SetClass(std::string_view classes) {
  // The class's width and height are discarded: a control fixed at 80 px wide stays 80 px even if
  // the class says 120.
  Length width = width_, height = height_;
  ApplyAttributes(ClassAttributes(Toolkit::Get().style(), classes));
  class_names_ = std::string(classes);
  width_ = width;
  height_ = height;
  Invalidate();
}

void Control::SetText(std::string text) {
  text_ = std::move(text);
  text_id_.clear();
  // Text affects the size only for an auto dimension, so only then is a layout needed.
  if (width_.kind == Length::Kind::kAuto || height_.kind == Length::Kind::kAuto) Relayout();
  Invalidate();
}

void Control::SetTextId(std::string key) {
  text_ = Toolkit::Get().Text(key);
  text_id_ = std::move(key);
  if (width_.kind == Length::Kind::kAuto || height_.kind == Length::Kind::kAuto) Relayout();
  Invalidate();
}

void Control::SetVisible(bool visible) {
  // Setting the same value again does nothing; hiding reports the control to the window before the
  // layout.
  if (visible_ == visible) return;
  visible_ = visible;
  if (!visible && window_) window_->ControlHidden(this);
  Relayout();
}

bool Control::IsShown() const {
  // A control counts as shown only when it and every ancestor are visible.
  for (const Control* c = this; c; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

void Control::SetEnabled(bool enabled) {
  // Enabling changes only the look, not the size, so a repaint is enough.
  enabled_ = enabled;
  Invalidate();
}

void Control::SetBkColor(std::string colour) {
  bk_colour_ = std::move(colour);
  Invalidate();
}

void Control::SetBkImage(std::string image) {
  bk_image_ = std::move(image);
  ApplyLanguageToImage();
  if (width_.kind == Length::Kind::kAuto || height_.kind == Length::Kind::kAuto) Relayout();
  Invalidate();
}

void Control::ApplyLanguageToImage() {
  // The shown image is the plain one unless the flag is set, a language tag exists, the value
  // names a file and the tagged file exists in the theme.
  bk_image_shown_ = bk_image_;
  if (!bk_image_adapt_language_ || bk_image_.empty()) return;
  const Toolkit& tk = Toolkit::Get();
  // The image language tag is preferred over the general language.
  std::string tag = tk.image_language_tag().empty() ? tk.language() : tk.image_language_tag();
  if (tag.empty()) return;
  ImageSpec spec = ParseImageSpec(bk_image_);
  if (spec.file.empty()) return;
  // Without a window the folder is empty; SetWindow runs this again once the folder is known.
  std::string folder = window_ ? window_->GetSkinFolder() : std::string();
  std::string candidate = AdaptedName(spec.file, tag);
  if (!tk.ThemeFileExists(ResolveRelative(folder, candidate))) return;
  // The file name is replaced where it stands, so keyed values (dest, corner) stay.
  size_t at = bk_image_.find(spec.file);
  bk_image_shown_ = bk_image_;
  bk_image_shown_.replace(at, spec.file.size(), candidate);
}

void Control::SetStateImage(ControlState state, std::string image) {
  // Only a repaint: state images do not change the layout here.
  state_images_[static_cast<int>(state)] = std::move(image);
  Invalidate();
}

void Control::SetStateTextColor(ControlState state, std::string colour) {
  state_text_colours_[static_cast<int>(state)] = std::move(colour);
  Invalidate();
}

// A font changes the text size, so a layout is always requested.
void Control::SetFont(std::string font_id) {
  font_ = std::move(font_id);
  Relayout();
}

void Control::SetToolTip(std::string text) {
  tooltip_ = std::move(text);
  tooltip_id_.clear();
}

void Control::SetToolTipId(std::string key) {
  tooltip_ = Toolkit::Get().Text(key);
  tooltip_id_ = std::move(key);
}

void Control::SetFixedWidth(Length width) {
  width_ = width;
  Relayout();
}

void Control::SetFixedHeight(Length height) {
  height_ = height;
  Relayout();
}

void Control::SetMargin(Edges margin) {
  margin_ = margin;
  Relayout();
}

// The base only stores the rectangle; containers override this to place their children.
void Control::SetPos(const Rect& rect) {
  pos_ = rect;
}

// Content size is the background image size, or else the normal state image size, then grown to
// fit the text plus its padding.
SizeValue Control::ContentSize(int available_width) {
  SizeValue size;
  if (!bk_image_shown_.empty()) {
    size = ImageValueSize(window_ ? window_->GetSkinFolder() : "", bk_image_shown_);
  }
  if (size.width == 0 && size.height == 0 && !state_images_[0].empty()) {
    size = ImageValueSize(window_ ? window_->GetSkinFolder() : "", state_images_[0]);
  }
  if (!text_.empty()) {
    const QFont font = ResolveFont(font_);
    QFontMetrics metrics(font);
    QString text = QString::fromStdString(text_);
    int pad_w = text_padding_.left + text_padding_.right;
    int pad_h = text_padding_.top + text_padding_.bottom;
    // For example an available width of 200, text padding of 10 each side and a max width of 150
    // give a wrap limit of 130.
    int limit = available_width - pad_w;
    if (max_width_ > 0) limit = std::min(limit, max_width_ - pad_w);
    QRect bounds;
    if (single_line_) {
      // The advance rounded up: the painter elides a text whose fractional width exceeds its
      // area, so a rounded-down width cut an "auto" label's own text short.
      const int advance = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
      bounds = QRect(0, 0, advance, metrics.height());
    } else {
      bounds =
          metrics.boundingRect(QRect(0, 0, std::max(1, limit), 100000), Qt::TextWordWrap, text);
    }
    // Each side takes the larger of image and text, so the control fits both.
    size.width = std::max(size.width, bounds.width() + pad_w);
    size.height = std::max(size.height, bounds.height() + pad_h);
  }
  return size;
}

SizeValue Control::EstimateSize(SizeValue available) {
  SizeValue content;
  bool need_content = width_.kind == Length::Kind::kAuto || height_.kind == Length::Kind::kAuto;
  // The content is measured only when a dimension is auto, since measuring lays out text.
  if (need_content) content = ContentSize(available.width);
  SizeValue out;
  // Per side: a fixed value, the content size for auto, or otherwise the whole available size.
  out.width = width_.kind == Length::Kind::kFixed  ? width_.value
              : width_.kind == Length::Kind::kAuto ? content.width
                                                   : available.width;
  out.height = height_.kind == Length::Kind::kFixed  ? height_.value
               : height_.kind == Length::Kind::kAuto ? content.height
                                                     : available.height;
  out.width = std::max(out.width, min_width_);
  out.height = std::max(out.height, min_height_);
  // The maximum is applied last, so it wins when min exceeds max: auto content 40, min 60, max 50
  // gives 50.
  if (max_width_ > 0) out.width = std::min(out.width, max_width_);
  if (max_height_ > 0) out.height = std::min(out.height, max_height_);
  return out;
}

void Control::Relayout() {
  if (window_) window_->NeedLayout();
}

void Control::Invalidate() {
  if (window_) window_->NeedPaint();
}

void Control::AttachEvent(EventType type, EventHandler handler) {
  // Empty handlers are dropped.
  if (handler) handlers_[type].push_back(std::move(handler));
}

void Control::AttachBubbledEvent(EventType type, EventHandler handler) {
  if (handler) bubbled_[type].push_back(std::move(handler));
}

bool Control::FireEvent(EventType type) {
  Event event{type, this};
  // Handlers may delete this control (a rebuilt page, a closed window); a guard in the window
  // tells whether it is still alive after each call.
  WindowImplBase* window = window_;
  // Without a window there is no liveness check and no window handlers run.
  auto alive = window ? window->LiveToken(this) : std::weak_ptr<void>();
  auto run = [&](Control* owner, bool bubbled) {
    auto& table = bubbled ? owner->bubbled_ : owner->handlers_;
    auto it = table.find(type);
    if (it == table.end()) return true;
    // A copy: a handler may attach further handlers.
    auto list = it->second;
    for (auto& handler : list) {
      // A false return skips the remaining handlers, the bubbling and the window handlers and
      // makes FireEvent return false, which callers such as Combo::OnClick use to cancel.
      if (!handler(event)) return false;
      if (window && alive.expired()) return false;
    }
    return true;
  };
  if (!run(this, false)) return false;
  // Bubbled handlers run on this control first, then on each ancestor up to the root.
  for (Control* c = this; c; c = c->parent_) {
    if (!run(c, true)) return false;
    if (window && alive.expired()) return false;
  }
  return window ? window->RunWindowHandlers(event) : true;
}

void Control::SetWindow(WindowImplBase* window, Box* parent) {
  window_ = window;
  parent_ = parent;
  // The skin folder is known now, so the language rule can look for its image variant.
  ApplyLanguageToImage();
}

Control* Control::FindAt(int x, int y) {
  // A control with mouse handling off is not returned even when the point falls inside it.
  if (!visible_ || !pos_.Contains(x, y)) return nullptr;
  return mouse_ ? this : nullptr;
}

Control* Control::FindByName(std::string_view name) {
  return name_ == name ? this : nullptr;
}

void Control::RefreshTexts() {
  // Only texts set by id are looked up again; plain texts stay as they are.
  if (!text_id_.empty()) text_ = Toolkit::Get().Text(text_id_);
  if (!tooltip_id_.empty()) tooltip_ = Toolkit::Get().Text(tooltip_id_);
  ApplyLanguageToImage();
}

void Control::SetFocus() {
  if (window_) window_->SetFocusControl(this);
}

bool Control::IsFocused() const {
  return window_ && window_->focused_control() == this;
}
bool Control::IsHot() const {
  return window_ && window_->hot_control() == this;
}
bool Control::IsPushed() const {
  return window_ && window_->pushed_control() == this;
}

ControlState Control::CurrentState() const {
  if (!enabled_) return ControlState::kDisabled;
  // Pushed needs the pointer over the control as well: pressing then moving off shows the normal
  // state.
  if (IsPushed() && IsHot()) return ControlState::kPushed;
  if (IsHot()) return ControlState::kHot;
  return ControlState::kNormal;
}

std::string Control::TextColourName() const {
  const std::string& colour = state_text_colours_[static_cast<int>(CurrentState())];
  // A state with no colour of its own uses the normal colour.
  return colour.empty() ? state_text_colours_[0] : colour;
}

void Control::Paint(PaintContext& context) {
  // A hidden or zero-sized control paints nothing, its children included.
  if (!visible_ || pos_.width <= 0 || pos_.height <= 0) return;
  PaintBackground(context);
  PaintStateImage(context);
  PaintText(context);
  PaintChildren(context);
}

void Control::PaintBackground(PaintContext& context) {
  std::string colour = bk_colour_;
  ControlState state = CurrentState();
  if (state == ControlState::kHot && !hot_colour_.empty()) colour = hot_colour_;
  // The pushed colour is checked last; a colour that does not resolve means no fill at all.
  if (state == ControlState::kPushed && !pushed_colour_.empty()) colour = pushed_colour_;
  if (auto c = ResolveColour(colour)) {
    context.painter().fillRect(QRect(pos_.x, pos_.y, pos_.width, pos_.height), *c);
  }
  if (!bk_image_shown_.empty()) DrawImageValue(context, bk_image_shown_, pos_);
}

void Control::PaintStateImage(PaintContext& context) {
  ControlState state = CurrentState();
  const std::string& image = state_images_[static_cast<int>(state)];
  // A state without its own image shows the normal one.
  if (image.empty() || !DrawImageValue(context, image, pos_)) {
    if (state != ControlState::kNormal) DrawImageValue(context, state_images_[0], pos_);
  }
  // The focus image is drawn over the state image.
  if (IsFocused() && !focused_image_.empty()) DrawImageValue(context, focused_image_, pos_);
}

void Control::PaintText(PaintContext& context) {
  if (text_.empty()) return;
  QPainter& painter = context.painter();
  painter.save();
  painter.setFont(ResolveFont(font_));
  // A text colour that does not resolve is drawn black.
  QColor colour = ResolveColour(TextColourName()).value_or(QColor(Qt::black));
  painter.setPen(colour);
  QRect area(pos_.x + text_padding_.left, pos_.y + text_padding_.top,
             pos_.width - text_padding_.left - text_padding_.right,
             pos_.height - text_padding_.top - text_padding_.bottom);
  QString text = QString::fromStdString(text_);
  int flags = TextFlags(text_align_.value_or(DefaultTextAlign()), single_line_);
  if (single_line_) {
    QFontMetrics metrics(painter.font());
    // Single-line text is cut with an ellipsis to fit the area, whose width may go below zero when
    // the padding exceeds the control.
    text = metrics.elidedText(text, Qt::ElideRight, std::max(0, area.width()));
  }
  painter.drawText(area, flags, text);
  painter.restore();
}

}  // namespace ui
