// The leaf controls: Label, Button, Option (one of a group), CheckBox, Progress.
#pragma once

#include "ui/toolkit/control.h"

namespace ui {

class Label : public Control {
 public:
  explicit Label(std::string kind = "Label") : Control(std::move(kind)) {}
};

// Clickable: hot and pushed looks, "buttondown" on press and "click" on release inside.
class Button : public Label {
 public:
  explicit Button(std::string kind = "Button") : Label(std::move(kind)) {}
  bool WantsClicks() const override { return true; }
  void OnMouseDown() override;
  void OnClick() override;

 protected:
  TextAlign DefaultTextAlign() const override { return {HAlign::kCenter, VAlign::kCenter}; }
};

// A button with a selected state. Options of one group (in the same window) exclude each other;
// a change fires "select" or "unselect".
class Option : public Button {
 public:
  explicit Option(std::string kind = "Option") : Button(std::move(kind)) {}
  void SetAttribute(std::string_view name, std::string_view value) override;
  void OnClick() override;

  void SetGroup(std::string group) { group_ = std::move(group); }
  const std::string& group() const { return group_; }
  // `notify`: fire the select/unselect events for the change.
  virtual void Selected(bool selected, bool notify = true);
  bool IsSelected() const { return selected_; }

 protected:
  void PaintStateImage(PaintContext& context) override;
  void PaintBackground(PaintContext& context) override;
  TextAlign DefaultTextAlign() const override { return {HAlign::kLeft, VAlign::kCenter}; }

  std::string group_;
  bool selected_ = false;
  std::string selected_image_;
  std::string selected_hot_image_;
  std::string selected_pushed_image_;
  std::string selected_text_colour_;
};

// An option without a group: a click toggles it.
class CheckBox : public Option {
 public:
  CheckBox() : Option("CheckBox") {}
  void OnClick() override;
};

class Progress : public Label {
 public:
  Progress() : Label("Progress") {}
  void SetAttribute(std::string_view name, std::string_view value) override;
  void SetValue(double value);
  double value() const { return value_; }
  void SetMinValue(int v) { min_ = v; }
  void SetMaxValue(int v) { max_ = v; }

 protected:
  void PaintStateImage(PaintContext& context) override;

 private:
  double value_ = 0;
  int min_ = 0;
  int max_ = 100;
  bool horizontal_ = true;
  std::string progress_colour_;
  std::string fore_image_;
};

}  // namespace ui
