// Painting support inside the toolkit (Qt): the painter of one paint pass, colours, fonts,
// cached images and the state-image drawing with dest, corner and fade.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <optional>
#include <string>
#include <string_view>

#include "ui/toolkit/control.h"

namespace ui {

class PaintContext {
 public:
  PaintContext(QPainter& painter, std::string image_folder)
      : painter_(painter), image_folder_(std::move(image_folder)) {}
  QPainter& painter() { return painter_; }
  const std::string& image_folder() const { return image_folder_; }

 private:
  QPainter& painter_;
  std::string image_folder_;
};

// A colour name of global.xml or "#AARRGGBB"; nullopt for an unknown name.
std::optional<QColor> ResolveColour(std::string_view name);
// The font of a global.xml id with the launcher's faces (the default font for an unknown id).
QFont ResolveFont(std::string_view id);
// An image of the theme by its path inside the theme; null when missing or unreadable.
const QImage* ThemeImage(const std::string& path);
// Draws the image value (a name or keyed values) into `rect`; false when nothing was drawn.
bool DrawImageValue(PaintContext& context, std::string_view value, const Rect& rect);
// The natural size of an image value (its file, or its source part); 0,0 when missing.
SizeValue ImageValueSize(std::string_view folder, std::string_view value);
// Applies the text smoothing flag to a font.
void ApplyTextSmoothing(QFont& font);

}  // namespace ui
