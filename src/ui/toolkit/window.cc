/*
 * Gives each window a Qt host widget and a control tree built from its skin file, read through
 * Toolkit, and keeps it on Toolkit's window list while open (popups excepted). Host input arrives
 * through MouseMove, MouseDown, MouseUp, Wheel and MouseLeave; UpdateHot keeps the hover chain and
 * the hot, pushed and focused pointers, which ControlDestroyed and ControlHidden clear when
 * controls go away. The shared alive_ flag is watched through weak copies by posted tasks, handler
 * loops and hover callbacks, so each stops once the window is deleted. Close closes owned windows
 * first, leaves the list, calls OnClose and may post the window's own deletion.
 */
#include "ui/toolkit/window.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "base/framework_thread.h"
#include "ui/toolkit/controls.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/rich_edit.h"
#include "ui/toolkit/skin_builder.h"
#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

// True when `control` is `ancestor` or lies below it, found by walking parent links; a null
// `control` gives false.
bool IsInside(const Control* control, const Control* ancestor) {
  for (const Control* c = control; c; c = c->parent()) {
    if (c == ancestor) return true;
  }
  return false;
}

// Depth-first, in tree order, descending only through Box children, so an Option placed in any
// other container is not found.
void CollectOptions(Control* control, std::string_view group, std::vector<Option*>& out) {
  if (auto* option = dynamic_cast<Option*>(control)) {
    if (option->group() == group) out.push_back(option);
  }
  if (auto* box = dynamic_cast<Box*>(control)) {
    for (int i = 0; i < box->count(); ++i) CollectOptions(box->ItemAt(i), group, out);
  }
}

}  // namespace

WindowImplBase::WindowImplBase() : root_(std::make_unique<Box>()) {}

// Owned windows close before the alive flag drops, so they still see a live owner.
WindowImplBase::~WindowImplBase() {
  CloseOwnedWindows();
  *alive_ = false;
  alive_.reset();
  if (open_) {
    open_ = false;
    if (!popup_) Toolkit::Get().RemoveWindow(this);
  }
  // Only a window deleted while still modal reaches this, because Close clears modal_ after
  // re-enabling the owner itself.
  if (modal_ && parent_ && parent_->host_) parent_->host_->setEnabled(true);
  // Controls first, while the window's bookkeeping is still in place.
  root_.reset();
  if (host_) {
    // Owned windows (open or closed and waiting for their deletion) keep their own host: Qt would
    // delete it with this one under them.
    for (QObject* child : host_->children()) {
      // An owned window's parent_ is cleared so its later Close or deletion does not touch this
      // deleted owner.
      auto* owned = dynamic_cast<HostWidget*>(child);
      if (!owned) continue;
      owned->hide();
      owned->setParent(nullptr);
      if (WindowImplBase* window = owned->window()) window->parent_ = nullptr;
    }
    host_->Detach();
    host_->hide();
    host_.reset();
  }
}

// The host's flags follow the first match among popup, no-activate tool, owned window, and
// otherwise a parentless top-level. Returns true only when the skin produced at least one control.
bool WindowImplBase::Create(WindowImplBase* parent, std::string_view title, uint32_t style) {
  parent_ = parent;
  title_ = std::string(title);
  style_ = style;
  QWidget* parent_widget = parent && parent->host_ ? parent->host_.get() : nullptr;
  host_ = std::make_unique<HostWidget>(this);
  if (popup_) {
    host_->setParent(parent_widget, Qt::Popup | Qt::FramelessWindowHint);
  } else if (no_activate_) {
    host_->setParent(parent_widget,
                     Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    host_->setAttribute(Qt::WA_ShowWithoutActivating);
  } else if (parent_widget) {
    // An owned top-level window: stays above its owner, not inside it.
    host_->setParent(parent_widget, Qt::Window | Qt::FramelessWindowHint);
  }
  host_->setWindowTitle(QString::fromStdString(title_));
  BuildFromSkin();
  open_ = true;
  // Popups never join Toolkit's list, so FindWindow, ReloadLanguage and Shutdown never see them.
  if (!popup_) Toolkit::Get().AddWindow(this);
  return root_ && root_->count() > 0;
}

// Replacing root_ destroys the old controls, so the hot, pushed and focused pointers are cleared
// first. A folder "main" with file "skin.xml" gives "main/skin.xml", read inside the theme.
void WindowImplBase::BuildFromSkin() {
  hot_ = pushed_ = focused_ = nullptr;
  root_ = std::make_unique<Box>();
  root_->SetWindow(this, nullptr);
  std::string path =
      GetSkinFolder().empty() ? GetSkinFile() : GetSkinFolder() + "/" + GetSkinFile();
  SkinElement skin;
  auto xml = Toolkit::Get().ReadThemeFile(path);
  // When reading or parsing fails the root stays empty and the host keeps the previous size_.
  if (xml && ParseSkin(*xml, Toolkit::Get().style(), skin).ok) {
    if (const std::string* size = skin.Attribute("size")) size_ = ParseSizeValue(*size);
    if (const std::string* caption = skin.Attribute("caption")) caption_ = ParseEdges(*caption);
    // A skin size of "0,300" becomes width 1; any side above 8192 becomes 8192.
    size_.width = std::clamp(size_.width, 1, 8192);
    size_.height = std::clamp(size_.height, 1, 8192);
    // The window's single child is the top box; more children are laid over it.
    for (const SkinElement& child : skin.children) {
      if (auto control = BuildControl(child, this)) root_->Add(std::move(control));
    }
  }
  host_->resize(size_.width, size_.height);
  layout_pending_ = true;
  // InitWindow runs once the controls exist and before the first layout.
  InitWindow();
  Layout();
}

// Called by Toolkit::ReloadLanguage on each open window.
void WindowImplBase::ReloadSkin() {
  if (!host_) return;
  BuildFromSkin();
  host_->update();
}

void WindowImplBase::ShowWindow(bool show) {
  if (!host_) return;
  if (show) {
    Layout();
    host_->show();
    // The offscreen platform (previews, tests) has no stacking to change.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) host_->raise();
  } else {
    host_->hide();
  }
}

void WindowImplBase::BringToFront() {
  if (!host_) return;
  // A minimized window is restored before it is raised; on the offscreen platform only that
  // restore happens.
  if (host_->isMinimized()) host_->showNormal();
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  host_->raise();
  host_->activateWindow();
}

void WindowImplBase::Minimize() {
  if (host_) host_->showMinimized();
}

bool WindowImplBase::IsMinimized() const {
  return host_ && host_->isMinimized();
}

// Returns at once, with no loop of its own; the owner stays disabled until Close or the destructor
// re-enables it.
void WindowImplBase::ShowModal() {
  modal_ = true;
  if (parent_ && parent_->host_) parent_->host_->setEnabled(false);
  // The owner's disabled state reaches its child windows, this one included, and the window
  // system drops a pointer's clicks on a disabled window: the dialog itself stays enabled.
  if (host_) host_->setEnabled(true);
  CenterWindow();
  ShowWindow(true);
  if (host_) host_->activateWindow();
}

// Uses size_ from the skin, not the host's current size: an area centered at (500,400) and a
// 300x200 window move the host to (350,300). An empty area, such as with no screen, leaves it in
// place.
void WindowImplBase::CenterWindow() {
  if (!host_) return;
  QRect area;
  if (parent_ && parent_->host_ && parent_->host_->isVisible()) {
    area = parent_->host_->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isEmpty()) return;
  host_->move(area.center() - QPoint(size_.width / 2, size_.height / 2));
}

Rect WindowImplBase::ScreenRect() const {
  if (!host_) return {};
  const QRect area = host_->geometry();
  return {area.x(), area.y(), area.width(), area.height()};
}

void WindowImplBase::MoveTo(int x, int y) {
  if (host_) host_->move(x, y);
}

// The control's position is relative to the host; host geometry excludes the window frame.
Rect WindowImplBase::ScreenRectOf(const Control& control) const {
  const Rect window = ScreenRect();
  const Rect& place = control.pos();
  return {window.x + place.x, window.y + place.y, place.width, place.height};
}

bool WindowImplBase::IsVisible() const {
  return host_ && host_->isVisible();
}

// Copied first because each Close removes a window from Toolkit's list; only direct children are
// taken, and each closes its own in turn.
void WindowImplBase::CloseOwnedWindows() {
  std::vector<WindowImplBase*> owned;
  for (WindowImplBase* window : Toolkit::Get().windows()) {
    if (window != this && window->parent_ == this) owned.push_back(window);
  }
  for (WindowImplBase* window : owned) window->Close(0);
}

void WindowImplBase::Close(int code) {
  // The open_ check makes repeated calls, including those from CloseOwnedWindows and Shutdown, do
  // nothing.
  if (!open_) return;
  // Windows owned by this one (its dialogs) close first, so each still gives its answer and
  // none stays open over a window that is gone.
  CloseOwnedWindows();
  open_ = false;
  if (host_) host_->hide();
  if (modal_ && parent_ && parent_->host_) {
    parent_->host_->setEnabled(true);
    parent_->host_->activateWindow();
  }
  modal_ = false;
  if (!popup_) Toolkit::Get().RemoveWindow(this);
  OnClose(code);
  if (delete_on_close_) {
    // Deleted once the current event (perhaps a click inside this window) has unwound.
    std::weak_ptr<bool> weak = alive_;
    // The weak check skips the deletion if the window was already deleted, as Shutdown does.
    base::PostTask(base::kUiThread, [this, weak] {
      if (weak.lock()) delete this;
    });
  }
}

void WindowImplBase::OnSysCommand(uint32_t command) {
  if (command == kSysCommandClose) Close(0);
}

bool WindowImplBase::OnKey(int) {
  return false;
}

Control* WindowImplBase::FindControl(std::string_view name) const {
  if (!root_ || name.empty()) return nullptr;
  return root_->FindByName(name);
}

void WindowImplBase::AttachEvent(EventType type, EventHandler handler) {
  if (handler) window_handlers_[type].push_back(std::move(handler));
}

// The list is copied so handlers may attach more. The first handler returning false stops the rest
// and makes the result false, as does the window being deleted; an event type with no handlers
// gives true.
bool WindowImplBase::RunWindowHandlers(const Event& event) {
  auto it = window_handlers_.find(event.type);
  if (it == window_handlers_.end()) return true;
  std::weak_ptr<bool> weak = alive_;
  auto list = it->second;
  for (auto& handler : list) {
    if (!handler(event)) return false;
    if (weak.expired()) return false;
  }
  return true;
}

// The task is dropped, not run, once this window is gone.
void WindowImplBase::PostTask(int thread_id, base::Task task, int64_t delay_us, int repeat) {
  std::weak_ptr<bool> weak = alive_;
  base::PostTask(
      thread_id,
      [weak, task = std::move(task)] {
        if (weak.lock()) task();
      },
      delay_us, repeat);
}

// Uses the host's actual size when there is a host, so user resizes are followed; native edit
// fields are re-synced after each layout.
void WindowImplBase::Layout() {
  if (!root_) return;
  int w = host_ ? host_->width() : size_.width;
  int h = host_ ? host_->height() : size_.height;
  root_->SetPos({0, 0, w, h});
  layout_pending_ = false;
  SyncEdits();
}

// A layout requested by NeedLayout is done lazily here, before the paint that needs it.
void WindowImplBase::PaintAll(PaintContext& context) {
  if (layout_pending_) Layout();
  if (root_) root_->Paint(context);
}

bool WindowImplBase::SaveImage(const std::string& png_path) {
  if (!host_) return false;
  Layout();
  // The host's render includes native children (edit fields) over the painted controls.
  QImage image(host_->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  host_->ensurePolished();
  host_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.save(QString::fromStdString(png_path), "PNG");
}

// The chain runs from the hit control up to, but not including, the root. Pointing at a label
// inside a button inside a box gives the chain [label, button, box], and hot becomes the button if
// the label takes no clicks.
void WindowImplBase::UpdateHot(int x, int y) {
  Control* hit = root_ ? root_->FindAt(x, y) : nullptr;
  std::vector<Control*> chain;
  for (Control* c = hit; c && c != root_.get(); c = c->parent()) chain.push_back(c);
  // The hover look and the clicks belong to the nearest control that takes clicks.
  Control* hot = nullptr;
  for (Control* c : chain) {
    if (c->WantsClicks()) {
      hot = c;
      break;
    }
  }
  auto contains = [](const std::vector<Control*>& list, Control* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
  };
  // Every control the pointer left, innermost first, then every one it entered, outermost
  // first: moving onto a child does not leave its parent. Handlers may delete controls, so
  // each one is checked through its token before it is called.
  std::vector<std::pair<Control*, std::weak_ptr<void>>> left, entered;
  for (Control* c : hover_chain_) {
    if (!contains(chain, c)) left.emplace_back(c, LiveToken(c));
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!contains(hover_chain_, *it)) entered.emplace_back(*it, LiveToken(*it));
  }
  hover_chain_ = chain;
  hot_ = hot;
  std::weak_ptr<bool> weak = alive_;
  for (auto& [c, token] : left) {
    if (token.expired()) continue;
    c->OnMouseLeave();
    if (weak.expired()) return;
    if (token.expired()) continue;
    c->FireEvent(EventType::kMouseLeave);
    if (weak.expired()) return;
  }
  for (auto& [c, token] : entered) {
    // A leave handler may have run UpdateHot again and changed hover_chain_, so a control no
    // longer in it gets no enter.
    if (token.expired() || !contains(hover_chain_, c)) continue;
    c->OnMouseEnter();
    if (weak.expired()) return;
    if (token.expired()) continue;
    c->FireEvent(EventType::kMouseEnter);
    if (weak.expired()) return;
  }
  if (host_) {
    host_->setCursor(hot_ && hot_->hand_cursor() && hot_->IsEnabled() ? Qt::PointingHandCursor
                                                                      : Qt::ArrowCursor);
    host_->update();
  }
}

// Window-local coordinates are compared with the press point, so each move shifts the host by the
// pointer's offset from where the drag began.
void WindowImplBase::MouseMove(int x, int y) {
  if (dragging_ && host_) {
    host_->move(host_->pos() + QPoint(x - drag_x_, y - drag_y_));
    return;
  }
  UpdateHot(x, y);
}

// An enabled clickable control is pressed, and focused if it accepts focus; otherwise a focusable
// control only takes focus; otherwise focus clears and a caption-band press may start a drag.
void WindowImplBase::MouseDown(int x, int y) {
  UpdateHot(x, y);
  Control* target = hot_;
  if (target && target->IsEnabled() && target->WantsClicks()) {
    pushed_ = target;
    if (target->AcceptsFocus()) SetFocusControl(target);
    target->OnMouseDown();
    if (host_) host_->update();
    return;
  }
  if (target && target->AcceptsFocus()) {
    SetFocusControl(target);
    return;
  }
  SetFocusControl(nullptr);
  // A press in the caption band, off any clickable control, drags the window.
  int w = host_ ? host_->width() : size_.width;
  // With caption edges left 0, right 100, top 0, bottom 30 and width 800, a drag starts for x in
  // [0,700) and y in [0,30).
  if (x >= caption_.left && x < w - caption_.right && y >= caption_.top && y < caption_.bottom) {
    dragging_ = true;
    drag_x_ = x;
    drag_y_ = y;
  }
}

// OnClick fires only when the release lands on the same control that was pressed and it is still
// enabled and shown.
void WindowImplBase::MouseUp(int x, int y) {
  dragging_ = false;
  Control* pushed = pushed_;
  pushed_ = nullptr;
  if (!pushed) return;
  std::weak_ptr<bool> weak = alive_;
  UpdateHot(x, y);
  if (weak.expired()) return;
  if (host_) host_->update();
  if (pushed == hot_ && pushed->IsEnabled() && pushed->IsShown()) pushed->OnClick();
}

// A point far outside the window hits nothing, so every hovered control is left.
void WindowImplBase::MouseLeave() {
  UpdateHot(-1000000, -1000000);
}

// The wheel goes to the control under the pointer, then up its parents until one handles it.
void WindowImplBase::Wheel(int x, int y, int delta) {
  Control* c = root_ ? root_->FindAt(x, y) : nullptr;
  for (; c; c = c->parent()) {
    if (c->OnWheel(delta)) return;
  }
}

// focused_ changes before the old control hears of it, so a re-entrant call sees the new focus;
// the new control is told nothing unless it is a RichEdit.
void WindowImplBase::SetFocusControl(Control* control) {
  if (focused_ == control) return;
  Control* old = focused_;
  focused_ = control;
  std::weak_ptr<bool> weak = alive_;
  if (old) {
    old->OnFocusLost();
    if (weak.expired()) return;
    old->FireEvent(EventType::kKillFocus);
  }
  if (weak.expired()) return;
  if (auto* edit = dynamic_cast<RichEdit*>(focused_)) edit->TakeFocus();
  if (host_) host_->update();
}

// Erasing the token expires every weak copy, so pending hover callbacks skip this control.
void WindowImplBase::ControlDestroyed(Control* control) {
  std::erase(hover_chain_, control);
  if (hot_ == control) hot_ = nullptr;
  if (pushed_ == control) pushed_ = nullptr;
  if (focused_ == control) focused_ = nullptr;
  live_tokens_.erase(control);
  NeedLayout();
}

// Clears pointers into the hidden subtree without firing leave events.
void WindowImplBase::ControlHidden(Control* control) {
  std::erase_if(hover_chain_, [control](Control* c) { return IsInside(c, control); });
  if (IsInside(hot_, control)) hot_ = nullptr;
  if (IsInside(pushed_, control)) pushed_ = nullptr;
  if (IsInside(focused_, control)) focused_ = nullptr;
}

// One token per control, made on first request and kept until ControlDestroyed.
std::weak_ptr<void> WindowImplBase::LiveToken(const Control* control) {
  auto& token = live_tokens_[control];
  if (!token) token = std::make_shared<int>(0);
  return token;
}

std::vector<Option*> WindowImplBase::GroupMembers(std::string_view group) const {
  std::vector<Option*> out;
  if (root_) CollectOptions(root_.get(), group, out);
  return out;
}

void WindowImplBase::NeedLayout() {
  layout_pending_ = true;
  NeedPaint();
}

void WindowImplBase::NeedPaint() {
  if (host_) host_->update();
}

void WindowImplBase::RegisterEdit(RichEdit* edit) {
  edits_.insert(edit);
}

void WindowImplBase::UnregisterEdit(RichEdit* edit) {
  edits_.erase(edit);
}

void WindowImplBase::SyncEdits() {
  for (RichEdit* edit : edits_) edit->SyncNative();
}

// The base window supplies no custom controls.
std::unique_ptr<Control> WindowImplBase::CreateControl(std::string_view) {
  return nullptr;
}

}  // namespace ui
