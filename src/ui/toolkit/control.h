// Controls of the toolkit: a tree of plain objects laid out and painted by their window. This
// header and the other public ones carry no Qt types; windows are written against them alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/skin_document.h"
#include "ui/toolkit/skin_values.h"

namespace ui {

class Box;
class PaintContext;
class WindowImplBase;

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool Contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  bool operator==(const Rect&) const = default;
};

enum class EventType {
  kClick,
  kSelect,
  kUnselect,
  kButtonDown,
  kMouseEnter,
  kMouseLeave,
  kKillFocus,
  kReturn,
  kTextChange,
  kScrollChange,
};

class Control;
struct Event {
  EventType type = EventType::kClick;
  Control* sender = nullptr;
};
// Returns whether the event goes on (to later handlers and to the bubbled handlers above).
using EventHandler = std::function<bool(const Event&)>;

// The four looks of a control; also the index of its state images and text colours.
enum class ControlState { kNormal = 0, kHot = 1, kPushed = 2, kDisabled = 3 };

class Control {
 public:
  explicit Control(std::string kind = "Control");
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // The element name of the skin ("Button", "HBox"...).
  const std::string& kind() const { return kind_; }
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Applies one skin attribute; unknown names are ignored. Overridden by kinds with their own.
  virtual void SetAttribute(std::string_view name, std::string_view value);
  void ApplyAttributes(const Attributes& attributes);
  // Applies the attributes of the blank-separated classes of global.xml, in order. The
  // control keeps its width and height across the change.
  void SetClass(std::string_view classes);
  const std::string& class_names() const { return class_names_; }

  // Text: plain, or a language key resolved now and again after a language reload.
  void SetText(std::string text);
  void SetTextId(std::string key);
  const std::string& text() const { return text_; }
  const std::string& text_id() const { return text_id_; }

  void SetVisible(bool visible);
  bool IsVisible() const { return visible_; }
  // Visible itself and through every ancestor.
  bool IsShown() const;
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }

  void SetBkColor(std::string colour);
  void SetBkImage(std::string image);
  const std::string& bk_image() const { return bk_image_; }
  void SetStateImage(ControlState state, std::string image);
  const std::string& state_image(ControlState state) const {
    return state_images_[static_cast<int>(state)];
  }
  void SetStateTextColor(ControlState state, std::string colour);
  const std::string& state_text_color(ControlState state) const {
    return state_text_colours_[static_cast<int>(state)];
  }
  void SetTextColor(std::string colour) { SetStateTextColor(ControlState::kNormal, colour); }
  void SetFont(std::string font_id);
  void SetToolTip(std::string text);
  void SetToolTipId(std::string key);
  const std::string& tooltip() const { return tooltip_; }
  void SetUserData(std::string data) { user_data_ = std::move(data); }
  const std::string& user_data() const { return user_data_; }

  void SetFixedWidth(Length width);
  void SetFixedHeight(Length height);
  Length fixed_width() const { return width_; }
  Length fixed_height() const { return height_; }
  void SetMargin(Edges margin);
  const Edges& margin() const { return margin_; }
  void SetMouseEnabled(bool on) { mouse_ = on; }
  bool IsMouseEnabled() const { return mouse_; }
  bool hand_cursor() const { return hand_cursor_; }
  HAlign halign() const { return halign_; }
  VAlign valign() const { return valign_; }
  int max_width() const { return max_width_; }
  int max_height() const { return max_height_; }

  // Placement in window coordinates, set by the parent's layout.
  const Rect& pos() const { return pos_; }
  virtual void SetPos(const Rect& rect);
  // The size this control wants inside `available` (auto sizes measured, stretch ignored).
  virtual SizeValue EstimateSize(SizeValue available);
  // Asks the window to lay out again (after a size or visibility change) and repaint.
  void Relayout();
  void Invalidate();

  void AttachEvent(EventType type, EventHandler handler);
  // Handlers that also receive the events of every control inside this one.
  void AttachBubbledEvent(EventType type, EventHandler handler);
  // Runs this control's handlers, then the bubbled handlers of its ancestors; false when a
  // handler stopped the event.
  bool FireEvent(EventType type);

  Box* parent() const { return parent_; }
  WindowImplBase* window() const { return window_; }
  virtual void SetWindow(WindowImplBase* window, Box* parent);

  // The deepest visible control under the point that takes the mouse.
  virtual Control* FindAt(int x, int y);
  virtual Control* FindByName(std::string_view name);
  // Re-resolves language keys and images after a language reload.
  virtual void RefreshTexts();

  void SetFocus();
  bool IsFocused() const;
  bool IsHot() const;
  bool IsPushed() const;

  // Input from the window (already hit-tested); the default does nothing.
  virtual bool WantsClicks() const { return false; }
  virtual void OnMouseDown() {}
  virtual void OnClick() {}
  virtual void OnMouseEnter() {}
  virtual void OnMouseLeave() {}
  virtual void OnFocusLost() {}
  virtual bool OnWheel(int /*delta*/) { return false; }
  virtual bool AcceptsFocus() const { return false; }

  virtual void Paint(PaintContext& context);

 protected:
  virtual void PaintBackground(PaintContext& context);
  virtual void PaintStateImage(PaintContext& context);
  virtual void PaintText(PaintContext& context);
  virtual void PaintChildren(PaintContext&) {}
  ControlState CurrentState() const;
  // The text alignment when the skin gives none: left and vertically centred.
  virtual TextAlign DefaultTextAlign() const { return {HAlign::kLeft, VAlign::kCenter}; }
  // A size of the content (text or background image) for "auto".
  virtual SizeValue ContentSize(int available_width);
  // The colour name for the current state's text (falls back to normal).
  std::string TextColourName() const;

  std::string kind_;
  std::string name_;
  std::string class_names_;
  std::string text_;
  std::string text_id_;
  std::string tooltip_;
  std::string tooltip_id_;
  std::string user_data_;
  std::string font_;
  std::string bk_colour_;
  std::string hot_colour_;
  std::string pushed_colour_;
  std::string selected_colour_;
  std::string bk_image_;
  std::string bk_image_shown_;  // after the language rule
  bool bk_image_adapt_language_ = false;
  std::array<std::string, 4> state_images_;
  std::array<std::string, 4> state_text_colours_;
  std::string focused_image_;
  Edges text_padding_;
  std::optional<TextAlign> text_align_;
  bool single_line_ = true;
  Length width_ = Length::Stretch();
  Length height_ = Length::Stretch();
  int min_width_ = 0;
  int min_height_ = 0;
  int max_width_ = 0;   // 0: none
  int max_height_ = 0;  // 0: none
  Edges margin_;
  HAlign halign_ = HAlign::kLeft;
  VAlign valign_ = VAlign::kTop;
  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_ = true;
  bool hand_cursor_ = false;
  bool fade_hot_ = false;
  Rect pos_;
  Box* parent_ = nullptr;
  WindowImplBase* window_ = nullptr;

 private:
  void ApplyLanguageToImage();
  std::map<EventType, std::vector<EventHandler>> handlers_;
  std::map<EventType, std::vector<EventHandler>> bubbled_;
  friend class WindowImplBase;
};

}  // namespace ui
