// A Qt window that does nothing: what any idle Qt program costs, to set beside ours.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("bare window");
  window.resize(300, 200);
  window.show();
  return QApplication::exec();
}
