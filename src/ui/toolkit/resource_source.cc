#include "ui/toolkit/resource_source.h"

#include <QFile>
#include <QFileInfo>

#include "ui/toolkit/skin_values.h"

namespace ui {
namespace {

// Skins and images are small; a cap keeps a stray huge file from being read whole.
constexpr qint64 kMaxFileBytes = 64 << 20;

class DiskSource : public ResourceSource {
 public:
  explicit DiskSource(std::string root) : root_(std::move(root)) {}

  std::optional<std::string> Read(std::string_view path) const override {
    QFile file(Full(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) return std::nullopt;
    QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
  }

  bool Exists(std::string_view path) const override { return QFileInfo(Full(path)).isFile(); }

 private:
  QString Full(std::string_view path) const {
    // Relative paths are resolved inside the root; ".." cannot climb out of it.
    std::string inside = ResolveRelative("", path);
    return QString::fromStdString(root_ + "/" + inside);
  }
  std::string root_;
};

}  // namespace

std::shared_ptr<ResourceSource> MakeDiskSource(std::string root) {
  return std::make_shared<DiskSource>(std::move(root));
}

}  // namespace ui
