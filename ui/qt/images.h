#pragma once

#include <QIcon>
#include <QPixmap>
#include <string>

namespace ui::qt {

// The program's pictures by resource name; an unknown name gives an empty picture.
QPixmap Picture(const std::string& name);
QIcon PictureIcon(const std::string& name);

}  // namespace ui::qt
