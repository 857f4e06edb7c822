// How the player answers a dialog: its buttons, and Escape and Return, which every dialog takes
// the same way (Escape dismisses, Return confirms).
#pragma once

#include <functional>
#include <string_view>

namespace ui {

class Button;
class WindowImplBase;

// A click on the button `name` of `dialog` runs `action`. Returns the button, or null (and wires
// nothing) when the skin has no such button.
Button* OnButtonClick(WindowImplBase& dialog, std::string_view name, std::function<void()> action);

// Escape runs `dismiss`, Return runs `confirm`; true when `key` was one of the two, false for
// any other key (left to the window).
bool OnDialogKey(int key, const std::function<void()>& dismiss,
                 const std::function<void()>& confirm);

}  // namespace ui
