// Containers: Box lays its children over one another, HBox and VBox in a row or a column,
// TabBox shows one child at a time, VListBox is a scrolling column.
#pragma once

#include <memory>
#include <vector>

#include "ui/toolkit/control.h"

namespace ui {

class Box : public Control {
 public:
  explicit Box(std::string kind = "Box");
  ~Box() override;

  void SetAttribute(std::string_view name, std::string_view value) override;

  int count() const { return static_cast<int>(items_.size()); }
  Control* ItemAt(int index) const;
  int IndexOf(const Control* control) const;
  // Takes ownership; an index past the end appends.
  virtual bool AddAt(std::unique_ptr<Control> control, int index);
  bool Add(std::unique_ptr<Control> control) { return AddAt(std::move(control), count()); }
  virtual bool RemoveAt(int index);
  bool Remove(Control* control) { return RemoveAt(IndexOf(control)); }
  virtual void RemoveAll();
  // Moves the child at `from` to `to` (both in the current order); false when either is out of
  // range.
  bool MoveItem(int from, int to);

  // Loads the children of a skin fragment (a file relative to the skin root, such as
  // "main/tab_asset_download.xml"): the fragment's first element becomes this box's content,
  // its attributes applied to this box and its children added. False when the file is missing
  // or unreadable (the box stays as it was).
  bool LoadFragment(std::string_view path);

  const Edges& padding() const { return padding_; }
  int child_margin() const { return child_margin_; }

  void SetPos(const Rect& rect) override;
  Control* FindAt(int x, int y) override;
  Control* FindByName(std::string_view name) override;
  void SetWindow(WindowImplBase* window, Box* parent) override;
  void RefreshTexts() override;

 protected:
  SizeValue ContentSize(int available_width) override;
  void PaintChildren(PaintContext& context) override;
  Rect ContentRect(const Rect& rect) const;
  // Places one child inside `area` by its size, margins and alignment.
  void PlaceInArea(Control* child, const Rect& area);

  std::vector<std::unique_ptr<Control>> items_;
  Edges padding_;
  int child_margin_ = 0;
};

class HBox : public Box {
 public:
  HBox() : Box("HBox") {}
  void SetPos(const Rect& rect) override;

 protected:
  SizeValue ContentSize(int available_width) override;
};

class VBox : public Box {
 public:
  explicit VBox(std::string kind = "VBox") : Box(std::move(kind)) {}
  void SetPos(const Rect& rect) override;

 protected:
  SizeValue ContentSize(int available_width) override;
  // Lays the column out from `top` (a list scrolls by moving it); returns the content height.
  int LayoutColumn(const Rect& rect, int top);
};

class TabBox : public Box {
 public:
  TabBox() : Box("TabBox") {}
  void SetAttribute(std::string_view name, std::string_view value) override;
  bool AddAt(std::unique_ptr<Control> control, int index) override;
  bool RemoveAt(int index) override;
  // Shows the page at `index` and hides the others; false for an index out of range.
  bool SelectItem(int index);
  int current() const { return current_; }

 private:
  void ShowCurrent();
  int current_ = 0;
};

// A list item: a box whose children overlap, usually one row of a list or a page. It has a
// selected state of its own (a marked row of a label list), shown with the selected image and
// colour; only code selects it, a click does not.
class ListContainerElement : public Box {
 public:
  explicit ListContainerElement(std::string kind = "ListContainerElement") : Box(std::move(kind)) {}
  void SetAttribute(std::string_view name, std::string_view value) override;
  bool WantsClicks() const override { return true; }
  void OnClick() override;
  void OnMouseDown() override;

  // `notify`: fire the select/unselect events for the change.
  void Selected(bool selected, bool notify = false);
  bool IsSelected() const { return selected_; }

 protected:
  void PaintBackground(PaintContext& context) override;
  void PaintStateImage(PaintContext& context) override;

 private:
  bool selected_ = false;
  std::string selected_image_;
  std::string selected_hot_image_;
};

class MenuItem : public ListContainerElement {
 public:
  MenuItem() : ListContainerElement("MenuItem") {}
};

// A vertical list that scrolls when its items are taller than it: the wheel or the scroll bar
// move it; every change fires the scroll-change event.
class VListBox : public VBox {
 public:
  explicit VListBox(std::string kind = "VListBox") : VBox(std::move(kind)) {}
  void SetAttribute(std::string_view name, std::string_view value) override;
  void SetPos(const Rect& rect) override;
  bool OnWheel(int delta) override;

  int scroll_pos() const { return scroll_; }
  int scroll_range() const { return std::max(0, content_height_ - pos_.height); }
  // Moves the view so that `pos` pixels of the content are above it (clamped).
  void SetScrollPos(int pos);
  // Moves to `pos` in steps over about 160 ms on thread 0 (a jump the eye can follow); each
  // step fires the scroll-change event. A new target replaces the one in progress.
  void AnimateScrollTo(int pos);
  // Top of item `index` within the content, or nullopt when out of range.
  std::optional<int> ItemTop(int index) const;

 protected:
  void PaintChildren(PaintContext& context) override;

 private:
  void AnimationStep(int generation, int steps_left);
  int scroll_ = 0;
  int content_height_ = 0;
  int scroll_target_ = 0;
  int animation_ = 0;  // generation: a new animation ends the older one
  bool show_scrollbar_ = false;
  std::string thumb_normal_;
  std::string thumb_hot_;
  std::string bar_bk_;
  int bar_width_ = 6;
};
using ListBox = VListBox;

}  // namespace ui
