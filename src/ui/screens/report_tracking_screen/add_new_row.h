#pragma once

#include <QLabel>
#include <QLineEdit>

#include <functional>

class QTimer;
class TextController;

// The entry field for a new protocol number, bound to the screen's text:
// centred, at most 17 characters, numbers preferred but nothing filtered
// (the 16-character form has two letters). It takes the focus when first
// shown; Enter runs `onSubmit` and gives the focus away.
class AddNewProtocolNumber : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int maxCharacters = 17;

  AddNewProtocolNumber(TextController *text, std::function<void()> onSubmit,
                       QWidget *parent = nullptr);

 protected:
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  bool m_shownOnce = false;
};

// Today's date, "dd/MM/yyyy", refreshed every second by `autoUpdateDate`
// while the cell is shown; empty during its first second.
class GetCurrentDate : public QLabel {
  Q_OBJECT

 public:
  explicit GetCurrentDate(QWidget *parent = nullptr);
  QTimer *autoUpdateDate() const { return m_timer; }

 protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  QTimer *m_timer;
};
