// English texts of the language keys the console shows (message boxes and their buttons, the game
// button), until the console reads the language files. Keys outside the table have no text: a
// front end then says what the box is about in its own words instead of showing the raw key.
#pragma once

#include <string>
#include <string_view>

#include "model/main_window.h"

namespace frontend {

// The English text of `key`; empty when the key is not in the table.
std::string_view EnglishText(std::string_view key);

// The English text of a box's content with its replacements applied; "(no text)" for an unknown
// key, so that no raw key reaches the player.
std::string EnglishBoxContent(const model::MessageBoxRequest& box);
// A button's English label; `fallback` for an unknown key.
std::string EnglishButton(std::string_view key, std::string_view fallback);

}  // namespace frontend
