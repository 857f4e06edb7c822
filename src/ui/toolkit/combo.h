// A drop-down list: shows the selected item's text; a click opens the list of items below it.
#pragma once

#include <memory>
#include <vector>

#include "ui/toolkit/controls.h"

namespace ui {

class Combo : public Button {
 public:
  Combo();
  ~Combo() override;

  void SetAttribute(std::string_view name, std::string_view value) override;
  void OnClick() override;

  // Adds an item (its text, user data and optional class of global.xml); returns its index.
  int AddItem(std::string text, std::string user_data = {}, std::string class_names = {});
  void RemoveAllItems();
  int count() const { return static_cast<int>(items_.size()); }
  // Selects an item (-1: none) and shows its text; `notify` fires "select".
  bool SelectItem(int index, bool notify = false);
  int current() const { return current_; }
  const std::string& ItemText(int index) const;
  const std::string& ItemData(int index) const;
  // The open drop list, if any (tests click its items through the combo).
  bool IsDropped() const;
  void CloseDrop();

 protected:
  TextAlign DefaultTextAlign() const override { return {HAlign::kLeft, VAlign::kCenter}; }

 private:
  struct Item {
    std::string text;
    std::string user_data;
    std::string class_names;
  };
  struct Drop;
  std::vector<Item> items_;
  int current_ = -1;
  Attributes drop_attributes_;
  std::unique_ptr<Drop> drop_;
  friend struct Drop;
};

}  // namespace ui
