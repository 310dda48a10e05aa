// Writes the program's picture as a PNG file for the desktop's icon theme, so that the XPM
// source stays the one source of it.
//   icon_png <size> <output file>
// Fails when the picture is not size x size pixels: the icon theme files it by its size.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "resources/vesmo.xpm"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: icon_png <size> <output file>\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  const QImage picture(vesmo_xpm);
  if (picture.width() != size || picture.height() != size) {
    std::fprintf(stderr, "icon_png: the picture is %dx%d, not %dx%d\n", picture.width(),
                 picture.height(), size, size);
    return 1;
  }
  if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "icon_png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
