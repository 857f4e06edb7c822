// Texts of language keys for the front ends: the loaded language's text, else the built-in
// English text of the keys the console shows (message boxes and their buttons, the game button,
// the flow's states), so that a language file that lacks a key still gives a readable line.
// Keys in neither have no text: a front end then says what the box is about in its own words
// instead of showing the raw key.
#pragma once

#include <string>
#include <string_view>

#include "model/main_window.h"

namespace resources {
class LanguageTexts;
}

namespace frontend {

enum class FlowStep;

// The English text of `key`; empty when the key is not in the table.
std::string_view EnglishText(std::string_view key);

// The English text of a box's content with its replacements applied; "(no text)" for an unknown
// key, so that no raw key reaches the player.
std::string EnglishBoxContent(const model::MessageBoxRequest& box);
// A button's English label; `fallback` for an unknown key.
std::string EnglishButton(std::string_view key, std::string_view fallback);

// A failure's text as the reports carry it: an error text that is a language key (the
// pre-download's version refusals) becomes its English text; any other text stays as it is.
// The launcher model's error text reader (LauncherModel::SetErrorTextReader).
std::string EnglishErrorText(const std::string& text);
// A box's detail as a front end shows it: each line that is a language key becomes its text in
// the loaded language, else its English text; other lines stay as they are.
std::string BoxDetail(const resources::LanguageTexts& texts, const std::string& detail);

// The text of `key` in the loaded language, else its English text; empty when neither has it.
std::string KeyText(const resources::LanguageTexts& texts, std::string_view key);
// A box's content in the loaded language with its replacements applied; "(no text)" when the
// key has no text anywhere.
std::string BoxContent(const resources::LanguageTexts& texts, const model::MessageBoxRequest& box);
// A button's label in the loaded language; `fallback` when the key has no text anywhere.
std::string ButtonText(const resources::LanguageTexts& texts, std::string_view key,
                       std::string_view fallback);
// The text of `key` with its first "%ls" or "%s" filled with `value`. An empty value also takes
// the separator before the placeholder (": ", " "), so "Update Launcher: %ls" reads "Update
// Launcher".
std::string FormatKeyText(const resources::LanguageTexts& texts, std::string_view key,
                          std::string_view value);
// The language key that names a step of the flow for the player (the texts the windows show
// for it); empty for steps the player is not shown.
std::string_view StepKey(FlowStep step);

}  // namespace frontend
