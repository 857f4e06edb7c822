/*
 * Implements a drop-down list: the combo keeps its items as text, user data and class records, and
 * each click that opens it builds a fresh pop-up DropWindow holding a VListBox with one
 * ListContainerElement row and one label per item. A row click calls the window's chosen callback,
 * which closes the pop-up and selects that item, firing "select" only when the item changed. The
 * previous pop-up stays in Drop until the next open or the combo's destruction. Attributes parsed
 * from "dropbox" are reapplied to every new list.
 */
#include "ui/toolkit/combo.h"

#include <QPoint>

#include "ui/toolkit/box.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/window.h"

namespace ui {
namespace {

// Height of a row that sets none of its own, used both as the row's first attribute and when
// summing the pop-up height.
constexpr int kDefaultItemHeight = 30;
// Only this many rows count toward the pop-up height; for example 14 rows of 30 px with no list
// padding give 300 px, and the list scrolls for the rest.
constexpr int kMaxShownItems = 10;

// The drop list: a pop-up window whose list holds one clickable row per item.
class DropWindow : public WindowImplBase {
 public:
  DropWindow(std::string folder, std::function<void(int)> chosen, std::function<void()> closed)
      : folder_(std::move(folder)), chosen_(std::move(chosen)), closed_(std::move(closed)) {
    SetPopup(true);
    // The combo owns this window through a unique_ptr, so closing must not delete it.
    SetDeleteOnClose(false);
  }
  std::string GetSkinFolder() const override { return folder_; }
  // No skin file: OnClick builds the content in code.
  std::string GetSkinFile() const override { return {}; }
  std::string GetWindowClassName() const override { return "ComboDrop"; }
  void Choose(int index) { chosen_(index); }

 protected:
  void OnClose(int) override { closed_(); }

 private:
  std::string folder_;
  std::function<void(int)> chosen_;
  std::function<void()> closed_;
};

}  // namespace

struct Combo::Drop {
  std::unique_ptr<DropWindow> window;
};

// Drop is created here, so drop_ is never null and the members below dereference it without a
// check.
Combo::Combo() : Button("Combo"), drop_(std::make_unique<Drop>()) {}

Combo::~Combo() {
  drop_->window.reset();
}

void Combo::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "dropbox") {
    // The drop list's own attributes, written as one quoted attribute list.
    drop_attributes_.clear();
    // The value is wrapped in a VListBox element so the skin parser, with the global style, turns
    // it into attributes; on a parse failure or no element the list gets no extra attributes,
    // since they were cleared first.
    std::string xml = "<Window><VListBox " + std::string(value) + "/></Window>";
    SkinElement parsed;
    if (ParseSkin(xml, Toolkit::Get().style(), parsed).ok && !parsed.children.empty()) {
      drop_attributes_ = parsed.children.front().attributes;
    }
  } else {
    Button::SetAttribute(name, value);
  }
}

int Combo::AddItem(std::string text, std::string user_data, std::string class_names) {
  items_.push_back({std::move(text), std::move(user_data), std::move(class_names)});
  return count() - 1;
}

void Combo::RemoveAllItems() {
  // Closes the open list first, because its rows refer to item indices that are about to go.
  CloseDrop();
  items_.clear();
  current_ = -1;
  SetText({});
}

bool Combo::SelectItem(int index, bool notify) {
  // -1 is accepted and means no selection, shown as empty text.
  if (index < -1 || index >= count()) return false;
  current_ = index;
  text_ = index >= 0 ? items_[static_cast<size_t>(index)].text : std::string();
  // Clearing the text id keeps RefreshTexts from replacing the item text with a looked-up string.
  text_id_.clear();
  Invalidate();
  if (notify) FireEvent(EventType::kSelect);
  return true;
}

const std::string& Combo::ItemText(int index) const {
  // A static empty string, so a reference can be returned for an index out of range.
  static const std::string kEmpty;
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].text : kEmpty;
}

const std::string& Combo::ItemData(int index) const {
  static const std::string kEmpty;
  return index >= 0 && index < count() ? items_[static_cast<size_t>(index)].user_data : kEmpty;
}

bool Combo::IsDropped() const {
  // The window outlives its closing, so existence alone does not mean the list is open.
  return drop_->window && drop_->window->IsOpen();
}

void Combo::CloseDrop() {
  if (IsDropped()) drop_->window->Close(0);
}

void Combo::OnClick() {
  // A click handler returning false cancels opening; without a window there is nothing to parent
  // the pop-up.
  if (!FireEvent(EventType::kClick) || !window_) return;
  if (IsDropped()) {
    CloseDrop();
    return;
  }
  // The previous list is deleted here, outside any event of its own.
  drop_->window.reset();
  // The token expires when the combo is destroyed; the chosen callback checks it before touching
  // this.
  auto weak = window_->LiveToken(this);
  auto drop = std::make_unique<DropWindow>(
      window_->GetSkinFolder(),
      [this, weak](int index) {
        if (weak.expired()) return;
        CloseDrop();
        if (index != current_) SelectItem(index, true);
      },
      [] {});
  drop->Create(window_, "");
  auto list = std::make_unique<VListBox>();
  list->SetWindow(drop.get(), nullptr);
  // The scroll bar default comes first so the dropbox attributes can override it.
  list->ApplyAttributes({{"vscrollbar", "true"}});
  list->ApplyAttributes(drop_attributes_);
  // The pop-up height starts as the list's vertical padding and gains one row height per shown
  // row.
  int height = list->padding().top + list->padding().bottom;
  for (int i = 0; i < count(); ++i) {
    auto row = std::make_unique<ListContainerElement>();
    row->SetWindow(drop.get(), nullptr);
    // The default height comes before the class attributes so an item's class can set its own.
    row->ApplyAttributes({{"height", std::to_string(kDefaultItemHeight)}});
    row->ApplyAttributes(
        ClassAttributes(Toolkit::Get().style(), items_[static_cast<size_t>(i)].class_names));
    auto label = std::make_unique<Label>();
    label->SetWindow(drop.get(), nullptr);
    label->SetMouseEnabled(false);
    label->SetText(items_[static_cast<size_t>(i)].text);
    label->ApplyAttributes({{"textpadding", "10,0,10,0"}});
    // The label takes the row's normal text colour when its class gives one, else the combo's
    // normal text colour.
    if (row->state_text_color(ControlState::kNormal).empty()) {
      label->SetTextColor(state_text_colours_[0]);
    } else {
      label->SetTextColor(row->state_text_color(ControlState::kNormal));
    }
    label->SetFont(font_);
    row->Add(std::move(label));
    DropWindow* owner = drop.get();
    // Returning false stops further handlers and bubbling for this click.
    row->AttachEvent(EventType::kClick, [owner, i](const Event&) {
      owner->Choose(i);
      return false;
    });
    if (i < kMaxShownItems) {
      height += row->fixed_height().kind == Length::Kind::kFixed ? row->fixed_height().value
                                                                 : kDefaultItemHeight;
    }
    list->Add(std::move(row));
  }
  // A fixed list height replaces the summed one.
  if (list->fixed_height().kind == Length::Kind::kFixed) height = list->fixed_height().value;
  drop->root()->Add(std::move(list));
  HostWidget* host = window_->host();
  if (host) {
    // Places the pop-up just below the combo in screen coordinates, as wide as the combo and at
    // least 1×1.
    QPoint below = host->mapToGlobal(QPoint(pos_.x, pos_.bottom()));
    drop->host()->setGeometry(below.x(), below.y(), std::max(1, pos_.width), std::max(1, height));
  }
  drop->Layout();
  drop->ShowWindow(true);
  // Kept after showing so the next open or the destructor deletes it.
  drop_->window = std::move(drop);
}

}  // namespace ui
