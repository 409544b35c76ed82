/*
 * Gives Qt's own English texts Greek wording through one lookup keyed on the exact English source
 * text. greekTexts builds the table once, GreekQtTexts::translate answers each request from it,
 * and installGreekLocalisation sets the Greek locale and installs the translator on the
 * application. A text not in the table yields an empty string, which Qt reads as no translation,
 * so it falls back to its English text or to another installed translator.
 */
#include "ui/greek_texts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

namespace {

// Qt's own source texts, by their English wording; the context does not
// change the Greek here. "ΟΚ" is written with Greek capitals.
const QHash<QByteArray, QString> &greekTexts() {
  // Built on the first call and kept until the program ends; C++ runs this initialisation once
  // even when several threads call at the same time. Keys must match Qt's wording byte for byte,
  // with its ampersands and line breaks, so "Select All" and "&Select All" are two entries, and
  // several English wordings can map to the same Greek. The "&" in a Greek text marks the letter
  // used as the keyboard shortcut; the "ΟΚ" entries have none. The "%1" markers stay in place for
  // Qt to fill in.
  static const QHash<QByteArray, QString> texts = {
      // Editing menus of line edits, text views and spin boxes.
      {"&Undo", QStringLiteral("&Αναίρεση")},
      {"&Redo", QStringLiteral("Α&κύρωση αναίρεσης")},
      {"Cu&t", QStringLiteral("Απο&κοπή")},
      {"&Copy", QStringLiteral("Αντι&γραφή")},
      {"Copy &Link Location", QStringLiteral("Αντιγραφή &συνδέσμου")},
      {"&Paste", QStringLiteral("Επι&κόλληση")},
      {"Delete", QStringLiteral("Διαγραφή")},
      {"Select All", QStringLiteral("Επιλογή όλων")},
      {"&Select All", QStringLiteral("&Επιλογή όλων")},
      {"&Step up", QStringLiteral("&Αύξηση")},
      {"Step &down", QStringLiteral("&Μείωση")},
      // Scroll bar menu.
      {"Scroll here", QStringLiteral("Κύλιση εδώ")},
      {"Left edge", QStringLiteral("Αριστερό άκρο")},
      {"Top", QStringLiteral("Αρχή")},
      {"Right edge", QStringLiteral("Δεξί άκρο")},
      {"Bottom", QStringLiteral("Τέλος")},
      {"Page left", QStringLiteral("Σελίδα αριστερά")},
      {"Page up", QStringLiteral("Σελίδα πάνω")},
      {"Page right", QStringLiteral("Σελίδα δεξιά")},
      {"Page down", QStringLiteral("Σελίδα κάτω")},
      {"Scroll left", QStringLiteral("Κύλιση αριστερά")},
      {"Scroll up", QStringLiteral("Κύλιση πάνω")},
      {"Scroll right", QStringLiteral("Κύλιση δεξιά")},
      {"Scroll down", QStringLiteral("Κύλιση κάτω")},
      // Standard buttons.
      {"OK", QStringLiteral("ΟΚ")},
      {"&OK", QStringLiteral("ΟΚ")},
      {"Cancel", QStringLiteral("Ακύρωση")},
      {"&Cancel", QStringLiteral("Ακύρωση")},
      {"Open", QStringLiteral("Άνοιγμα")},
      {"&Open", QStringLiteral("Ά&νοιγμα")},
      {"Save", QStringLiteral("Αποθήκευση")},
      {"&Save", QStringLiteral("&Αποθήκευση")},
      {"Save All", QStringLiteral("Αποθήκευση όλων")},
      {"&Yes", QStringLiteral("&Ναι")},
      {"Yes to &All", QStringLiteral("Ναι σε &όλα")},
      {"&No", QStringLiteral("Ό&χι")},
      {"N&o to All", QStringLiteral("Όχι &σε όλα")},
      {"Close", QStringLiteral("Κλείσιμο")},
      {"Apply", QStringLiteral("Εφαρμογή")},
      {"Discard", QStringLiteral("Απόρριψη")},
      {"Help", QStringLiteral("Βοήθεια")},
      {"Reset", QStringLiteral("Επαναφορά")},
      {"Restore Defaults", QStringLiteral("Επαναφορά προεπιλογών")},
      {"Abort", QStringLiteral("Διακοπή")},
      {"Retry", QStringLiteral("Επανάληψη")},
      {"Ignore", QStringLiteral("Παράβλεψη")},
      {"&Choose", QStringLiteral("&Επιλογή")},
      // Qt's own file dialog, where the platform has none.
      {"Look in:", QStringLiteral("Αναζήτηση σε:")},
      {"File &name:", QStringLiteral("Όνομα &αρχείου:")},
      {"Files of type:", QStringLiteral("Τύπος αρχείων:")},
      {"Directory:", QStringLiteral("Φάκελος:")},
      {"Back", QStringLiteral("Πίσω")},
      {"Go back", QStringLiteral("Πίσω")},
      {"Forward", QStringLiteral("Εμπρός")},
      {"Go forward", QStringLiteral("Εμπρός")},
      {"Parent Directory", QStringLiteral("Γονικός φάκελος")},
      {"Go to the parent directory", QStringLiteral("Μετάβαση στον γονικό φάκελο")},
      {"Create New Folder", QStringLiteral("Δημιουργία νέου φακέλου")},
      {"Create a New Folder", QStringLiteral("Δημιουργία νέου φακέλου")},
      {"New Folder", QStringLiteral("Νέος φάκελος")},
      {"&New Folder", QStringLiteral("&Νέος φάκελος")},
      {"List View", QStringLiteral("Λίστα")},
      {"Change to list view mode", QStringLiteral("Προβολή λίστας")},
      {"Detail View", QStringLiteral("Λεπτομέρειες")},
      {"Change to detail view mode", QStringLiteral("Προβολή λεπτομερειών")},
      {"Sidebar", QStringLiteral("Πλαϊνή στήλη")},
      {"Recent Places", QStringLiteral("Πρόσφατες τοποθεσίες")},
      {"Show &hidden files", QStringLiteral("Εμφάνιση &κρυφών αρχείων")},
      {"&Rename", QStringLiteral("&Μετονομασία")},
      {"&Delete", QStringLiteral("&Διαγραφή")},
      {"Find Directory", QStringLiteral("Επιλογή φακέλου")},
      {"Save As", QStringLiteral("Αποθήκευση ως")},
      {"All Files (*)", QStringLiteral("Όλα τα αρχεία (*)")},
      {"Directories", QStringLiteral("Φάκελοι")},
      {"Files", QStringLiteral("Αρχεία")},
      {"Computer", QStringLiteral("Υπολογιστής")},
      {"My Computer", QStringLiteral("Ο υπολογιστής μου")},
      {"Drive", QStringLiteral("Μονάδα δίσκου")},
      {"Folder", QStringLiteral("Φάκελος")},
      {"File Folder", QStringLiteral("Φάκελος αρχείων")},
      {"File", QStringLiteral("Αρχείο")},
      {"Unknown", QStringLiteral("Άγνωστο")},
      {"Name", QStringLiteral("Όνομα")},
      {"Size", QStringLiteral("Μέγεθος")},
      {"Type", QStringLiteral("Τύπος")},
      {"Kind", QStringLiteral("Είδος")},
      {"Date Modified", QStringLiteral("Τροποποιήθηκε")},
      {"%1 already exists.\nDo you want to replace it?",
       QStringLiteral("Το %1 υπάρχει ήδη.\nΘέλετε να αντικατασταθεί;")},
      {"%1\nFile not found.\nPlease verify the correct file name was given.",
       QStringLiteral("%1\nΤο αρχείο δεν βρέθηκε.\nΕλέγξτε ότι δόθηκε το σωστό όνομα αρχείου.")},
      {"%1\nDirectory not found.\nPlease verify the correct directory name was given.",
       QStringLiteral("%1\nΟ φάκελος δεν βρέθηκε.\nΕλέγξτε ότι δόθηκε το σωστό όνομα φακέλου.")},
      {"Are you sure you want to delete '%1'?",
       QStringLiteral("Θέλετε σίγουρα να διαγραφεί το '%1';")},
  };
  // Returned by reference, so each lookup reads the one shared table without copying it.
  return texts;
}

}  // namespace

// Context, disambiguation and count are ignored: one English wording gets the same Greek wherever
// it appears, and no plural form is chosen by n. For example, "&Copy" asked for under any context
// gives "Αντι&γραφή".
QString GreekQtTexts::translate(const char *, const char *sourceText, const char *, int) const {
  // A null source text returns an empty string, which counts as untranslated, instead of building
  // a key from a null pointer.
  if (!sourceText) return {};
  // The key is copied up to the terminating zero; value() gives an empty QString for a missing
  // key, which leaves Qt's English text in place.
  return greekTexts().value(QByteArray(sourceText));
}

// The translator is a child of app, so it is deleted with the application; installTranslator
// itself does not take ownership.
void installGreekLocalisation(QCoreApplication &app) {
  // Affects QLocale objects made from now on, so numbers and dates formatted through the default
  // locale follow Greek conventions, such as the comma as decimal separator.
  QLocale::setDefault(QLocale(QLocale::Greek, QLocale::Greece));
  // Qt asks the most recently installed translator first, so one installed after this call is
  // consulted before these texts.
  QCoreApplication::installTranslator(new GreekQtTexts(&app));
}
