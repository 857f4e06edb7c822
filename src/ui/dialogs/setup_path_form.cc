/*
 * Runs the modal install-folder dialog: it shows the folder, the needed and free space, a button
 * to pick another folder, and the install button. Setup carries the current folders and a store
 * callback, which the model overload wires to SetGameFolder plus a worker-thread reload.
 * InitWindow shows folder_ through Fill. btn_change opens chooser_, the system chooser unless
 * SetFolderChooser replaced it. A pick goes through TakeChosenFolder, which checks it, shows it
 * and stores it at once. Confirm checks folder_ again before closing with 1, and OnClose posts
 * confirmed_ once on the UI thread.
 */
#include "ui/dialogs/setup_path_form.h"

#include <utility>

#include "base/framework_thread.h"
#include "base/text.h"
#include "frontend/units.h"
#include "model/launcher_model.h"
#include "ui/dialogs/dialog_input.h"
#include "ui/dialogs/dialog_result.h"
#include "ui/dialogs/msg_box.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/folder_chooser.h"
#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

using frontend::InstallPathProblem;

// The language text `key` with its "%ls" filled in.
std::string Formatted(const std::string& key, const std::string& value) {
  // Only the "%ls" placeholder is replaced.
  return model::ApplyTextReplacements(Toolkit::Get().Text(key), {{"%ls", value}});
}

}  // namespace

SetupPathForm::SetupPathForm(Setup setup, std::function<void(bool)> on_result)
    : setup_(std::move(setup)), on_result_(std::move(on_result)), chooser_(&ChooseFolder) {
  // folder_ starts as the setting and changes only through TakeChosenFolder.
  folder_ = setup_.game_folder;
}

SetupPathForm* SetupPathForm::Show(WindowImplBase* owner, Setup setup,
                                   std::function<void(bool)> on_result) {
  if (!owner || !owner->IsOpen()) return nullptr;
  auto* form = new SetupPathForm(std::move(setup), std::move(on_result));
  form->Create(owner, "", kStyleDialog);
  form->ShowModal();
  return form;
}

SetupPathForm* SetupPathForm::Show(WindowImplBase* owner, model::LauncherModel& model,
                                   std::function<void(bool)> on_result) {
  Setup setup;
  setup.game_folder = model.GameFolder();
  setup.launcher_folder = model.LauncherFolder();
  setup.default_game_folder = model.DefaultGameFolder();
  // The lambda holds the model by reference, so the model has to outlive both the dialog and the
  // worker task it posts.
  setup.store = [&model](const std::string& folder) {
    model.SetGameFolder(folder);
    // SetGameFolder runs on the calling thread; reading the version and announcing the new state
    // happen afterwards on the worker.
    base::PostTask(base::kWorkerThread, [&model] {
      model.LoadGameVersion();
      model.PostEvent(model::event::StateBegan{});
    });
  };
  return Show(owner, std::move(setup), std::move(on_result));
}

void SetupPathForm::InitWindow() {
  // The setting itself, not the setting with a second game folder name inside it: what the
  // install button installs into.
  frontend::InstallPathCheck check;
  // Fill's result is ignored: an unusable setting still opens the dialog, showing its path without
  // figures.
  Fill(folder_, &check);
  if (auto* ok = OnButtonClick(*this, "btn_ok", [this] { Confirm(); })) ok->SetFocus();
  OnButtonClick(*this, "btn_close", [this] { Close(0); });
  OnButtonClick(*this, "btn_change", [this] {
    // An empty chooser set through SetFolderChooser makes the button do nothing.
    if (!chooser_) return;
    std::string start = folder_;
    auto taken = ToWeakCallback([this](int result, std::string path) {
      // Only result 1 counts; a cancel (0) or a pick arriving after the dialog closed changes
      // nothing.
      if (result == 1 && IsOpen()) TakeChosenFolder(path);
    });
    chooser_(this, Toolkit::Get().Text("STRING_SELECT_PATH"), start, taken);
  });
}

bool SetupPathForm::Fill(const std::string& folder, frontend::InstallPathCheck* check) {
  *check = frontend::CheckInstallFolder(folder, setup_.launcher_folder, setup_.default_game_folder);
  // These three problems leave no usable free-space figure; any other outcome, kNone included,
  // fills the labels.
  if (check->problem == InstallPathProblem::kFreeSpaceUnknown ||
      check->problem == InstallPathProblem::kNotNameable ||
      check->problem == InstallPathProblem::kNotAFolder) {
    // Without a figure the labels keep what they showed; the path still shows on opening.
    if (auto* path = Find<Label>("text_set_path"); path && path->text().empty()) {
      path->SetText(folder);
    }
    return false;
  }
  if (auto* path = Find<Label>("text_set_path")) {
    path->SetText(folder);
    // A long path is cut where the field ends; the whole of it shows on hover.
    path->SetToolTip(folder);
  }
  if (auto* need = Find<Label>("lable_need_space")) {
    // The needed figure is the constant 4.0 printed as "%5.2fG", which is " 4.00G".
    need->SetText(Formatted("STRING_INSTALL_NEED_SPACE", base::StringPrintf("%5.2fG", 4.0)));
  }
  if (auto* free = Find<Label>("lable_free_space")) {
    free->SetText(
        Formatted("STRING_INSTALL_FREE_SPACE", frontend::FormatByteCount(check->freeBytes)));
    // The free figure turns red when it is below kInstallNeedBytes.
    free->SetTextColor(check->freeBytes < frontend::kInstallNeedBytes ? "red" : "graya2");
  }
  // Only a successful Fill updates free_bytes_; otherwise it keeps the last figure.
  free_bytes_ = check->freeBytes;
  return true;
}

bool SetupPathForm::TakeChosenFolder(const std::string& chosen) {
  // The pick is combined with the launcher folder first, so the check sees the folder that would
  // be stored.
  std::string folder = frontend::ComposeInstallFolder(chosen, setup_.launcher_folder);
  auto check =
      frontend::CheckInstallFolder(folder, setup_.launcher_folder, setup_.default_game_folder);
  // Any problem rejects the pick, not only the three Fill tolerates; folder_ and the setting stay
  // untouched.
  if (check.problem != InstallPathProblem::kNone) {
    ShowProblem(check.problem);
    return false;
  }
  folder_ = folder;
  Fill(folder_, &check);
  // The folder is stored at the moment of the pick, before any confirm, and closing afterwards
  // does not undo it.
  if (setup_.store) setup_.store(folder_);
  return true;
}

void SetupPathForm::ShowProblem(InstallPathProblem problem) {
  MsgBox::Show(this, frontend::InstallPathMessage(problem));
}

void SetupPathForm::Confirm() {
  if (!IsOpen()) return;
  // The setting may name a folder that went bad since (a volume unmounted read-only).
  auto check =
      frontend::CheckInstallFolder(folder_, setup_.launcher_folder, setup_.default_game_folder);
  // A failing check keeps the dialog open and confirmed_ false.
  if (check.problem != InstallPathProblem::kNone) {
    ShowProblem(check.problem);
    return;
  }
  confirmed_ = true;
  Close(1);
}

bool SetupPathForm::OnKey(int key) {
  return OnDialogKey(
      key, [this] { Close(0); }, [this] { Confirm(); });
}

void SetupPathForm::OnSysCommand(uint32_t command) {
  // The window's close command is the same as the close button.
  if (command == kSysCommandClose) Close(0);
}

// The code is ignored; confirmed_ is true only after a passing Confirm.
void SetupPathForm::OnClose(int) {
  auto on_result = std::move(on_result_);
  on_result_ = nullptr;
  if (!on_result) return;
  bool confirmed = confirmed_;
  DeliverOn(base::kUiThread, [on_result, confirmed] { on_result(confirmed); });
}

}  // namespace ui
