#pragma once

#include <QObject>
#include <QString>

// An editable text shared between a form and the field that shows it: the
// form reads it when it submits and clears it when it resets, the field
// keeps itself in step with it.
class TextController : public QObject {
  Q_OBJECT

 public:
  explicit TextController(QObject *parent = nullptr) : QObject(parent) {}

  QString text() const { return m_text; }
  // Emits textChanged only when the text really changes.
  void setText(const QString &text);
  void clear() { setText(QString()); }

 Q_SIGNALS:
  void textChanged(const QString &text);

 private:
  QString m_text;
};
