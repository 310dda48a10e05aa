#include "ui/qt/images.h"

#include <map>

// The pictures are XPM source text: plain C arrays that QPixmap reads directly.
#include "resources/tray_idle.xpm"
#include "resources/tray_running.xpm"
#include "resources/vesmo.xpm"

namespace ui::qt {

QPixmap Picture(const std::string& name) {
  static const std::map<std::string, const char* const*> table = {
      {"vesmo", vesmo_xpm},
      {"tray_idle", tray_idle_xpm},
      {"tray_running", tray_running_xpm},
  };
  const auto found = table.find(name);
  if (found == table.end()) return {};
  return QPixmap(found->second);
}

QIcon PictureIcon(const std::string& name) {
  const QPixmap picture = Picture(name);
  return picture.isNull() ? QIcon() : QIcon(picture);
}

}  // namespace ui::qt
