/*
 * Container controls that own, lay out, hit-test and paint child controls. Box overlays every
 * shown child in its padded content area, each aligned on its own. HBox and VBox give fixed and
 * auto children their measured size and share the rest equally among stretch children. TabBox
 * shows one child, ListContainerElement adds a selected state with its own images, and VListBox
 * stacks children at natural height under a scroll offset. Children live as unique_ptrs in items_,
 * each structural change calls Relayout, SetPos computes positions, and ContentSize reports sizes
 * upward for the parent's estimates.
 */
#include "ui/toolkit/box.h"

#include <algorithm>

#include "base/framework_thread.h"
#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/skin_builder.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"

namespace ui {
namespace {

// Ten steps 16000 µs apart make a scroll animation last about 0.16 s.
constexpr int kAnimationSteps = 10;
constexpr int64_t kAnimationStepUs = 16000;

// The `nth` (1-based) of `count` stretch children's share of `left`: equal shares, the last one
// taking the rounding remainder.
int StretchShare(int left, int count, int nth) {
  // Example: left 10 among 3 stretch children gives 3, 3 and 4; the last gets 10 - 3*2.
  return nth == count ? left - (left / count) * (count - 1) : left / count;
}

// Hidden children take no part in layout, sizing or painting.
bool Shown(const std::unique_ptr<Control>& c) {
  return c->IsVisible();
}

}  // namespace

Box::Box(std::string kind) : Control(std::move(kind)) {}

Box::~Box() {
  // Children go first, while this box is still whole for their window's bookkeeping.
  items_.clear();
}

void Box::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "padding") {
    // childmargin below zero counts as 0.
    padding_ = ParseEdges(value);
  } else if (name == "childmargin") {
    child_margin_ = std::max(0, ParseInt(value));
  } else {
    Control::SetAttribute(name, value);
  }
}

Control* Box::ItemAt(int index) const {
  // Out-of-range indices give null rather than failing.
  if (index < 0 || index >= count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int Box::IndexOf(const Control* control) const {
  for (int i = 0; i < count(); ++i) {
    if (items_[static_cast<size_t>(i)].get() == control) return i;
  }
  return -1;
}

bool Box::AddAt(std::unique_ptr<Control> control, int index) {
  if (!control) return false;
  // -3 becomes 0, and an index past the end appends.
  index = std::clamp(index, 0, count());
  // The child takes this window and parent before insertion, and a Box child passes them on down
  // its subtree.
  control->SetWindow(window_, this);
  items_.insert(items_.begin() + index, std::move(control));
  Relayout();
  return true;
}

bool Box::RemoveAt(int index) {
  if (index < 0 || index >= count()) return false;
  // Moved out first: the child's destructor may look at this box's list.
  std::unique_ptr<Control> removed = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  // The removed child is destroyed only after it has left the list, and layout follows.
  removed.reset();
  Relayout();
  return true;
}

void Box::RemoveAll() {
  std::vector<std::unique_ptr<Control>> removed;
  // The swap empties items_ before any child is destroyed, so a destructor that looks at this box
  // sees an empty list.
  removed.swap(items_);
  removed.clear();
  Relayout();
}

bool Box::MoveItem(int from, int to) {
  // Both indices must name existing slots; to counts in the list after removal, so with four items
  // MoveItem(3, 0) puts the last first.
  if (from < 0 || from >= count() || to < 0 || to >= count()) return false;
  std::unique_ptr<Control> moved = std::move(items_[static_cast<size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(moved));
  Relayout();
  return true;
}

bool Box::LoadFragment(std::string_view path) {
  auto xml = Toolkit::Get().ReadThemeFile(path);
  // A missing file, a failed parse or an empty root changes nothing and gives false.
  if (!xml) return false;
  SkinElement root;
  if (!ParseSkin(*xml, Toolkit::Get().style(), root).ok || root.children.empty()) return false;
  // Only the root's first element is used: its attributes go onto this box and its children become
  // children here.
  const SkinElement& content = root.children.front();
  ApplyAttributes(content.attributes);
  for (const SkinElement& child : content.children) {
    // Elements that BuildControl cannot build are skipped.
    if (auto control = BuildControl(child, window_)) Add(std::move(control));
  }
  return true;
}

Rect Box::ContentRect(const Rect& rect) const {
  Rect r{rect.x + padding_.left, rect.y + padding_.top, rect.width - padding_.left - padding_.right,
         rect.height - padding_.top - padding_.bottom};
  // Padding larger than the rect gives a size of 0, never a negative one.
  r.width = std::max(0, r.width);
  r.height = std::max(0, r.height);
  return r;
}

void Box::PlaceInArea(Control* child, const Rect& area) {
  const Edges& m = child->margin();
  SizeValue avail{std::max(0, area.width - m.left - m.right),
                  std::max(0, area.height - m.top - m.bottom)};
  // Example: 100 wide available and a 40-wide child; centred, x moves by 30, right-aligned by 60.
  SizeValue size = child->EstimateSize(avail);
  int x = area.x + m.left;
  int y = area.y + m.top;
  if (child->halign() == HAlign::kCenter) x += (avail.width - size.width) / 2;
  if (child->halign() == HAlign::kRight) x += avail.width - size.width;
  if (child->valign() == VAlign::kCenter) y += (avail.height - size.height) / 2;
  if (child->valign() == VAlign::kBottom) y += avail.height - size.height;
  child->SetPos({x, y, size.width, size.height});
}

void Box::SetPos(const Rect& rect) {
  Control::SetPos(rect);
  Rect area = ContentRect(rect);
  for (auto& child : items_) {
    if (Shown(child)) PlaceInArea(child.get(), area);
  }
}

SizeValue Box::ContentSize(int available_width) {
  SizeValue size;
  // Stretch dimensions count as 0 below, so a stretch child does not inflate the box's estimate.
  int inner = available_width - padding_.left - padding_.right;
  for (auto& child : items_) {
    if (!Shown(child)) continue;
    const Edges& m = child->margin();
    SizeValue s = child->EstimateSize({std::max(0, inner - m.left - m.right), 0});
    if (child->fixed_width().kind == Length::Kind::kStretch) s.width = 0;
    if (child->fixed_height().kind == Length::Kind::kStretch) s.height = 0;
    size.width = std::max(size.width, s.width + m.left + m.right);
    size.height = std::max(size.height, s.height + m.top + m.bottom);
  }
  size.width += padding_.left + padding_.right;
  size.height += padding_.top + padding_.bottom;
  return size;
}

Control* Box::FindAt(int x, int y) {
  // Later children are asked first; when no child is hit, the box itself answers only when mouse_
  // is set.
  if (!visible_ || !pos_.Contains(x, y)) return nullptr;
  // Later children paint over earlier ones, so they are asked first.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (Control* hit = (*it)->FindAt(x, y)) return hit;
  }
  return mouse_ ? this : nullptr;
}

Control* Box::FindByName(std::string_view name) {
  // Depth-first, self first; with duplicate names the first in tree order wins.
  if (name_ == name) return this;
  for (auto& child : items_) {
    if (Control* found = child->FindByName(name)) return found;
  }
  return nullptr;
}

void Box::SetWindow(WindowImplBase* window, Box* parent) {
  Control::SetWindow(window, parent);
  for (auto& child : items_) child->SetWindow(window, this);
}

void Box::RefreshTexts() {
  Control::RefreshTexts();
  for (auto& child : items_) child->RefreshTexts();
}

void Box::PaintChildren(PaintContext& context) {
  QPainter& painter = context.painter();
  painter.save();
  // The clip is intersected with the box, so children are cut at its edges; save and restore give
  // the parent its clip back.
  painter.setClipRect(QRect(pos_.x, pos_.y, pos_.width, pos_.height), Qt::IntersectClip);
  for (auto& child : items_) {
    if (Shown(child)) child->Paint(context);
  }
  painter.restore();
}

void HBox::SetPos(const Rect& rect) {
  Control::SetPos(rect);
  Rect area = ContentRect(rect);
  // Fixed and auto widths first; stretch children share what is left, equally.
  int used = 0, stretch = 0, shown = 0;
  std::vector<int> widths(items_.size(), 0);
  for (size_t i = 0; i < items_.size(); ++i) {
    Control* c = items_[i].get();
    if (!c->IsVisible()) continue;
    ++shown;
    // Margins of every shown child count, stretch children's included.
    used += c->margin().left + c->margin().right;
    if (c->fixed_width().kind == Length::Kind::kStretch) {
      ++stretch;
      continue;
    }
    int h = std::max(0, area.height - c->margin().top - c->margin().bottom);
    // Each fixed or auto child is measured against the width the earlier ones left, so earlier
    // children get the first claim.
    widths[i] = c->EstimateSize({std::max(0, area.width - used), h}).width;
    used += widths[i];
  }
  // Example: width 300, childmargin 10, children 80, 60 and one stretch, no margins: used is
  // 80+60+20 = 160, so the stretch child gets 140.
  if (shown > 1) used += child_margin_ * (shown - 1);
  int left = std::max(0, area.width - used);
  int x = area.x;
  int stretch_seen = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    Control* c = items_[i].get();
    if (!c->IsVisible()) continue;
    const Edges& m = c->margin();
    int w = widths[i];
    if (c->fixed_width().kind == Length::Kind::kStretch) {
      ++stretch_seen;
      w = StretchShare(left, stretch, stretch_seen);
      // max_width cuts a stretch share, and the cut part stays empty.
      if (c->max_width() > 0) w = std::min(w, c->max_width());
    }
    int avail_h = std::max(0, area.height - m.top - m.bottom);
    // Height is estimated at the final width; children that are neither centred nor bottom-aligned
    // sit at the top.
    int h = c->EstimateSize({w, avail_h}).height;
    int y = area.y + m.top;
    if (c->valign() == VAlign::kCenter) y += (avail_h - h) / 2;
    if (c->valign() == VAlign::kBottom) y += avail_h - h;
    x += m.left;
    c->SetPos({x, y, w, h});
    x += w + m.right + child_margin_;
  }
}

SizeValue HBox::ContentSize(int available_width) {
  SizeValue size;
  int shown = 0;
  for (auto& child : items_) {
    if (!Shown(child)) continue;
    ++shown;
    const Edges& m = child->margin();
    // Widths add up and the tallest child sets the height; each child is measured against the full
    // available width.
    SizeValue s = child->EstimateSize({std::max(0, available_width), 0});
    if (child->fixed_width().kind == Length::Kind::kStretch) s.width = 0;
    if (child->fixed_height().kind == Length::Kind::kStretch) s.height = 0;
    size.width += s.width + m.left + m.right;
    size.height = std::max(size.height, s.height + m.top + m.bottom);
  }
  if (shown > 1) size.width += child_margin_ * (shown - 1);
  size.width += padding_.left + padding_.right;
  size.height += padding_.top + padding_.bottom;
  return size;
}

// Returns the height taken by non-stretch children, their margins and the gaps, plus vertical
// padding; top shifts where the first child starts.
int VBox::LayoutColumn(const Rect& rect, int top) {
  Rect area = ContentRect(rect);
  int used = 0, stretch = 0, shown = 0;
  std::vector<int> heights(items_.size(), 0);
  for (size_t i = 0; i < items_.size(); ++i) {
    Control* c = items_[i].get();
    if (!c->IsVisible()) continue;
    ++shown;
    used += c->margin().top + c->margin().bottom;
    if (c->fixed_height().kind == Length::Kind::kStretch) {
      ++stretch;
      continue;
    }
    int w = std::max(0, area.width - c->margin().left - c->margin().right);
    // Each child is measured against the height the earlier ones left.
    heights[i] = c->EstimateSize({w, std::max(0, area.height - used)}).height;
    used += heights[i];
  }
  if (shown > 1) used += child_margin_ * (shown - 1);
  // Whatever non-stretch children leave is shared among the stretch ones, and none of it when they
  // overflow.
  int left = std::max(0, area.height - used);
  int y = area.y + top;
  int stretch_seen = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    Control* c = items_[i].get();
    if (!c->IsVisible()) continue;
    const Edges& m = c->margin();
    int h = heights[i];
    if (c->fixed_height().kind == Length::Kind::kStretch) {
      ++stretch_seen;
      h = StretchShare(left, stretch, stretch_seen);
      if (c->max_height() > 0) h = std::min(h, c->max_height());
    }
    int avail_w = std::max(0, area.width - m.left - m.right);
    int w = c->EstimateSize({avail_w, h}).width;
    int x = area.x + m.left;
    if (c->halign() == HAlign::kCenter) x += (avail_w - w) / 2;
    if (c->halign() == HAlign::kRight) x += avail_w - w;
    y += m.top;
    c->SetPos({x, y, w, h});
    y += h + m.bottom + child_margin_;
  }
  return used + padding_.top + padding_.bottom;
}

void VBox::SetPos(const Rect& rect) {
  Control::SetPos(rect);
  // The height LayoutColumn returns is not needed here.
  LayoutColumn(rect, 0);
}

SizeValue VBox::ContentSize(int available_width) {
  SizeValue size;
  int shown = 0;
  int inner = available_width - padding_.left - padding_.right;
  for (auto& child : items_) {
    if (!Shown(child)) continue;
    ++shown;
    const Edges& m = child->margin();
    SizeValue s = child->EstimateSize({std::max(0, inner - m.left - m.right), 0});
    if (child->fixed_width().kind == Length::Kind::kStretch) s.width = 0;
    if (child->fixed_height().kind == Length::Kind::kStretch) s.height = 0;
    size.width = std::max(size.width, s.width + m.left + m.right);
    // Heights add up and the widest child sets the width.
    size.height += s.height + m.top + m.bottom;
  }
  if (shown > 1) size.height += child_margin_ * (shown - 1);
  size.width += padding_.left + padding_.right;
  size.height += padding_.top + padding_.bottom;
  return size;
}

void TabBox::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selectedid") {
    // A negative value counts as 0. An index past the children shows none, until AddAt brings a
    // child at that index.
    current_ = std::max(0, ParseInt(value));
    ShowCurrent();
  } else {
    Box::SetAttribute(name, value);
  }
}

bool TabBox::AddAt(std::unique_ptr<Control> control, int index) {
  if (!Box::AddAt(std::move(control), index)) return false;
  // current_ is an index, so inserting before it shows a different child than before.
  ShowCurrent();
  return true;
}

bool TabBox::RemoveAt(int index) {
  if (!Box::RemoveAt(index)) return false;
  // Removing the last item moves the selection back one; an empty box keeps 0.
  if (current_ >= count()) current_ = std::max(0, count() - 1);
  ShowCurrent();
  return true;
}

bool TabBox::SelectItem(int index) {
  if (index < 0 || index >= count()) return false;
  current_ = index;
  ShowCurrent();
  return true;
}

void TabBox::ShowCurrent() {
  // Exactly the child at current_ is visible, or none when current_ is out of range.
  for (int i = 0; i < count(); ++i) ItemAt(i)->SetVisible(i == current_);
  Relayout();
}

void ListContainerElement::OnMouseDown() {
  FireEvent(EventType::kButtonDown);
}

void ListContainerElement::OnClick() {
  FireEvent(EventType::kClick);
}

void ListContainerElement::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "selected") {
    selected_ = ParseBool(value);
  } else if (name == "selectednormalimage" || name == "selectedimage") {
    selected_image_ = value;
  } else if (name == "selectedhotimage") {
    selected_hot_image_ = value;
  } else {
    Box::SetAttribute(name, value);
  }
}

void ListContainerElement::Selected(bool selected, bool notify) {
  // Setting the current state again does nothing and fires no event; notify false changes it
  // silently, as the choice box's preselection does.
  if (selected_ == selected) return;
  selected_ = selected;
  Invalidate();
  if (notify) FireEvent(selected_ ? EventType::kSelect : EventType::kUnselect);
}

void ListContainerElement::PaintBackground(PaintContext& context) {
  // A selected item fills its colour and draws the shown background image over it; a colour that
  // does not resolve falls back to the normal background.
  if (selected_ && !selected_colour_.empty()) {
    if (auto c = ResolveColour(selected_colour_)) {
      context.painter().fillRect(QRect(pos_.x, pos_.y, pos_.width, pos_.height), *c);
      if (!bk_image_shown_.empty()) DrawImageValue(context, bk_image_shown_, pos_);
      return;
    }
  }
  Box::PaintBackground(context);
}

void ListContainerElement::PaintStateImage(PaintContext& context) {
  if (!selected_ || selected_image_.empty()) {
    Box::PaintStateImage(context);
    return;
  }
  // While hot, the selected-hot image wins over the selected image when it is set.
  const std::string& image = CurrentState() == ControlState::kHot && !selected_hot_image_.empty()
                                 ? selected_hot_image_
                                 : selected_image_;
  DrawImageValue(context, image, pos_);
}

void VListBox::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "vscrollbar") {
    show_scrollbar_ = ParseBool(value);
  } else if (name == "thumbnormalimage") {
    thumb_normal_ = value;
  } else if (name == "thumbhotimage") {
    thumb_hot_ = value;
  } else if (name == "bkhotimage" || name == "scrollbarbkimage") {
    bar_bk_ = value;
  } else if (name == "scrollbarwidth") {
    // The width is clamped to 1..64 pixels.
    bar_width_ = std::clamp(ParseInt(value, 6), 1, 64);
  } else {
    VBox::SetAttribute(name, value);
  }
}

void VListBox::SetPos(const Rect& rect) {
  // Two passes: the first adds up the content height, the second places children shifted up by
  // scroll_.
  Control::SetPos(rect);
  // Items keep their own heights; a stretch item in a list counts as its content's height.
  content_height_ = 0;
  Rect area = ContentRect(rect);
  int y = 0;
  int shown = 0;
  for (auto& child : items_) {
    if (!Shown(child)) continue;
    // Gaps go only between shown items.
    if (shown++) y += child_margin_;
    const Edges& m = child->margin();
    int w = std::max(0, area.width - m.left - m.right);
    SizeValue s = child->EstimateSize({w, 0});
    // A stretch item is measured with the visible height available.
    if (child->fixed_height().kind == Length::Kind::kStretch) {
      s.height = child->EstimateSize({w, area.height}).height;
    }
    y += m.top + s.height + m.bottom;
  }
  content_height_ = y + padding_.top + padding_.bottom;
  // scroll_ is clamped against scroll_range() only once content_height_ has been recomputed.
  scroll_ = std::clamp(scroll_, 0, scroll_range());
  y = area.y - scroll_;
  shown = 0;
  for (auto& child : items_) {
    if (!Shown(child)) continue;
    if (shown++) y += child_margin_;
    const Edges& m = child->margin();
    int w = std::max(0, area.width - m.left - m.right);
    SizeValue s = child->EstimateSize({w, 0});
    if (child->fixed_height().kind == Length::Kind::kStretch) {
      s.height = child->EstimateSize({w, area.height}).height;
    }
    int x = area.x + m.left;
    // Children keep their own width and are aligned within their margins.
    if (child->halign() == HAlign::kCenter) x += (w - s.width) / 2;
    if (child->halign() == HAlign::kRight) x += w - s.width;
    y += m.top;
    child->SetPos({x, y, s.width, s.height});
    y += s.height + m.bottom;
  }
}

void VListBox::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, scroll_range());
  if (pos == scroll_) return;
  scroll_ = pos;
  // Relayout at the new offset, then repaint and notify.
  SetPos(pos_);
  Invalidate();
  FireEvent(EventType::kScrollChange);
}

void VListBox::AnimateScrollTo(int pos) {
  scroll_target_ = std::clamp(pos, 0, scroll_range());
  // Each call starts a new generation, so the steps still pending from an older animation stop;
  // without a window it jumps at once.
  int generation = ++animation_;
  if (!window_) {
    SetScrollPos(scroll_target_);
    return;
  }
  AnimationStep(generation, kAnimationSteps);
}

void VListBox::AnimationStep(int generation, int steps_left) {
  if (generation != animation_) return;
  if (steps_left <= 1) {
    SetScrollPos(scroll_target_);
    return;
  }
  // Example: from 0 to 100 in 10 steps, each step moves (100-0)/10 = 10, then (100-10)/9 = 10, and
  // so on; the last step lands exactly on the target, absorbing rounding.
  SetScrollPos(scroll_ + (scroll_target_ - scroll_) / steps_left);
  if (!window_) return;
  auto token = window_->LiveToken(this);
  window_->PostTask(
      base::kUiThread,
      [this, token, generation, steps_left] {
        // The token lets a step posted for a destroyed list do nothing.
        if (!token.expired()) AnimationStep(generation, steps_left - 1);
      },
      kAnimationStepUs);
}

std::optional<int> VListBox::ItemTop(int index) const {
  Control* item = ItemAt(index);
  if (!item || !item->IsVisible()) return std::nullopt;
  // Top in content coordinates: margin, origin and padding undone, scroll added back. Example:
  // item y 80, margin 0, pos_.y 100, padding 4, scroll 50 gives 26.
  return item->pos().y - item->margin().top - (pos_.y + padding_.top) + scroll_;
}

bool VListBox::OnWheel(int delta) {
  // With nothing to scroll, the wheel is left to others.
  if (scroll_range() == 0) return false;
  // Half the delta: +120 scrolls up 60 pixels.
  SetScrollPos(scroll_ - delta / 2);
  return true;
}

void VListBox::PaintChildren(PaintContext& context) {
  Box::PaintChildren(context);
  if (!show_scrollbar_ || scroll_range() == 0 || pos_.height <= 0) return;
  Rect bar{pos_.right() - bar_width_, pos_.y, bar_width_, pos_.height};
  if (!bar_bk_.empty()) DrawImageValue(context, bar_bk_, bar);
  // Example: 200 visible of 800 content gives a 50-pixel thumb, never under 16; the max(1, …)
  // keeps a zero content height from dividing by zero.
  int thumb_h = std::max(16, pos_.height * pos_.height / std::max(1, content_height_));
  int travel = pos_.height - thumb_h;
  // Example: travel 150, scroll 300 of a range of 600 puts the thumb 75 pixels down.
  int thumb_y = pos_.y + (scroll_range() ? travel * scroll_ / scroll_range() : 0);
  Rect thumb{bar.x, thumb_y, bar_width_, thumb_h};
  const std::string& image = IsHot() && !thumb_hot_.empty() ? thumb_hot_ : thumb_normal_;
  // With no image, or one that fails to draw, the thumb is a translucent white fill.
  if (image.empty() || !DrawImageValue(context, image, thumb)) {
    context.painter().fillRect(QRect(thumb.x, thumb.y, thumb.width, thumb.height),
                               QColor(255, 255, 255, 60));
  }
}

}  // namespace ui
