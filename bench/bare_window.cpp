// The baseline for the start-up benchmark: the least a Qt Widgets program does
// to put a 600 x 420 window on the screen. Anything the client costs beyond
// this is ours.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(600, 420);
  window.setWindowTitle(QStringLiteral("Bare"));
  window.show();
  return app.exec();
}
