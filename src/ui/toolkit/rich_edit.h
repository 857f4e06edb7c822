// A text field: a native edit laid over the control's place, in the control's font and colour.
#pragma once

#include <memory>

#include "ui/toolkit/controls.h"

namespace ui {

class RichEdit : public Label {
 public:
  RichEdit();
  ~RichEdit() override;

  void SetAttribute(std::string_view name, std::string_view value) override;
  void SetWindow(WindowImplBase* window, Box* parent) override;
  void SetPos(const Rect& rect) override;
  bool AcceptsFocus() const override { return true; }
  bool WantsClicks() const override { return false; }
  void OnFocusLost() override;

  // Text set by code does not fire the text-change event.
  void SetEditText(std::string text);
  bool number_only() const { return number_; }
  bool multi_line() const { return multi_line_; }

  // The window keeps the native field's place, visibility and enabled state in step.
  void SyncNative();
  // The native field is set to show (it shows once its window does).
  bool NativeShown() const;
  void TakeFocus();
  // Typing, as the native field reports it (also used by tests).
  void TypedText(std::string text);
  void PressedReturn();

 protected:
  void PaintText(PaintContext& context) override;

 private:
  struct Native;
  std::unique_ptr<Native> native_;
  bool number_ = false;
  bool multi_line_ = false;
  bool want_return_ = false;
  int limit_ = 0;
  // Part of the field lies outside the boxes around it (scrolled away).
  bool out_of_view_ = false;
};

}  // namespace ui
