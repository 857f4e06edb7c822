// The window base every launcher window derives from: it names its skin, is built from it, and
// reaches its controls by name. One window per skin; all calls on thread 0.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/message_loop.h"
#include "ui/toolkit/box.h"
#include "ui/toolkit/control.h"

namespace ui {

class HostWidget;
class Option;
class RichEdit;

// Window style bits a window is created with (kept for the window's own use; the toolkit's
// windows are frameless and draw their caption band from the skin).
inline constexpr uint32_t kStyleCaption = 0x00C00000;
inline constexpr uint32_t kStyleSysMenu = 0x00080000;
inline constexpr uint32_t kStyleSizingFrame = 0x00040000;
inline constexpr uint32_t kStyleMinimizeBox = 0x00020000;
inline constexpr uint32_t kStyleDialog = 0x00CE0000;

// The system command that asks a window to close.
inline constexpr uint32_t kSysCommandClose = 0xF060;

class WindowImplBase {
 public:
  WindowImplBase();
  virtual ~WindowImplBase();
  WindowImplBase(const WindowImplBase&) = delete;
  WindowImplBase& operator=(const WindowImplBase&) = delete;

  // The skin: a folder of the theme, a file in it, and the window's class name.
  virtual std::string GetSkinFolder() const = 0;
  virtual std::string GetSkinFile() const = 0;
  virtual std::string GetWindowClassName() const = 0;

  // Builds the window from its skin (the toolkit must be started) and calls InitWindow. The
  // parent (may be null) owns it on screen; `title` is the window title. False when the skin
  // cannot be read: the window then shows an empty root.
  bool Create(WindowImplBase* parent, std::string_view title, uint32_t style = kStyleDialog);
  // Non-modal.
  void ShowWindow(bool show = true);
  // Shown with its parent disabled until this window closes.
  void ShowModal();
  void CenterWindow();
  // The window's rectangle on the screen, and a move of its top-left corner there.
  Rect ScreenRect() const;
  void MoveTo(int x, int y);
  // A control's rectangle on the screen (its window's place plus its place in the window).
  Rect ScreenRectOf(const Control& control) const;
  // Restores the window when minimised and asks the window system to give it the focus.
  void BringToFront();
  void Minimize();
  bool IsMinimized() const;
  // Closes (hides and unregisters) the window, and before it the open windows it owns; `code` is
  // handed to OnClose. The object is
  // deleted later on thread 0 when `delete_on_close` is set (the default for windows made with
  // new); tests keep it for inspection.
  void Close(int code = 0);
  bool IsOpen() const { return open_; }
  bool IsVisible() const;
  void SetDeleteOnClose(bool on) { delete_on_close_ = on; }
  bool delete_on_close() const { return delete_on_close_; }
  // Before Create: a transient pop-up (closed by a click outside) that the window list leaves
  // out, such as a drop list.
  void SetPopup(bool on) { popup_ = on; }
  // Before Create: a window that shows over its owner without taking the focus or the pointer
  // from it (a hover card that must not end the hover that opened it).
  void SetNoActivate(bool on) { no_activate_ = on; }
  WindowImplBase* parent_window() const { return parent_; }
  uint32_t style() const { return style_; }
  const std::string& title() const { return title_; }
  // The skin's size, and the caption band that drags the window.
  SizeValue skin_size() const { return size_; }
  const Edges& caption() const { return caption_; }

  // The window was registered, or became the last open window again because another one was
  // removed: what waited for the other windows may be applied now. The base does nothing.
  virtual void OnBecameLastWindow() {}
  // System commands; the default closes the window on kSysCommandClose.
  virtual void OnSysCommand(uint32_t command);
  // Keys the window gets when no control used them (Escape, Return): key codes below.
  virtual bool OnKey(int key);
  static constexpr int kKeyEscape = 0x1B;
  static constexpr int kKeyReturn = 0x0D;

  // Typed lookup by name; null when the skin has no such control or it has another kind.
  Control* FindControl(std::string_view name) const;
  template <class T>
  T* Find(std::string_view name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  Box* root() const { return root_.get(); }
  // Handlers for an event of any control of the window (after the control's own handlers).
  void AttachEvent(EventType type, EventHandler handler);

  // Wraps a callback so that it does nothing once this window is gone.
  template <class F>
  auto ToWeakCallback(F f) {
    return [weak = std::weak_ptr<bool>(alive_), f = std::move(f)](auto&&... args) {
      if (auto locked = weak.lock()) return f(std::forward<decltype(args)>(args)...);
      using R = decltype(f(std::forward<decltype(args)>(args)...));
      if constexpr (!std::is_void_v<R>) return R{};
    };
  }
  // Posts a task to a framework thread; on thread 0 it is dropped once the window is gone.
  void PostTask(int thread_id, base::Task task, int64_t delay_us = 0, int repeat = 1);

  // Rebuilds the window from its skin (after a language change) and calls InitWindow again.
  void ReloadSkin();
  // Lays out now (normally done before the next paint) and paints into an image file.
  void Layout();
  bool SaveImage(const std::string& png_path);

  // Input, as the host delivers it (window coordinates); also used by tests.
  void MouseMove(int x, int y);
  void MouseDown(int x, int y);
  void MouseUp(int x, int y);
  void MouseLeave();
  void Wheel(int x, int y, int delta);

  // Bookkeeping for controls.
  Control* hot_control() const { return hot_; }
  Control* pushed_control() const { return pushed_; }
  Control* focused_control() const { return focused_; }
  void SetFocusControl(Control* control);
  // A control is going away: no hover, press or focus may point at it any more.
  void ControlDestroyed(Control* control);
  // A control was hidden: hover, press and focus inside it end.
  void ControlHidden(Control* control);
  // Window-wide handlers (AttachEvent above); false when one stopped the event.
  bool RunWindowHandlers(const Event& event);
  std::weak_ptr<void> LiveToken(const Control* control);
  std::vector<Option*> GroupMembers(std::string_view group) const;
  void NeedLayout();
  void NeedPaint();
  void RegisterEdit(RichEdit* edit);
  void UnregisterEdit(RichEdit* edit);
  HostWidget* host() const { return host_.get(); }
  // The window's control factory, for the skin builder.
  std::unique_ptr<Control> MakeCustomControl(std::string_view kind) { return CreateControl(kind); }
  void PaintAll(PaintContext& context);

 protected:
  // Runs after every build from the skin (creation and language reload): find controls here.
  virtual void InitWindow() {}
  // Called once the window has closed, before it is deleted.
  virtual void OnClose(int /*code*/) {}
  // Builds elements the toolkit does not know (for example a web view); null leaves a plain
  // control in their place.
  virtual std::unique_ptr<Control> CreateControl(std::string_view kind);

 private:
  void BuildFromSkin();
  // Closes the open windows this one owns.
  void CloseOwnedWindows();
  void UpdateHot(int x, int y);
  void SyncEdits();

  std::unique_ptr<HostWidget> host_;
  std::unique_ptr<Box> root_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  WindowImplBase* parent_ = nullptr;
  uint32_t style_ = 0;
  std::string title_;
  SizeValue size_{400, 300};
  Edges caption_;
  bool open_ = false;
  bool modal_ = false;
  bool delete_on_close_ = true;
  bool popup_ = false;
  bool no_activate_ = false;
  bool layout_pending_ = true;
  std::vector<Control*> hover_chain_;  // under the pointer, innermost first
  Control* hot_ = nullptr;
  Control* pushed_ = nullptr;
  Control* focused_ = nullptr;
  std::map<const Control*, std::shared_ptr<int>> live_tokens_;
  std::set<RichEdit*> edits_;
  std::map<EventType, std::vector<EventHandler>> window_handlers_;
  bool dragging_ = false;
  int drag_x_ = 0;
  int drag_y_ = 0;
};

}  // namespace ui
