#include "core/report_tracking/all_offices.h"

#include "core/offices.h"

#include <algorithm>

QStringList buildAllOffices() {
  QStringList all = offices;
  all.append(QStringLiteral("Αθήνα"));
  // QString's operator< compares code units, which is the order wanted here.
  std::sort(all.begin(), all.end());
  return all;
}
