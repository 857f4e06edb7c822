/*
 * Shows a modal radio-button choice over an open owner window and reports the chosen index to a
 * callback. Show builds the box from a Setup, or first turns an OptionsBoxRequest into one.
 * InitWindow then fills the prompt, builds one radio per option into "option_vlist", preselects
 * initial_choice and wires the OK and close buttons. Confirm stores SelectedIndex in chosen_ and
 * closes with code 1, while Escape and the close button close with 0. OnClose takes the callback
 * out once and posts chosen_ to the UI thread only for code 1.
 */
#include "ui/dialogs/options_box.h"

#include <memory>
#include <utility>

#include "base/framework_thread.h"
#include "ui/dialogs/dialog_input.h"
#include "ui/dialogs/dialog_result.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/controls.h"

namespace ui {

OptionsBox::OptionsBox(Setup setup, std::function<void(int)> on_choice)
    : setup_(std::move(setup)), on_choice_(std::move(on_choice)) {}

OptionsBox* OptionsBox::Show(WindowImplBase* owner, Setup setup,
                             std::function<void(int)> on_choice) {
  if (!owner || !owner->IsOpen()) return nullptr;
  auto* box = new OptionsBox(std::move(setup), std::move(on_choice));
  box->Create(owner, "", kStyleDialog);
  box->ShowModal();
  return box;
}

OptionsBox* OptionsBox::Show(WindowImplBase* owner, model::OptionsBoxRequest request) {
  Setup setup;
  setup.prompt = {request.prompt_key, true};
  // Options keep request order, so index 2 in the callback means the third key of option_keys.
  for (auto& key : request.option_keys) setup.options.push_back({std::move(key), true});
  // An empty group name or button key keeps Setup's defaults, "options" and "STRING_CONFIRM".
  if (!request.group_name.empty()) setup.group_name = request.group_name;
  setup.initial_choice = request.initial_choice;
  if (!request.button_key.empty()) setup.button = {request.button_key, true};
  return Show(owner, std::move(setup), std::move(request.on_choice));
}

void OptionsBox::InitWindow() {
  SetDialogText(Find<Label>("content"), setup_.prompt);
  // radios_ only borrows pointers to controls the list owns, so it is rebuilt from scratch
  // together with the list.
  radios_.clear();
  if (auto* list = Find<Box>("option_vlist")) {
    list->RemoveAll();
    for (size_t i = 0; i < setup_.options.size(); ++i) {
      auto radio = std::make_unique<Option>();
      radio->SetClass("btn_radio");
      radio->SetName("option_" + std::to_string(i));
      radio->SetGroup(setup_.group_name);
      // The class gives the look; a list item takes its height from here.
      radio->SetAttribute("height", "28");
      SetDialogText(radio.get(), setup_.options[i]);
      // The pointer is taken before the move, and it is kept only when Add reports success, so
      // radios_ holds only controls the list now owns.
      Option* added = radio.get();
      if (list->Add(std::move(radio))) radios_.push_back(added);
    }
  }
  // An out-of-range initial_choice, such as -1 or 5 with three radios, selects nothing; the false
  // argument sets the state without firing a select event.
  if (setup_.initial_choice >= 0 && setup_.initial_choice < static_cast<int>(radios_.size())) {
    radios_[setup_.initial_choice]->Selected(true, false);
  }
  if (auto* ok = OnButtonClick(*this, "btn_ok", [this] { Confirm(); })) {
    SetDialogText(ok, setup_.button);
    ok->SetFocus();
  }
  OnButtonClick(*this, "btn_close", [this] { Close(0); });
}

int OptionsBox::SelectedIndex() const {
  for (size_t i = 0; i < radios_.size(); ++i) {
    if (radios_[i]->IsSelected()) return static_cast<int>(i);
  }
  return -1;
}

void OptionsBox::Confirm() {
  // Once closed, a second Enter or click does not overwrite chosen_ or close again.
  if (!IsOpen()) return;
  chosen_ = SelectedIndex();
  Close(1);
}

bool OptionsBox::OnKey(int key) {
  return OnDialogKey(
      key, [this] { Close(0); }, [this] { Confirm(); });
}

void OptionsBox::OnClose(int code) {
  // The member is emptied so that a repeated OnClose finds no callback; radios_ is cleared because
  // its controls are going away with the window.
  auto on_choice = std::move(on_choice_);
  on_choice_ = nullptr;
  radios_.clear();
  // Code 0 (Escape, close button) reports nothing. chosen_ can still be -1 here when no radio was
  // selected.
  if (code != 1 || !on_choice) return;
  int chosen = chosen_;
  // Only copies are captured, not this, so the posted task never touches the box.
  DeliverOn(base::kUiThread, [on_choice, chosen] { on_choice(chosen); });
}

}  // namespace ui
