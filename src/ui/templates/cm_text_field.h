#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class FocusNode;
class TextController;

// The one form field: an optional label over a white rounded box that holds
// a single-line text field (or another control, `child`). Validation runs
// only when the owning form asks for it (validate()).
//
// The line edit is named "cmTextFieldEdit" and the validation message
// "cmTextFieldError", for tests that look for them.
class CmTextField : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString title;                               // label over the box; empty: no label
    QString hintText;                            // placeholder while the text is empty
    TextController *controller = nullptr;        // the text shown and edited
    FocusNode *focusNode = nullptr;              // this field's focus handle
    FocusNode *nextFocusNode = nullptr;          // where Enter moves the focus
    std::function<void()> onLastFieldSubmitted;  // Enter without nextFocusNode
    std::function<void()> onTap;                 // a press on the field
    QIcon suffixIcon;
    int radius = 16;
    bool hasBorder = false;  // primary-colour border while focused
    bool isPassword = false;
    bool numberOnly = false;  // keep only the digits 0-9, typed, pasted or set
    bool readOnly = false;    // no typing; still focusable and tappable
    bool enabled = true;      // false: no input, text struck through
    bool autofocus = false;   // take the focus when first shown
    bool isRequired = true;
    QWidget *child = nullptr;  // shown in the box instead of the text field
  };

  static const QString requiredMessage;  // "Το πεδίο αυτό είναι απαραίτητο"

  explicit CmTextField(Options options, QWidget *parent = nullptr);

  // Runs the field's validation and shows or clears its message.
  // A field with a child is never validated and always passes.
  bool validate();
  // Validates every field (all of them, so each shows its message).
  static bool validateAll(const QList<CmTextField *> &fields);

  QString errorText() const;  // the message shown, empty when none
  QString text() const;
  QLineEdit *lineEdit() const { return m_edit; }  // null when a child is shown
  QLabel *titleLabel() const { return m_title; }  // null without a title
  const Options &options() const { return m_options; }

 Q_SIGNALS:
  void tapped();

 protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void buildLineEdit(QWidget *box);
  void tap();
  void submit();
  void showError(const QString &message);

  Options m_options;
  QLabel *m_title = nullptr;
  QLineEdit *m_edit = nullptr;
  QLabel *m_error = nullptr;
  QWidget *m_box = nullptr;
  bool m_shownOnce = false;
};
