// `corvane-bench table N [--runs R]`
//
// What the daily page costs to show a reply of N rows, next to the least any
// client must do with it: parse the JSON text. Both are measured in the same
// run on the same bytes, R times each (median):
//   parse: QJsonDocument::fromJson of the reply;
//   show:  the same parse, the "data" list handed to the page's table model,
//          and the table's first screen painted (a synchronous repaint).
// It prints both, their ratio (target: at most 2 at N = 100000), the time to
// jump to the end of the table and paint it, and the resident memory (VmRSS)
// before the reply exists, with the reply text, and with the page showing it.
#include "table_bench.h"

#include "core/global_vars.h"
#include "core/services/api_client.h"
#include "core/services/report_tracking_client.h"
#include "ui/app_context.h"
#include "ui/router.h"
#include "ui/screens/report_tracking_screen/daily_report_tracking.h"
#include "ui/screens/report_tracking_screen/daily_tracking_model.h"
#include "ui/screens/report_tracking_screen/tracking_table.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kTargetRatio = 2.0;

double medianOf(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.at(values.size() / 2);
}

double rssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

// A reply as the server sends it: N daily rows, a third of them with notes.
QByteArray dailyReply(int rows) {
  QByteArray body = "{\"code\":\"success\",\"data\":[";
  body.reserve(rows * 150 + 64);
  for (int i = 0; i < rows; ++i) {
    if (i) body += ',';
    body += "{\"protocol_number\":\"";
    body += QByteArray::number(12345678900000000LL + i);
    body += "\",\"username\":\"user";
    body += QByteArray::number(i % 40);
    body += "\",\"office\":\"\xce\xa7\xce\xaf\xce\xbf\xcf\x82\",\"date\":\"15/12/2026\",\"notes\":\"";
    if (i % 3 == 0) body += "\xcf\x83\xce\xb7\xce\xbc\xce\xb5\xce\xaf\xcf\x89\xcf\x83\xce\xb7 " + QByteArray::number(i);
    body += "\"}";
  }
  body += "]}";
  return body;
}

}  // namespace

bool isTableBench(int argc, char *argv[]) { return argc >= 2 && std::strcmp(argv[1], "table") == 0; }

int tableBenchMain(int argc, char *argv[]) {
  int rows = 100000;
  int runs = 5;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      rows = std::max(0, std::atoi(argv[i]));
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Theme::apply(app);

  // The page as the program makes it; no request is made.
  GlobalVars session;
  session.loggedUserName = QStringLiteral("maria");
  session.loggedUserOffice = QStringLiteral("Χίος");
  ApiClient api(nullptr, AppSettings{});
  ReportTrackingClient client(api);
  QWidget window;
  Router router(&window);
  AppContext context{session, api, client, router};
  auto *page = new DailyReportTracking(context, &window);
  window.resize(1600, 900);
  page->setGeometry(window.rect());
  window.show();
  QApplication::processEvents();
  TrackingTableView *table = page->table();
  DailyTrackingModel *model = page->model();

  const double rssStart = rssMb();
  const QByteArray reply = dailyReply(rows);
  const double rssReply = rssMb();

  QList<double> parseMs, showMs, endMs;
  QElapsedTimer timer;
  for (int run = 0; run < runs; ++run) {
    timer.start();
    const QJsonDocument parsed = QJsonDocument::fromJson(reply);
    parseMs << timer.nsecsElapsed() / 1e6;
    if (parsed.object().value(QStringLiteral("data")).toArray().size() != rows) {
      std::fprintf(stderr, "the reply did not parse\n");
      return 1;
    }

    model->setRows({});
    table->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    timer.start();
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    model->setRows(document.object().value(QStringLiteral("data")).toArray());
    // The table grows to its place first (as the event loop would do before
    // painting), so the first screen painted is a full one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    table->viewport()->repaint();
    showMs << timer.nsecsElapsed() / 1e6;

    timer.start();
    table->scrollToBottom();
    table->viewport()->repaint();
    endMs << timer.nsecsElapsed() / 1e6;
  }
  QApplication::processEvents();
  const double rssShown = rssMb();
  const int visibleRows = table->viewport()->height() / table->rowHeight(1);
  if (model->rowCount() != rows + 1) {
    std::fprintf(stderr, "the table holds %d rows, not %d\n", model->rowCount() - 1, rows);
    return 1;
  }

  const double parse = medianOf(parseMs);
  const double show = medianOf(showMs);
  const double ratio = parse > 0 ? show / parse : 0;
  std::printf("table %d rows, %d runs (median)\n", rows, runs);
  std::printf("  reply: %.1f MB of JSON\n", reply.size() / 1048576.0);
  std::printf("  parse only (QJsonDocument):            %8.1f ms\n", parse);
  std::printf("  parse + table model + first screen:    %8.1f ms\n", show);
  std::printf("  ratio: %.2f (target at most %.1f) %s\n", ratio, kTargetRatio,
              ratio <= kTargetRatio ? "ok" : "OVER");
  std::printf("  jump to the last row and paint it:     %8.1f ms (%d rows on screen)\n",
              medianOf(endMs), visibleRows);
  std::printf("  VmRSS: %.1f MB at start, %.1f MB with the reply text, %.1f MB with the page "
              "showing it\n",
              rssStart, rssReply, rssShown);
  return 0;
}
