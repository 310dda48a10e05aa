// A Qt window that does nothing: what any idle Qt program costs, to set beside ours. With
// --text it shows one line of text in the program's face, to tell apart what drawing any
// text at all costs (the system's font configuration, a font file, shaping, glyphs).
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("bare window");
  if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
    window.setWindowTitle("bare window with text");
    auto* line = new QLabel(QStringLiteral("Simulating active connection.."), &window);
    QFont face(QStringLiteral("Carlito"));
    face.setPixelSize(11);
    line->setFont(face);
    line->move(20, 20);
  }
  window.resize(300, 200);
  window.show();
  return QApplication::exec();
}
