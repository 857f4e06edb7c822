// The Qt widget behind a toolkit window: paints the control tree and hands input to the window.
#pragma once

#include <QWidget>

namespace ui {

class WindowImplBase;

class HostWidget : public QWidget {
 public:
  explicit HostWidget(WindowImplBase* window);
  void Detach() { window_ = nullptr; }
  WindowImplBase* window() const { return window_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  WindowImplBase* window_;
};

}  // namespace ui
