// The spreadsheet benches. Each measurement runs several times and reports
// the median; the peer (openpyxl, read-only for import, write-only for export)
// runs the same work in the same run, timed inside Python so that starting
// the interpreter and importing openpyxl are not counted against it.
//
// Resident memory growth of the import: the kernel's peak-RSS mark is reset
// (/proc/self/clear_refs) before each run, and the growth is the peak during
// the run minus the resident size when it started.
#include "spreadsheet_bench.h"

#include "core/spreadsheet/protocol_number_import.h"
#include "core/spreadsheet/protocol_numbers_export.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <time.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 5;
constexpr double kImportTarget = 15.0;
constexpr double kExportTarget = 10.0;
constexpr double kMemoryTargetMiB = 50.0;
const QString kPython = u"/usr/bin/python3"_s;

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(const char *field) {
  QFile status(u"/proc/self/status"_s);
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// CPU seconds this process has used: steadier than wall time on a busy machine.
double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Wall and CPU milliseconds of one measured piece of work.
struct Timing {
  double wallMs = 0;
  double cpuMs = 0;
};

void resetPeakRss() {
  QFile clear(u"/proc/self/clear_refs"_s);
  if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// Runs a Python snippet that prints the wall and CPU milliseconds of its timed
// part on its last line; nothing when Python or openpyxl is missing or it fails.
std::optional<Timing> runPython(const QString &script, const QStringList &arguments,
                                QString *problem) {
  if (!QFileInfo::exists(kPython)) {
    *problem = u"no /usr/bin/python3"_s;
    return std::nullopt;
  }
  QProcess python;
  python.start(kPython, QStringList{u"-c"_s, script} + arguments);
  if (!python.waitForFinished(30 * 60 * 1000) || python.exitCode() != 0) {
    const QString error = QString::fromUtf8(python.readAllStandardError()).trimmed();
    *problem = error.contains(u"No module named 'openpyxl'"_s)
                   ? u"openpyxl is not installed (python3-openpyxl)"_s
                   : u"python failed: "_s + error.section(u'\n', -1);
    return std::nullopt;
  }
  const QStringList fields = QString::fromUtf8(python.readAllStandardOutput())
                                .trimmed()
                                .section(u'\n', -1)
                                .split(u' ');
  bool wallOk = false;
  bool cpuOk = false;
  const Timing timing{fields.value(0).toDouble(&wallOk), fields.value(1).toDouble(&cpuOk)};
  if (!wallOk || !cpuOk) {
    *problem = u"python printed no time"_s;
    return std::nullopt;
  }
  return timing;
}

// Reads the first sheet's first two columns of every row, as the import does.
const QString kPeerRead = uR"(
import sys, time
import openpyxl
start, cpu = time.perf_counter(), time.process_time()
book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
sheet = book.worksheets[0]
rows = 0
for first, *rest in sheet.iter_rows(max_col=2, values_only=True):
    if first is not None and str(first) != '':
        rows += 1
book.close()
print(rows, file=sys.stderr)
print((time.perf_counter() - start) * 1000, (time.process_time() - cpu) * 1000)
)"_s;

const QString kPeerWrite = uR"(
import os, sys, time
import openpyxl
count, path = int(sys.argv[1]), sys.argv[2]
start, cpu = time.perf_counter(), time.process_time()
book = openpyxl.Workbook(write_only=True)
sheet = book.create_sheet('Sheet1')
for i in range(count):
    sheet.append([str(10000000000000000 + i), 'user%d' % (i % 50), '15/12/2026'])
book.save(path)
print((time.perf_counter() - start) * 1000, (time.process_time() - cpu) * 1000)
)"_s;

struct ImportRun {
  Timing timing;
  double growthMiB = 0;
  ProtocolNumberImport result;
};

// One import exactly as the screens run it: no sheet first, then the first
// sheet when the workbook asks for a choice.
ImportRun importOnce(const QString &path) {
  ImportRun run;
  resetPeakRss();
  const qint64 before = statusKiB("VmRSS");
  const double cpu = processCpuMs();
  QElapsedTimer timer;
  timer.start();
  run.result = importProtocolNumbers(path);
  if (run.result.status == ProtocolNumberImport::Status::ChooseSheet)
    run.result = importProtocolNumbers(path, 0);
  run.timing = {timer.nsecsElapsed() / 1e6, processCpuMs() - cpu};
  run.growthMiB = (statusKiB("VmHWM") - before) / 1024.0;
  return run;
}

Timing medianOf(const QList<Timing> &timings) {
  QList<double> wall;
  QList<double> cpu;
  for (const Timing &timing : timings) {
    wall.append(timing.wallMs);
    cpu.append(timing.cpuMs);
  }
  return {median(wall), median(cpu)};
}

// The peer's runs, or nothing (with the reason printed).
std::optional<Timing> peerRuns(const QString &script, const QStringList &arguments) {
  QList<Timing> timings;
  QString problem;
  for (int i = 0; i < kRuns; ++i) {
    const std::optional<Timing> timing = runPython(script, arguments, &problem);
    if (!timing) {
      std::printf("  openpyxl  -- %s\n", qPrintable(problem));
      return std::nullopt;
    }
    timings.append(*timing);
  }
  return medianOf(timings);
}

void printComparison(const Timing &ours, const Timing &peer, const char *peerMode, double target) {
  std::printf("  openpyxl %9.1f ms wall %9.1f ms cpu  %s\n", peer.wallMs, peer.cpuMs, peerMode);
  std::printf("  ratio    %9.1f x wall %8.1f x cpu  faster (target >= %.0f)\n",
              peer.wallMs / ours.wallMs, peer.cpuMs / ours.cpuMs, target);
}

int importBench(const QStringList &files) {
  int status = 0;
  for (const QString &path : files) {
    if (!QFileInfo::exists(path)) {
      std::printf("%s: no such file\n", qPrintable(path));
      status = 1;
      continue;
    }
    QList<Timing> timings;
    double growth = 0;
    ImportRun last;
    for (int i = 0; i < kRuns; ++i) {
      last = importOnce(path);
      timings.append(last.timing);
      growth = std::max(growth, last.growthMiB);
    }
    const QString outcome = last.result.status == ProtocolNumberImport::Status::Imported
                                ? u"ok %1"_s.arg(last.result.entries.size())
                                : last.result.error;
    const Timing ours = medianOf(timings);
    std::printf("%s\n  corvane  %9.1f ms wall %9.1f ms cpu  rows %lld  rss growth %.1f MiB "
                "(target < %.0f)\n  %s\n",
                qPrintable(QFileInfo(path).fileName()), ours.wallMs, ours.cpuMs,
                qint64(last.result.rowsCounted), growth, kMemoryTargetMiB, qPrintable(outcome));

    // openpyxl reads no ods: its peer for an ods file is the xlsx of the same rows beside it.
    QString peerFile = path;
    if (path.endsWith(u".ods"_s, Qt::CaseInsensitive)) {
      peerFile = path.left(path.size() - 4) + u".xlsx"_s;
      if (!QFileInfo::exists(peerFile)) {
        std::printf("  openpyxl  -- reads no ods, and there is no %s beside it\n",
                    qPrintable(QFileInfo(peerFile).fileName()));
        continue;
      }
    }
    if (const std::optional<Timing> peer = peerRuns(kPeerRead, {peerFile})) {
      const QString mode = peerFile == path
                               ? u"read-only"_s
                               : u"read-only, on "_s + QFileInfo(peerFile).fileName();
      printComparison(ours, *peer, qPrintable(mode), kImportTarget);
    }
  }
  return status;
}

int exportBench(qint64 count) {
  QTemporaryDir dir;
  if (!dir.isValid()) {
    std::printf("cannot create a temporary directory\n");
    return 1;
  }
  QList<ExportRow> rows;
  rows.reserve(count);
  for (qint64 i = 0; i < count; ++i)
    rows.append({QString::number(10000000000000000 + i), u"user%1"_s.arg(i % 50),
                 u"15/12/2026"_s});
  QList<Timing> timings;
  for (int i = 0; i < kRuns; ++i) {
    const double cpu = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    const ExportResult result = writeProtocolNumbersWorkbook(rows, dir.path(), u"export.xlsx"_s);
    timings.append({timer.nsecsElapsed() / 1e6, processCpuMs() - cpu});
    if (!result.ok()) {
      std::printf("export failed: %s\n", qPrintable(result.error));
      return 1;
    }
  }
  const Timing ours = medianOf(timings);
  std::printf("export %lld rows\n  corvane  %9.1f ms wall %9.1f ms cpu  %lld bytes\n", count,
              ours.wallMs, ours.cpuMs, QFileInfo(dir.filePath(u"export.xlsx"_s)).size());
  if (const std::optional<Timing> peer =
          peerRuns(kPeerWrite, {QString::number(count), dir.filePath(u"peer.xlsx"_s)}))
    printComparison(ours, *peer, "write-only", kExportTarget);
  return 0;
}

}  // namespace

bool isSpreadsheetBench(int argc, char *argv[]) {
  return argc > 1 && (std::strcmp(argv[1], "import") == 0 || std::strcmp(argv[1], "export") == 0);
}

int spreadsheetBenchMain(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(2);
  std::printf("medians of %d runs each\n", kRuns);
  if (std::strcmp(argv[1], "import") == 0) {
    if (arguments.isEmpty()) {
      std::printf("usage: corvane-bench import FILE...\n");
      return 2;
    }
    return importBench(arguments);
  }
  bool ok = false;
  const qint64 count = arguments.value(0).toLongLong(&ok);
  if (!ok || count < 0) {
    std::printf("usage: corvane-bench export N\n");
    return 2;
  }
  return exportBench(count);
}
