#pragma once

#include <QStringList>

// The destination offices of the box screens: every office of `offices`
// plus "Αθήνα", in plain UTF-16 code-unit order (no locale collation).
QStringList buildAllOffices();
