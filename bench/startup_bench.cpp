// corvane-bench: how long brisolde takes to put its window on the screen and how
// much memory it holds once it is there, next to a bare Qt Widgets window
// (bench-bare-window) started the same way on the same X display.
//
// Both programs are timed by the same means, so what the toolkit itself costs
// (loading Qt, connecting to X, creating and mapping a window) cancels out in
// the ratios: start the process, wait for the X server to report the mapping of
// its window with the expected title, settle, read VmRSS, terminate.
#include <xcb/xcb.h>

#include "core/app_settings.h"
#include "spreadsheet_bench.h"
#include "table_bench.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWindowTimeoutMs = 30000;
constexpr double kTargetRatio = 1.3;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Reports top-level windows as the X server maps them. Without a window
// manager a top-level window is a child of the root, so SubstructureNotify on
// the root delivers its MapNotify; under a reparenting manager the frame is
// reported and the client window is looked for inside it.
class MapWatcher {
 public:
  explicit MapWatcher(const QByteArray &display)
      : m_conn(xcb_connect(display.constData(), nullptr)) {
    if (xcb_connection_has_error(m_conn)) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_conn, root, XCB_CW_EVENT_MASK, &mask);
    m_netWmName = atom("_NET_WM_NAME");
    m_utf8String = atom("UTF8_STRING");
    m_netWmPid = atom("_NET_WM_PID");
  }
  ~MapWatcher() { xcb_disconnect(m_conn); }
  MapWatcher(const MapWatcher &) = delete;
  MapWatcher &operator=(const MapWatcher &) = delete;

  bool isValid() const { return xcb_connection_has_error(m_conn) == 0; }
  int fd() const { return xcb_get_file_descriptor(m_conn); }

  // Forgets the previous run: its windows and any events still queued.
  void reset() {
    m_mapped.clear();
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) std::free(event);
  }

  // Handles every pending event; true once a mapped window of `pid` carries `title`.
  bool poll(const QByteArray &title, qint64 pid) {
    bool found = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
      const uint8_t type = event->response_type & 0x7f;
      if (!found && type == XCB_MAP_NOTIFY) {
        const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
        found = matches(window, title, pid, 2);
        if (!found) watchTitle(window);
      } else if (!found && type == XCB_PROPERTY_NOTIFY) {
        // A window that was mapped before its title was set counts once it has one.
        const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
        if (m_mapped.contains(change->window) &&
            (change->atom == XCB_ATOM_WM_NAME || change->atom == m_netWmName))
          found = matches(change->window, title, pid, 0);
      }
      std::free(event);
    }
    return found;
  }

 private:
  xcb_atom_t atom(const char *name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, qstrlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }

  QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, window, name, type, 0, 1024),
                               nullptr),
        &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
  }

  bool matches(xcb_window_t window, const QByteArray &title, qint64 pid, int depth) {
    QByteArray name = property(window, m_netWmName, m_utf8String);
    if (name.isEmpty()) name = property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    if (name == title) {
      const QByteArray pidValue = property(window, m_netWmPid, XCB_ATOM_CARDINAL);
      if (pidValue.size() != sizeof(uint32_t)) return true;
      uint32_t owner = 0;
      std::memcpy(&owner, pidValue.constData(), sizeof owner);
      if (owner == pid) return true;
    }
    if (depth == 0) return false;
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), nullptr), &std::free);
    if (!tree) return false;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    return std::any_of(children, children + count,
                       [&](xcb_window_t child) { return matches(child, title, pid, depth - 1); });
  }

  void watchTitle(xcb_window_t window) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_conn);
    m_mapped.insert(window);
  }

  xcb_connection_t *m_conn;
  xcb_atom_t m_netWmName = XCB_ATOM_NONE;
  xcb_atom_t m_utf8String = XCB_ATOM_NONE;
  xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
  QSet<xcb_window_t> m_mapped;
};

// A helper server of our own that prints where it can be reached as its first
// line: the X server (so that the figures do not depend on the desktop or its
// window manager the bench happens to be started from) and the session bus
// beside it (every desktop session has one: Qt's accessibility bridge
// connects to it when the first widget with a text is made; without any bus
// Qt tries to start one through dbus-launch instead, which no desktop user
// meets). Stopped with the bench.
class HelperServer {
 public:
  ~HelperServer() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }

  // Returns the first line the server printed, or nothing with `error` set.
  std::optional<QByteArray> start(const QString &program, const QStringList &arguments,
                                  const QString &logFile, QString *error) {
    m_process.setStandardErrorFile(logFile);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
      *error = u"cannot start %1 (%2); run scripts/install_deps.sh --test"_s.arg(
          program, m_process.errorString());
      return std::nullopt;
    }
    QElapsedTimer clock;
    clock.start();
    while (!m_process.canReadLine() && clock.elapsed() < 20000 &&
           m_process.waitForReadyRead(int(20000 - clock.elapsed()))) {
    }
    if (!m_process.canReadLine()) {
      QFile log(logFile);
      log.open(QIODevice::ReadOnly);
      *error = u"%1 did not report where it listens:\n"_s.arg(program) +
               QString::fromLocal8Bit(log.readAll());
      return std::nullopt;
    }
    return m_process.readLine().trimmed();
  }

 private:
  QProcess m_process;
};

struct Program {
  const char *label;
  QString path;
  QStringList arguments;
  QByteArray title;
  QList<double> startupMs;
  QList<double> firstFrameRssMiB;
  QList<double> rssMiB;
};

struct Sample {
  double startupMs;
  double firstFrameRssMiB;  // as the window is mapped
  double rssMiB;            // settled
};

void waitMs(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

std::optional<double> residentMiB(qint64 pid) {
  QFile status(u"/proc/%1/status"_s.arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
    if (!line.startsWith("VmRSS:")) continue;
    bool ok = false;
    const qint64 kiB = line.mid(6).trimmed().split(' ').value(0).toLongLong(&ok);
    if (ok) return kiB / 1024.0;
  }
  return std::nullopt;
}

void stop(QProcess &process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

std::optional<Sample> runOnce(const Program &program, MapWatcher &watcher,
                              const QProcessEnvironment &env, const QString &workDir, int settleMs,
                              QString *error) {
  watcher.reset();
  QProcess process;
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(workDir);
  process.setProcessChannelMode(QProcess::MergedChannels);

  QEventLoop loop;
  QElapsedTimer clock;
  std::optional<double> shownAfterMs;
  QSocketNotifier notifier(watcher.fd(), QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
    if (!shownAfterMs && watcher.poll(program.title, process.processId())) {
      shownAfterMs = clock.nsecsElapsed() / 1e6;
      loop.quit();
    }
  });
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(kWindowTimeoutMs, &loop, &QEventLoop::quit);

  clock.start();
  process.start(program.path, program.arguments);
  loop.exec();

  if (!shownAfterMs) {
    *error = process.state() == QProcess::NotRunning
                 ? u"%1 ended (%2, exit code %3) before showing its window"_s
                       .arg(program.path, process.errorString())
                       .arg(process.exitCode())
                 : u"%1 showed no window titled \"%2\" within %3 s"_s
                       .arg(program.path, QString::fromUtf8(program.title))
                       .arg(kWindowTimeoutMs / 1000);
    stop(process);
    const QByteArray output = process.readAll().trimmed();
    if (!output.isEmpty()) *error += u"\nits output:\n"_s + QString::fromLocal8Bit(output);
    return std::nullopt;
  }

  const std::optional<double> firstFrameRss = residentMiB(process.processId());
  // Let the first paint, fonts and anything started right after showing take their share.
  waitMs(settleMs);
  const std::optional<double> rss = residentMiB(process.processId());
  const bool stillRunning = process.state() == QProcess::Running;
  stop(process);
  if (!stillRunning || !rss || !firstFrameRss) {
    *error = u"%1 ended within %2 ms of showing its window"_s.arg(program.path).arg(settleMs);
    return std::nullopt;
  }
  return Sample{*shownAfterMs, *firstFrameRss, *rss};
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int updateBench(int argc, char *argv[]);  // update_bench.cpp

int main(int argc, char *argv[]) {
  if (argc > 1 && std::strcmp(argv[1], "update") == 0) return updateBench(argc - 1, argv + 1);
  if (isSpreadsheetBench(argc, argv)) return spreadsheetBenchMain(argc, argv);
  if (isTableBench(argc, argv)) return tableBenchMain(argc, argv);
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      u"Start-up time and resident memory of brisolde against a bare Qt Widgets window."_s);
  parser.addHelpOption();
  const QCommandLineOption runsOption(u"runs"_s, u"Measured runs of each program."_s, u"n"_s,
                                      u"15"_s);
  const QCommandLineOption warmupOption(
      u"warmup"_s, u"Unmeasured runs of each program first (disk and font caches)."_s, u"n"_s,
      u"1"_s);
  const QCommandLineOption settleOption(
      u"settle"_s, u"Milliseconds between the window showing and reading VmRSS."_s, u"ms"_s,
      u"500"_s);
  const QCommandLineOption xvfbOption(u"xvfb"_s, u"Use an own Xvfb even when DISPLAY is set."_s);
  const QCommandLineOption noBusOption(
      u"no-session-bus"_s, u"With the own Xvfb, start no session bus beside it."_s);
  parser.addOptions({runsOption, warmupOption, settleOption, xvfbOption, noBusOption});
  parser.process(app);
  const int runs = std::max(1, parser.value(runsOption).toInt());
  const int warmup = std::max(0, parser.value(warmupOption).toInt());
  const int settleMs = std::max(0, parser.value(settleOption).toInt());

  QTemporaryDir workDir;
  if (!workDir.isValid()) {
    std::fprintf(stderr, "corvane-bench: cannot create a temporary directory\n");
    return 1;
  }

  HelperServer xvfb;
  QByteArray display = qgetenv("DISPLAY");
  const bool ownDisplay = display.isEmpty() || parser.isSet(xvfbOption);
  if (ownDisplay) {
    QString error;
    // -displayfd lets the server pick a free display and write its number to our stdout.
    const std::optional<QByteArray> started =
        xvfb.start(u"Xvfb"_s,
                   {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1920x1080x24"_s,
                    u"-nolisten"_s, u"tcp"_s, u"-noreset"_s},
                   workDir.filePath(u"xvfb.log"_s), &error);
    if (!started) {
      std::fprintf(stderr, "corvane-bench: %s\n", qPrintable(error));
      return 1;
    }
    display = ':' + *started;
  }
  MapWatcher watcher(display);
  if (!watcher.isValid()) {
    std::fprintf(stderr, "corvane-bench: cannot connect to X display %s\n", display.constData());
    return 1;
  }

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"DISPLAY"_s, QString::fromLocal8Bit(display));
  HelperServer bus;
  QByteArray busNote = " (inherited)";
  if (!env.contains(u"DBUS_SESSION_BUS_ADDRESS"_s)) busNote = " (none)";
  if (ownDisplay && !env.contains(u"DBUS_SESSION_BUS_ADDRESS"_s) && !parser.isSet(noBusOption)) {
    QString error;
    const std::optional<QByteArray> address =
        bus.start(u"dbus-daemon"_s,
                  {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s},
                  workDir.filePath(u"dbus.log"_s), &error);
    if (!address) {
      std::fprintf(stderr, "corvane-bench: %s\n", qPrintable(error));
      return 1;
    }
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromLocal8Bit(*address));
    busNote = " (own)";
  }
  env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);

  // The client's login screen asks for the published version once it is
  // shown: the third program makes that same request from a bare window.
  const QString versionAddress = AppSettings{}.versionDocumentAddress;
  Program programs[] = {
      {"brisolde", QStringLiteral(CORVANE_BRISOLDE_BIN), {}, "Corvane", {}, {}, {}},
      {"bare", QStringLiteral(CORVANE_BARE_WINDOW_BIN), {}, "Bare", {}, {}, {}},
      {"bare+https", QStringLiteral(CORVANE_BARE_HTTPS_WINDOW_BIN), {versionAddress}, "Bare", {}, {}, {}},
  };
  constexpr int programCount = std::size(programs);

  std::printf(
      "corvane-bench: %d runs of each program after %d warm-up, display %s%s, session bus%s, "
      "platform xcb, VmRSS %d ms after showing\n\n",
      runs, warmup, display.constData(), ownDisplay ? " (own Xvfb 1920x1080x24)" : "",
      busNote.constData(), settleMs);
  std::printf("%-5s %-10s %12s %16s %10s\n", "run", "program", "startup ms", "1st frame MiB",
              "rss MiB");
  for (int run = -warmup; run < runs; ++run) {
    // Rotate which program goes first so none always runs on another's warm caches.
    const int first = (run + warmup) % programCount;
    for (int i = 0; i < programCount; ++i) {
      Program &program = programs[(first + i) % programCount];
      QString error;
      const std::optional<Sample> sample =
          runOnce(program, watcher, env, workDir.path(), settleMs, &error);
      if (!sample) {
        std::fflush(stdout);
        std::fprintf(stderr, "corvane-bench: %s\n", qPrintable(error));
        return 1;
      }
      const QByteArray runLabel = run < 0 ? QByteArray("warm") : QByteArray::number(run + 1);
      std::printf("%-5s %-10s %12.1f %16.1f %10.1f\n", runLabel.constData(), program.label,
                  sample->startupMs, sample->firstFrameRssMiB, sample->rssMiB);
      std::fflush(stdout);
      if (run < 0) continue;
      program.startupMs.append(sample->startupMs);
      program.firstFrameRssMiB.append(sample->firstFrameRssMiB);
      program.rssMiB.append(sample->rssMiB);
    }
  }

  const Program &client = programs[0];
  const Program &bare = programs[1];
  const Program &bareHttps = programs[2];
  const double startup[] = {median(client.startupMs), median(bare.startupMs)};
  const double frameRss[] = {median(client.firstFrameRssMiB), median(bare.firstFrameRssMiB)};
  const double rss[] = {median(client.rssMiB), median(bare.rssMiB), median(bareHttps.rssMiB)};
  std::printf("\nmedians of %d runs\n", runs);
  std::printf("startup      brisolde %6.0f ms   bare %6.0f ms         ratio %.2f (target <= %.1f)\n",
              startup[0], startup[1], startup[0] / startup[1], kTargetRatio);
  std::printf("rss shown    brisolde %6.1f MiB  bare %6.1f MiB        ratio %.2f (target <= %.1f)\n",
              frameRss[0], frameRss[1], frameRss[0] / frameRss[1], kTargetRatio);
  std::printf("rss settled  brisolde %6.1f MiB  bare+https %6.1f MiB  ratio %.2f (target <= %.1f)\n",
              rss[0], rss[2], rss[0] / rss[2], kTargetRatio);
  std::printf("             (bare without the request %.1f MiB: ratio %.2f; the update check's\n"
              "             Qt Network and TLS library are %.1f MiB of the difference)\n",
              rss[1], rss[0] / rss[1], rss[2] - rss[1]);
  return 0;
}
