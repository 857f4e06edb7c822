// The pre-download card that shows while the pointer rests on the pre-download panel: how much
// is stored, the time left and the speed. It never takes the focus, so the main window keeps the
// keys and the hover that opened the card, and has them when it closes.
#pragma once

#include <string>

#include "ui/toolkit/window.h"

namespace ui {

class PreDlcPopupForm : public WindowImplBase {
 public:
  struct Texts {
    std::string size;
    std::string time;
    std::string speed;
  };
  // The gap between the card and the main window's right edge, and between the card and the
  // panel below it.
  static constexpr int kGap = 5;
  static constexpr char kClassName[] = "PreDlcPopupForm";

  // Thread 0: opens the card over `owner` (the open main window, class "Launcher"): its right
  // edge kGap inside the owner's right edge, its bottom kGap above `panel` (the panel's place on
  // the screen), never left of or above the screen's origin. Null, and nothing opens, without
  // such an owner.
  static PreDlcPopupForm* Show(WindowImplBase* owner, const Rect& panel, const Texts& texts);
  // Where a card of `size` goes for an owner at `owner` and a panel at `panel`.
  static Rect Place(const Rect& owner, const Rect& panel, SizeValue size);

  std::string GetSkinFolder() const override { return "predlc"; }
  std::string GetSkinFile() const override { return "popup_skin.xml"; }
  std::string GetWindowClassName() const override { return kClassName; }

  void SetTexts(const Texts& texts);
  const Texts& texts() const { return texts_; }

 protected:
  void InitWindow() override;

 private:
  PreDlcPopupForm() = default;
  void ShowTexts();

  Texts texts_{"(0.00GB/0.00GB)", "00:00:00", "0.00MB/S"};
};

}  // namespace ui
