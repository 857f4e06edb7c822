/*
 * Shows a small non-activating card for the pre-download over the "Launcher" main window, with
 * size, time and speed texts. Show sets no-activate before Create, stores the texts, places the
 * card with Place and shows it. texts_ keeps the latest texts, so InitWindow and SetTexts both
 * fill the labels from the same place.
 */
#include "ui/dialogs/pre_dlc_popup_form.h"

#include <algorithm>

#include "ui/toolkit/controls.h"

namespace ui {

PreDlcPopupForm* PreDlcPopupForm::Show(WindowImplBase* owner, const Rect& panel,
                                       const Texts& texts) {
  // The class-name check admits only the main window as owner.
  if (!owner || !owner->IsOpen() || owner->GetWindowClassName() != "Launcher") return nullptr;
  auto* popup = new PreDlcPopupForm();
  // Set before Create so the setting is in place when the window is made.
  popup->SetNoActivate(true);
  popup->Create(owner, "");
  // The skin's texts first, then the ones handed over.
  popup->SetTexts(texts);
  const Rect place = Place(owner->ScreenRect(), panel, popup->skin_size());
  popup->MoveTo(place.x, place.y);
  popup->ShowWindow(true);
  return popup;
}

Rect PreDlcPopupForm::Place(const Rect& owner, const Rect& panel, SizeValue size) {
  Rect place;
  place.width = size.width;
  place.height = size.height;
  // Example: owner right edge 1280, kGap 5, card 300×120, panel.y 600 gives x 975 and y 475; a
  // card larger than that space is pinned at 0.
  place.x = std::max(0, owner.right() - kGap - size.width);
  place.y = std::max(0, panel.y - kGap - size.height);
  return place;
}

void PreDlcPopupForm::InitWindow() {
  ShowTexts();
}

void PreDlcPopupForm::SetTexts(const Texts& texts) {
  // Stored first, so that an InitWindow running later shows these texts and not the defaults.
  texts_ = texts;
  ShowTexts();
}

void PreDlcPopupForm::ShowTexts() {
  if (auto* size = Find<Label>("text_dlc_size")) size->SetText(texts_.size);
  if (auto* time = Find<Label>("text_dlc_time")) time->SetText(texts_.time);
  if (auto* speed = Find<Label>("text_dlc_speed")) speed->SetText(texts_.speed);
}

}  // namespace ui
