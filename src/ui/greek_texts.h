#pragma once

#include <QTranslator>

class QCoreApplication;

// Qt ships no Greek translation of its own texts (editing menus, standard
// buttons, its own file dialog). This translator gives them Greek texts, so
// nothing of Qt's shows up in English.
class GreekQtTexts : public QTranslator {
  Q_OBJECT

 public:
  using QTranslator::QTranslator;

  QString translate(const char *context, const char *sourceText,
                    const char *disambiguation = nullptr, int n = -1) const override;
  bool isEmpty() const override { return false; }
};

// Makes Greek (el_GR) the default locale and installs GreekQtTexts.
void installGreekLocalisation(QCoreApplication &app);
