/*
 * Returns the version text fixed at build time by CORVANE_BUILT_IN_VERSION.
 */
#include "core/built_in_version.h"

QString builtInVersion() { return QStringLiteral(CORVANE_BUILT_IN_VERSION); }
