/*
 * Shows a modal pre-download offer built from a PreDownloadOffer and reports true for confirm and
 * false for any other way out. The model overload only reads the offer through
 * ReadPreDownloadOffer. InitWindow sets the text ids and value labels, mirrors the two figure rows
 * for Arabic and wires the buttons to Answer, as do Enter and Escape. Answer records answer_ and
 * closes. OnClose takes the callback once and posts answer_ on the UI thread; answer_ starts
 * false, so a close that never passed through Answer reports false.
 */
#include "ui/dialogs/pre_dlc_form.h"

#include <memory>
#include <utility>

#include "base/framework_thread.h"
#include "ui/dialogs/dialog_input.h"
#include "ui/dialogs/dialog_result.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/toolkit.h"

namespace ui {

PreDlcForm::PreDlcForm(frontend::PreDownloadOffer offer, std::function<void(bool)> on_result)
    : offer_(std::move(offer)), on_result_(std::move(on_result)) {}

PreDlcForm* PreDlcForm::Show(WindowImplBase* owner, frontend::PreDownloadOffer offer,
                             std::function<void(bool)> on_result) {
  if (!owner || !owner->IsOpen()) return nullptr;
  auto* form = new PreDlcForm(std::move(offer), std::move(on_result));
  form->Create(owner, "", kStyleDialog);
  form->ShowModal();
  return form;
}

PreDlcForm* PreDlcForm::Show(WindowImplBase* owner, const model::LauncherModel& model,
                             std::function<void(bool)> on_result) {
  return Show(owner, frontend::ReadPreDownloadOffer(model), std::move(on_result));
}

void PreDlcForm::InitWindow() {
  using Offer = frontend::PreDownloadOffer;
  // The texts come from the offer's keys, the same the console shows.
  for (auto [name, key] :
       {std::pair{"text_title", Offer::kTitleKey}, std::pair{"text_info", Offer::kInfoKey},
        std::pair{"text_size_title", Offer::kSizeKey},
        std::pair{"text_space_title", Offer::kSpaceKey},
        std::pair{"btn_confirm", Offer::kConfirmKey}, std::pair{"btn_cancel", Offer::kCancelKey}}) {
    // Names the skin lacks are skipped silently.
    if (Control* control = FindControl(name)) control->SetTextId(std::string(key));
  }
  if (auto* size = Find<Label>("text_size_value")) size->SetText(offer_.SizeText());
  // Empty when the system cannot tell.
  if (auto* space = Find<Label>("text_space_value")) space->SetText(offer_.SpaceText());
  // Only the language code "ar" triggers the mirrored rows.
  if (Toolkit::Get().language() == "ar") {
    MirrorRow("size_box", "text_size_title", "text_size_value");
    MirrorRow("space_box", "text_space_title", "text_space_value");
  }
  if (auto* confirm = OnButtonClick(*this, "btn_confirm", [this] { Answer(true); })) {
    confirm->SetFocus();
  }
  // Cancel and the close button both answer false.
  for (const char* name : {"btn_cancel", "btn_close"}) {
    OnButtonClick(*this, name, [this] { Answer(false); });
  }
}

void PreDlcForm::MirrorRow(const char* row_name, const char* title_name, const char* value_name) {
  auto* row = Find<HBox>(row_name);
  auto* title = Find<Label>(title_name);
  auto* value = Find<Label>(value_name);
  // A missing row, title or value, or one that is not a direct child of the row (IndexOf gives
  // -1), leaves the row as it was.
  if (!row || !title || !value) return;
  const int title_at = row->IndexOf(title);
  const int value_at = row->IndexOf(value);
  if (title_at < 0 || value_at < 0) return;
  // Value first, then the title, both against the right edge.
  if (value_at > title_at) row->MoveItem(value_at, title_at);
  // The stretch spacer at index 0 takes all the free width and so pushes value and title against
  // the right edge.
  auto spacer = std::make_unique<Control>();
  spacer->SetFixedWidth(Length::Stretch());
  row->AddAt(std::move(spacer), 0);
  // The title as wide as its text, so that its value stands right beside it.
  title->SetFixedWidth(Length::Auto());
  title->SetAttribute("align", "right vcenter");
  value->SetAttribute("align", "right vcenter");
}

void PreDlcForm::Answer(bool confirmed) {
  // After the dialog has closed, further answers are ignored, so the first answer wins.
  if (!IsOpen()) return;
  answer_ = confirmed;
  // The close code follows the answer, but OnClose reports answer_, not the code.
  Close(confirmed ? 1 : 0);
}

bool PreDlcForm::OnKey(int key) {
  return OnDialogKey(
      key, [this] { Answer(false); }, [this] { Answer(true); });
}

void PreDlcForm::OnSysCommand(uint32_t command) {
  // Only the window's close command is handled, and it counts as cancel.
  if (command == kSysCommandClose) Answer(false);
}

void PreDlcForm::OnClose(int) {
  // Taken out once, so a repeated OnClose posts nothing; unlike the choice box, a result is posted
  // for every close code.
  auto on_result = std::move(on_result_);
  on_result_ = nullptr;
  if (!on_result) return;
  const bool answer = answer_;
  DeliverOn(base::kUiThread, [on_result, answer] { on_result(answer); });
}

}  // namespace ui
