// The baseline for the start-up benchmark: the least a Qt Widgets program does
// to put a 600 x 420 window on the screen. Anything the client costs beyond
// this is ours.
//
// Built a second time as bench-bare-window-https (CORVANE_BARE_HTTPS_GET): once
// the window is shown it also asks for the address given as its argument
// through Qt Network, as the client's login screen asks for the published
// version, so that what Qt Network and the TLS library cost is in the baseline
// too.
#include <QApplication>
#include <QWidget>
#ifdef CORVANE_BARE_HTTPS_GET
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#endif

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(600, 420);
  window.setWindowTitle(QStringLiteral("Bare"));
  window.show();
#ifdef CORVANE_BARE_HTTPS_GET
  QNetworkAccessManager network;
  const QUrl address = QUrl::fromUserInput(app.arguments().value(1));
  QTimer::singleShot(0, &network, [&network, address] {
    QNetworkReply *reply = network.get(QNetworkRequest(address));
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
  });
#endif
  return app.exec();
}
