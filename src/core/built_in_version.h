#pragma once

#include <QString>

// The program's own version text, fixed when the program is built
// (CORVANE_BUILT_IN_VERSION). Compared with the published version text for
// equality only.
QString builtInVersion();
