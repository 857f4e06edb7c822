/*
 * Builds the settings window's label entries and pages from their skin fragments and ties each
 * page's controls to the window's copy of the settings. Init loads a page's fragment, clears the
 * control pointers it held, then has FindControls look the controls up by name and attach handlers
 * that write into form_.edited(). Refresh later shows that copy and the flow's state in the
 * controls. The buttons that act at once call the window and never touch the copy. Any lookup can
 * come back null, so each step checks its control first.
 */
#include "ui/windows/setting_pages.h"

#include <charconv>
#include <utility>

#include "model/main_window.h"
#include "resources/language_table.h"
#include "ui/toolkit/toolkit.h"
#include "ui/windows/setting_form.h"
#include "ui/windows/speed_input.h"

namespace ui::setting_components {
namespace {

// A name missing from the page and a control of another type both give null.
template <class T>
T* Named(Box& page, const char* name) {
  return dynamic_cast<T*>(page.FindByName(name));
}

// A null control gets no handler, so a row missing from a fragment simply stays inert.
void OnEvent(Control* control, EventType type, std::function<void()> action) {
  if (!control) return;
  control->AttachEvent(type, [action = std::move(action)](const Event&) {
    action();
    return true;
  });
}

// The language text of `key` with its "%s" filled in.
std::string Formatted(const std::string& key, const std::string& value) {
  return model::ApplyTextReplacements(Toolkit::Get().Text(key), {{"%s", value}});
}

}  // namespace

bool TabLabel::Load() {
  // On a failed load the label is left without its text.
  if (!LoadFragment("setting/tab_label.xml")) return false;
  if (auto* name = Named<Label>(*this, "tab_name")) name->SetTextId(text_key_);
  return true;
}

bool TabPage::Init() {
  if (!LoadFragment(fragment_)) return false;
  // Clearing first keeps a control absent from the fragment at null rather than pointing at one
  // from an earlier load.
  ForgetControls();
  FindControls();
  return true;
}

// ---- General ----------------------------------------------------------------------------------

void TabPageNormal::FindControls() {
  // The speed rows keep pointers into this copy, so their handlers write into the window's edited
  // settings for as long as the window lives.
  model::EnvSettings& copy = form_.edited();
  if (auto* box = Named<Control>(*this, "vbox_set_language")) box->SetVisible(true);
  languages_ = Named<Combo>(*this, "combo_set_language");
  FillLanguages();
  if (languages_) {
    languages_->AttachEvent(EventType::kSelect, [this](const Event&) {
      // The item data is the language index as text (see FillLanguages); it is taken only when
      // from_chars reads all of it, so "15" sets type 15 and its code, while empty or partly
      // numeric data leaves the copy unchanged.
      const std::string& data = languages_->ItemData(languages_->current());
      int index = 0;
      auto [end, error] = std::from_chars(data.data(), data.data() + data.size(), index);
      if (error == std::errc() && end == data.data() + data.size() && !data.empty()) {
        form_.edited().languageType = index;
        form_.edited().languageCode = std::string(resources::LanguageCode(index));
      }
      return true;
    });
  }
  if (auto* tip = Named<Control>(*this, "speed_tip"))
    tip->SetToolTipId("STRING_DOWNLOAD_LIMIT_TIP");
  if (auto* tip = Named<Control>(*this, "predlc_speed_tip")) {
    tip->SetToolTipId("STRING_PREDLC_LIMIT_TIP");
  }

  start_ = Named<CheckBox>(*this, "checkbox_start");
  OnEvent(start_, EventType::kSelect, [this] { form_.edited().automaticStart = true; });
  OnEvent(start_, EventType::kUnselect, [this] { form_.edited().automaticStart = false; });

  to_tray_ = Named<Option>(*this, "option_trayicon");
  exit_ = Named<Option>(*this, "option_exit");
  OnEvent(to_tray_, EventType::kSelect, [this] { form_.edited().closeToHide = true; });
  OnEvent(exit_, EventType::kSelect, [this] { form_.edited().closeToHide = false; });

  auto_on_ = Named<Option>(*this, "option_on");
  auto_off_ = Named<Option>(*this, "option_off");
  OnEvent(auto_on_, EventType::kSelect, [this] { form_.edited().autoUpdate = true; });
  OnEvent(auto_off_, EventType::kSelect, [this] { form_.edited().autoUpdate = false; });

  // The second row's controls carry the "predlc_" prefix, e.g. "predlc_option_limit_speed".
  FindSpeedRow(&game_, "", &copy.downloadLimit, &copy.downloadSpeed);
  FindSpeedRow(&predlc_, "predlc_", &copy.predlcLimit, &copy.predlcSpeed);
}

void TabPageNormal::FillLanguages() {
  if (!languages_) return;
  languages_->RemoveAllItems();
  const auto& table = resources::LanguageTable();
  // Items follow kLanguageOrder, not index order: the third item shows table[15] and carries "15";
  // the table must hold every index listed there.
  for (int index : kLanguageOrder) {
    languages_->AddItem(Toolkit::Get().Text(table[index].name_key), std::to_string(index),
                        "language_item");
  }
}

void TabPageNormal::FindSpeedRow(SpeedRow* row, const char* prefix, bool* limit_on,
                                 int32_t* speed) {
  const std::string p = prefix;
  row->no_limit = Named<Option>(*this, (p + "option_nolimit_speed").c_str());
  row->limit = Named<Option>(*this, (p + "option_limit_speed").c_str());
  row->field = Named<RichEdit>(*this, (p + "text_speed").c_str());
  row->limit_on = limit_on;
  row->speed = speed;
  RichEdit* field = row->field;
  // The handlers capture the field and the flag's address, not the page, and toggle the field's
  // enabling together with the flag.
  OnEvent(row->limit, EventType::kSelect, [limit_on, field] {
    *limit_on = true;
    if (field) field->SetEnabled(true);
  });
  OnEvent(row->no_limit, EventType::kSelect, [limit_on, field] {
    *limit_on = false;
    if (field) field->SetEnabled(false);
  });
  if (!field) return;
  // Each change shows the capped text, so typing "20000" shows "10240"; the comparison stops the
  // rewrite once the text is already capped.
  OnEvent(field, EventType::kTextChange, [field] {
    const std::string capped = CapTypedSpeed(field->text());
    if (capped != field->text()) field->SetEditText(capped);
  });
  // On leaving or Enter the field stores and shows the clamped value: "" and "50" both become 100.
  auto commit = [field, speed] {
    *speed = CommittedSpeed(field->text());
    field->SetEditText(std::to_string(*speed));
  };
  OnEvent(field, EventType::kKillFocus, commit);
  OnEvent(field, EventType::kReturn, commit);
}

void TabPageNormal::ForgetControls() {
  languages_ = nullptr;
  start_ = nullptr;
  to_tray_ = exit_ = auto_on_ = auto_off_ = nullptr;
  game_ = {};
  predlc_ = {};
}

void TabPageNormal::ShowSpeedRow(const SpeedRow& row) {
  // A row whose FindSpeedRow has not run since ForgetControls has no flag and shows nothing.
  if (!row.limit_on) return;
  if (*row.limit_on) {
    if (row.limit) row.limit->Selected(true, false);
  } else if (row.no_limit) {
    row.no_limit->Selected(true, false);
  }
  if (!row.field) return;
  row.field->SetEnabled(*row.limit_on);
  // A field being typed in keeps the player's text; it is read when the player leaves it.
  if (!row.field->IsFocused()) row.field->SetEditText(std::to_string(*row.speed));
}

void TabPageNormal::Refresh() {
  const model::EnvSettings& copy = form_.edited();
  if (languages_) {
    // A languageType outside the list leaves shown at -1.
    int shown = -1;
    for (int i = 0; i < languages_->count(); ++i) {
      if (languages_->ItemData(i) == std::to_string(copy.languageType)) shown = i;
    }
    languages_->SelectItem(shown, false);
  }
  if (start_) start_->Selected(copy.automaticStart, false);
  // Only the option matching the flag is selected; the other is left as it is.
  Option* close_choice = copy.closeToHide ? to_tray_ : exit_;
  if (close_choice) close_choice->Selected(true, false);
  Option* auto_choice = copy.autoUpdate ? auto_on_ : auto_off_;
  if (auto_choice) auto_choice->Selected(true, false);
  ShowSpeedRow(game_);
  ShowSpeedRow(predlc_);
}

// ---- Resources --------------------------------------------------------------------------------

void TabPageResource::FindControls() {
  if (auto* tip = Named<Control>(*this, "local_tip"))
    tip->SetToolTipId("STRING_RESOURCE_LOCAL_TIP");
  if (auto* tip = Named<Control>(*this, "repair_tip")) {
    tip->SetToolTipId("STRING_RESOURCE_REPAIR_TIP");
  }
  path_ = Named<Label>(*this, "text_game_path");
  find_ = Named<Button>(*this, "btn_find_game");
  repair_ = Named<Button>(*this, "btn_repair_game");
  if (find_) {
    // Finding the game goes through the window, which may cancel itself before acting.
    find_->AttachEvent(EventType::kClick, [this](const Event&) {
      form_.FindGame();
      return false;
    });
  }
  if (repair_) {
    repair_->AttachEvent(EventType::kClick, [this](const Event&) {
      // Disabled at once so a second click cannot repeat the repair; the next Refresh sets it from
      // FlowIdle again.
      repair_->SetEnabled(false);
      form_.RepairGame();
      return false;
    });
  }
}

void TabPageResource::ForgetControls() {
  path_ = nullptr;
  find_ = repair_ = nullptr;
}

void TabPageResource::Refresh() {
  if (path_) {
    const std::string& folder = form_.edited().gamePath;
    path_->SetText(folder);
    // A long folder is cut where its field ends; the whole of it shows on hover.
    path_->SetToolTip(folder);
  }
  // Finding the game is blocked only while a game-flow step runs, repair whenever the flow is not
  // idle.
  if (find_) find_->SetEnabled(!form_.GameFlowRunning());
  if (repair_) repair_->SetEnabled(form_.FlowIdle());
}

// ---- Version ----------------------------------------------------------------------------------

void TabPageVersion::FindControls() {
  launcher_version_ = Named<Label>(*this, "label_launcher_version");
  game_version_ = Named<Label>(*this, "label_game_version");
  launcher_update_ = Named<Button>(*this, "btn_launcher_update");
  game_update_ = Named<Button>(*this, "btn_game_update");
  if (launcher_update_) {
    launcher_update_->AttachEvent(EventType::kClick, [this](const Event&) {
      // Disabled at once against a second click, until a Refresh finds the flow idle.
      launcher_update_->SetEnabled(false);
      form_.UpdateLauncher();
      return false;
    });
  }
  if (game_update_) {
    game_update_->AttachEvent(EventType::kClick, [this](const Event&) {
      form_.UpdateGame();
      return false;
    });
  }
  // Each legal button opens its key in the channel's link table; a button absent from the fragment
  // is skipped.
  for (auto [name, key] :
       {std::pair{"btn_agreement", "Service"}, std::pair{"btn_privacy", "Privacy"}}) {
    if (auto* link = Named<Button>(*this, name)) {
      // Copied into a string so the handler owns its key.
      const std::string link_key = key;
      link->AttachEvent(EventType::kClick, [this, link_key](const Event&) {
        form_.OpenLink(link_key);
        return false;
      });
    }
  }
}

void TabPageVersion::ForgetControls() {
  launcher_version_ = game_version_ = nullptr;
  launcher_update_ = game_update_ = nullptr;
}

void TabPageVersion::Refresh() {
  // Both update buttons follow the flow here on every Refresh, which also re-enables a launcher
  // button disabled by its click.
  const bool idle = form_.FlowIdle();
  if (launcher_update_) launcher_update_->SetEnabled(idle);
  if (game_update_) game_update_->SetEnabled(idle);
  if (launcher_version_) {
    // Shows the window's last known texts; RequestVersions refreshes them from the worker and then
    // the page.
    launcher_version_->SetText(Formatted("STRING_VERSION_LABEL", form_.launcher_version()));
  }
  if (game_version_) {
    game_version_->SetText(Formatted("STRING_VERSION_LABEL", form_.game_version()));
  }
}

}  // namespace ui::setting_components
