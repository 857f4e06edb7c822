/*
 * Painting helpers shared by the controls: colour and font lookup through the toolkit style, a
 * process-wide cache of decoded theme images, and drawing of image values with source part,
 * destination part, fade and nine-grid corners. The cache keeps decoded images and failed loads
 * alike, keyed by path, and is emptied whenever the toolkit's cache generation changes, so files
 * are read again after such a change. DrawImageValue and ImageValueSize both parse the value into
 * an ImageSpec and resolve its file against a folder before going through the cache.
 */
#include <QPainter>

#include <map>

#include "ui/toolkit/paint_context.h"
#include "ui/toolkit/toolkit.h"

namespace ui {
namespace {

struct ImageCache {
  // Starts at -1 so a first lookup under a different generation clears and adopts it.
  int generation = -1;
  // A nullopt entry remembers a file that failed to load, so it is not read again on each paint.
  std::map<std::string, std::optional<QImage>, std::less<>> images;
};

ImageCache& Cache() {
  static ImageCache cache;
  return cache;
}

QRect ToQRect(const Rect& r) {
  return QRect(r.x, r.y, r.width, r.height);
}

// Nine-grid: corners drawn unscaled, edges stretched along one axis, the centre both ways.
void DrawNineGrid(QPainter& painter, const QImage& image, const QRect& src, const QRect& dst,
                  const Edges& c) {
  // Corners are clamped to the source, left and top first. Example: a 10 wide source with left and
  // right corners of 8 gives l = 8, r = 2; a 6 wide destination then gives dl = 6, dr = 0.
  int l = std::min(c.left, src.width()), r = std::min(c.right, src.width() - l);
  int t = std::min(c.top, src.height()), b = std::min(c.bottom, src.height() - t);
  int dl = std::min(l, dst.width()), dr = std::min(r, dst.width() - dl);
  int dt = std::min(t, dst.height()), db = std::min(b, dst.height() - dt);
  // Four boundaries per axis make three bands; cells that come out empty, as with zero corners,
  // are skipped below.
  int sx[4] = {src.left(), src.left() + l, src.left() + src.width() - r, src.left() + src.width()};
  int sy[4] = {src.top(), src.top() + t, src.top() + src.height() - b, src.top() + src.height()};
  int dx[4] = {dst.left(), dst.left() + dl, dst.left() + dst.width() - dr,
               dst.left() + dst.width()};
  int dy[4] = {dst.top(), dst.top() + dt, dst.top() + dst.height() - db, dst.top() + dst.height()};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      QRect s(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
      QRect d(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
      if (s.isEmpty() || d.isEmpty()) continue;
      painter.drawImage(d, image, s);
    }
  }
}

}  // namespace

std::optional<QColor> ResolveColour(std::string_view name) {
  // An empty name returns without a style lookup.
  if (name.empty()) return std::nullopt;
  auto value = Toolkit::Get().style().Colour(name);
  if (!value) return std::nullopt;
  // The style value is taken as ARGB.
  return QColor::fromRgba(*value);
}

void ApplyTextSmoothing(QFont& font) {
  font.setStyleStrategy(Toolkit::Get().text_anti_alias() ? QFont::PreferAntialias
                                                         : QFont::NoAntialias);
}

QFont ResolveFont(std::string_view id) {
  const Toolkit& tk = Toolkit::Get();
  QFont font;
  const FontDef* def = tk.style().Font(id);
  // An unknown id gives 12 pixels, regular, with no family unless the launcher sets a face.
  int size = def ? def->size : 12;
  bool bold = def && def->bold;
  std::string family = def ? def->family : std::string();
  const std::string& face = bold ? tk.bold_face() : tk.regular_face();
  // A launcher face overrides the style's family; an empty face keeps it.
  if (!face.empty()) family = face;
  if (!family.empty()) font.setFamilies({QString::fromStdString(family)});
  font.setPixelSize(size);
  font.setBold(bold);
  font.setUnderline(def && def->underline);
  font.setItalic(def && def->italic);
  ApplyTextSmoothing(font);
  return font;
}

const QImage* ThemeImage(const std::string& path) {
  ImageCache& cache = Cache();
  if (cache.generation != Toolkit::Get().cache_generation()) {
    cache.images.clear();
    cache.generation = Toolkit::Get().cache_generation();
  }
  auto it = cache.images.find(path);
  if (it == cache.images.end()) {
    std::optional<QImage> image;
    if (auto bytes = Toolkit::Get().ReadThemeFile(path)) {
      QImage loaded;
      if (loaded.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                              static_cast<int>(bytes->size()))) {
        // Converted once at load so every later draw uses the same premultiplied format.
        image = loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      }
    }
    it = cache.images.emplace(path, std::move(image)).first;
  }
  // The pointer points into the map, whose nodes do not move, so it holds until the next
  // generation change clears the cache.
  return it->second ? &*it->second : nullptr;
}

SizeValue ImageValueSize(std::string_view folder, std::string_view value) {
  ImageSpec spec = ParseImageSpec(value);
  if (spec.file.empty()) return {};
  const QImage* image = ThemeImage(ResolveRelative(folder, spec.file));
  if (!image) return {};
  // The source size is right minus left and bottom minus top, floored at 0, without checking the
  // image's bounds.
  if (spec.source) {
    return {std::max(0, spec.source->right - spec.source->left),
            std::max(0, spec.source->bottom - spec.source->top)};
  }
  return {image->width(), image->height()};
}

bool DrawImageValue(PaintContext& context, std::string_view value, const Rect& rect) {
  ImageSpec spec = ParseImageSpec(value);
  // A fade of 0 draws nothing and reports false.
  if (spec.file.empty() || spec.fade == 0) return false;
  const QImage* image = ThemeImage(ResolveRelative(context.image_folder(), spec.file));
  if (!image) return false;
  QRect src = image->rect();
  if (spec.source) {
    // Right and bottom are exclusive, hence the -1 for QRect's inclusive corner; the part is
    // clipped to the image.
    src = QRect(QPoint(spec.source->left, spec.source->top),
                QPoint(spec.source->right - 1, spec.source->bottom - 1))
              .intersected(image->rect());
    if (src.isEmpty()) return false;
  }
  QRect dst = ToQRect(rect);
  if (spec.dest) {
    // Destination offsets are relative to `rect`, not to the window.
    dst = QRect(rect.x + spec.dest->left, rect.y + spec.dest->top,
                spec.dest->right - spec.dest->left, spec.dest->bottom - spec.dest->top);
    if (dst.isEmpty()) return false;
  }
  QPainter& painter = context.painter();
  painter.save();
  // Multiplies the painter's current opacity: fade 255 keeps it, 128 about halves it.
  painter.setOpacity(painter.opacity() * spec.fade / 255.0);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  DrawNineGrid(painter, *image, src, dst, spec.corner);
  painter.restore();
  return true;
}

}  // namespace ui
