/*
 * Opens a non-blocking, window-modal Qt directory dialog and sends its outcome to the caller's
 * callback on the UI thread. The callback sits in a shared holder reachable from both the finished
 * and the destroyed connection; whichever runs first takes it out and posts it, and the later one
 * finds it empty, so `done` runs at most once. The dialog deletes itself on close.
 */
#include "ui/toolkit/folder_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <memory>

#include "base/framework_thread.h"
#include "ui/toolkit/host_widget.h"
#include "ui/toolkit/window.h"

namespace ui {

void ChooseFolder(WindowImplBase* owner, const std::string& title, const std::string& start,
                  std::function<void(int result, std::string path)> done) {
  QWidget* parent = owner ? owner->host() : nullptr;
  auto* dialog =
      new QFileDialog(parent, QString::fromStdString(title), QString::fromStdString(start));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setObjectName("launcher_folder_chooser");
  // Answered once: by the dialog's end, or by its destruction with the owner.
  auto answer = std::make_shared<std::function<void(int, std::string)>>(std::move(done));
  auto reply = [answer](int result, std::string path) {
    // The holder is reset to nullptr explicitly because a moved-from std::function is left in an
    // unspecified state.
    auto callback = std::move(*answer);
    *answer = nullptr;
    if (!callback) return;
    // Posted rather than called, so `done` runs on the UI thread after the Qt signal returns, with
    // result and path copied into the task.
    base::PostTask(base::kUiThread, [callback, result, path] { callback(result, path); });
  };
  QObject::connect(dialog, &QFileDialog::finished, [dialog, reply](int code) {
    QStringList files = dialog->selectedFiles();
    // An accepted dialog with no selection is reported as a cancel.
    if (code == QDialog::Accepted && !files.isEmpty()) {
      reply(1, QDir::cleanPath(QDir(files.front()).absolutePath()).toStdString());
    } else {
      reply(0, {});
    }
  });
  // Covers the owner closing first: the dialog dies with its parent without `finished`, and this
  // reports 0.
  QObject::connect(dialog, &QObject::destroyed, [reply] { reply(0, {}); });
  // open() returns at once instead of running a nested loop.
  dialog->open();
}

}  // namespace ui
