#include "ui/qt/style_pictures.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QStringList>

namespace ui::qt {

// Fusion draws a group box's frame from a PNG picture in Qt's resources, loaded by file
// name. Such a load asks every image format plugin whether it reads the file, and so
// loads them all (with the libraries they need) although PNG is built in. Loaded here
// while no plugin folder is known, the picture lands in the pixmap cache under the key the
// style looks up, decoded by the same built-in reader: the windows look the same, and no
// plugin is loaded for them. Should the picture ever move, this loads nothing and the
// style loads it as before.
void PreloadStylePictures() {
  const QStringList plugin_folders = QCoreApplication::libraryPaths();
  QCoreApplication::setLibraryPaths({});
  const QPixmap group_box_frame(
      QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
  QCoreApplication::setLibraryPaths(plugin_folders);
}

}  // namespace ui::qt
