/*
 * Qt widget behind one toolkit window: a frameless, translucent top-level widget that hands paint,
 * mouse, wheel, key, resize and close events to its WindowImplBase. Each handler first checks the
 * window pointer, which Detach() clears, so a widget outliving its window ignores input. Each
 * paint pass builds a PaintContext over the window's skin folder and lets the window paint its
 * whole tree; tooltips are looked up here in the control tree.
 */
#include "ui/toolkit/host_widget.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/toolkit.h"
#include "ui/toolkit/ui_timing.h"
#include "ui/toolkit/window.h"

namespace ui {

HostWidget::HostWidget(WindowImplBase* window) : window_(window) {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  // Tracking delivers moves with no button held, which the window needs for hot looks.
  setMouseTracking(true);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::StrongFocus);
}

void HostWidget::paintEvent(QPaintEvent*) {
  if (!window_) return;
  QPainter painter(this);
  bool smooth = Toolkit::Get().text_anti_alias();
  painter.setRenderHint(QPainter::Antialiasing, smooth);
  painter.setRenderHint(QPainter::TextAntialiasing, smooth);
  PaintContext context(painter, window_->GetSkinFolder());
  window_->PaintAll(context);
  if (timing::Enabled()) timing::FramePainted(window_->GetWindowClassName());
}

void HostWidget::mouseMoveEvent(QMouseEvent* event) {
  if (window_) window_->MouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void HostWidget::mousePressEvent(QMouseEvent* event) {
  // Only the left button reaches the window; other buttons go to no control.
  if (window_ && event->button() == Qt::LeftButton) {
    window_->MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
  }
}

void HostWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (window_ && event->button() == Qt::LeftButton) {
    window_->MouseUp(event->position().toPoint().x(), event->position().toPoint().y());
  }
}

void HostWidget::leaveEvent(QEvent*) {
  if (window_) window_->MouseLeave();
}

void HostWidget::wheelEvent(QWheelEvent* event) {
  if (window_) {
    QPoint p = event->position().toPoint();
    window_->Wheel(p.x(), p.y(), event->angleDelta().y());
  }
}

void HostWidget::keyPressEvent(QKeyEvent* event) {
  if (!window_) return;
  // Only Escape and Return or Enter are mapped; any other key gets 0 and goes straight to
  // QWidget's default, as does a mapped key the window does not take.
  int key = event->key() == Qt::Key_Escape ? WindowImplBase::kKeyEscape
            : event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                ? WindowImplBase::kKeyReturn
                : 0;
  if (key && window_->OnKey(key)) return;
  QWidget::keyPressEvent(event);
}

void HostWidget::closeEvent(QCloseEvent* event) {
  // The window system's close button is the system close command; the window decides.
  event->ignore();
  if (window_) window_->OnSysCommand(kSysCommandClose);
}

void HostWidget::resizeEvent(QResizeEvent*) {
  // Only flags a layout; the controls are placed later by the window.
  if (window_) window_->NeedLayout();
}

bool HostWidget::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && window_) {
    auto* help = static_cast<QHelpEvent*>(event);
    Control* hit =
        window_->root() ? window_->root()->FindAt(help->pos().x(), help->pos().y()) : nullptr;
    while (hit && hit->tooltip().empty()) hit = hit->parent();
    if (hit) {
      QToolTip::showText(help->globalPos(), QString::fromStdString(hit->tooltip()), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace ui
