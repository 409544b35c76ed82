/*
 * Defines the shared office list declared in the header, in the fixed order the choosers display.
 */
#include "core/offices.h"

const QStringList offices = {
    QStringLiteral("Αγρίνιο"),  QStringLiteral("Αιγάλεω"), QStringLiteral("Ικαρία"),
    QStringLiteral("Ιωάννινα"), QStringLiteral("Λέσβος"),  QStringLiteral("Λήμνος"),
    QStringLiteral("Νίκαια"),   QStringLiteral("Σάμος"),   QStringLiteral("Σίνδος"),
    QStringLiteral("Χίος"),
};
