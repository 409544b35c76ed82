#include "ui/dialogs/show_downloaded_file_dialog.h"

#include "ui/elided_path.h"
#include "ui/icons.h"
#include "ui/open_file.h"
#include "ui/templates/card_button.h"
#include "ui/templates/cm_text_field.h"
#include "ui/templates/text_controller.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kPathWidth = 420;

// The path field asks for its full width of 420 px, so a long path shows as
// much as it can; a narrow window may still squeeze it.
class PathField final : public CmTextField {
 public:
  using CmTextField::CmTextField;
  QSize sizeHint() const override { return {kPathWidth, CmTextField::sizeHint().height()}; }
};
// While the read-only path field is not being read closely (it lacks the
// focus), it shows the path cut to fit with the file name whole; a click
// gives it the focus and the full path, to scroll through and select.
class PathElider final : public QObject {
 public:
  PathElider(QLineEdit *edit, QString path) : QObject(edit), m_edit(edit), m_path(std::move(path)) {
    edit->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched != m_edit || event->type() != QEvent::Paint || m_edit->hasFocus()) return false;
    // As QLineEdit places its text: inside the text margins, 2 px in.
    const QRect area =
        m_edit->contentsRect().marginsRemoved(m_edit->textMargins()).adjusted(2, 0, -2, 0);
    const QString shown = elidedPath(m_path, m_edit->fontMetrics(), area.width());
    m_edit->setProperty("shownText", shown);
    QPainter painter(m_edit);
    painter.fillRect(m_edit->rect(), m_edit->palette().color(QPalette::Base));
    painter.setFont(m_edit->font());
    painter.setPen(m_edit->palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    return true;
  }

 private:
  QLineEdit *m_edit;
  QString m_path;
};

}  // namespace

ModalOverlay *showDownloadedFileDialog(QWidget *context, const QString &path) {
  auto *overlay = new ModalOverlay(context, {.closeOnOutsideTap = true, .closeOnEscape = true});
  overlay->setObjectName(QStringLiteral("showDownloadedFileDialog"));
  QFrame *card = overlay->card();

  auto *title = new QLabel(QStringLiteral("Επιτυχής λήψη δεδομένων"), card);
  title->setObjectName(QStringLiteral("titleLabel"));
  title->setFont(Theme::font(20, QFont::Medium));
  title->setAlignment(Qt::AlignCenter);

  auto *text =
      new QLabel(QStringLiteral("Οι αριθμοί πρωτοκόλλου αποθηκεύτηκαν στο παρακάτω αρχείο:"), card);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  text->setFont(Theme::font(16));

  // The controller lives with the dialog; the field only borrows it.
  auto *controller = new TextController(overlay);
  controller->setText(path);
  CmTextField::Options fieldOptions;
  fieldOptions.controller = controller;
  fieldOptions.readOnly = true;
  fieldOptions.isRequired = false;
  auto *field = new PathField(fieldOptions, card);
  field->setObjectName(QStringLiteral("pathField"));
  field->setMinimumWidth(200);
  field->setMaximumWidth(kPathWidth);
  field->setToolTip(path);
  QLineEdit *edit = field->lineEdit();
  new PathElider(edit, path);
  // Reached by a click, to read or select the full path; Tab and Enter
  // belong to the buttons.
  edit->setFocusPolicy(Qt::ClickFocus);

  auto *copy = new QToolButton(card);
  copy->setObjectName(QStringLiteral("copyButton"));
  copy->setIcon(materialIcon(MaterialIcon::contentCopy, Theme::bodyText));
  copy->setIconSize(QSize(24, 24));
  copy->setFixedSize(48, 48);
  copy->setAutoRaise(true);
  copy->setCursor(Qt::PointingHandCursor);
  copy->setToolTip(QStringLiteral("Αντιγραφή του path"));
  copy->setStyleSheet(
      QStringLiteral("QToolButton { border: none; border-radius: 24px; }"
                     "QToolButton:hover { background: rgba(0,0,0,10); }"
                     "QToolButton:pressed { background: rgba(0,0,0,31); }"));
  QObject::connect(copy, &QToolButton::clicked, overlay,
                   [path] { QGuiApplication::clipboard()->setText(path); });

  auto *pathRow = new QHBoxLayout;
  pathRow->setSpacing(16);
  pathRow->addWidget(field, 1);
  pathRow->addWidget(copy, 0, Qt::AlignVCenter);

  auto *ok = new CardButton(
      QStringLiteral("ΟΚ"), [overlay] { overlay->dismiss(); }, {}, {}, card);
  ok->setObjectName(QStringLiteral("okButton"));
  auto *open = new CardButton(
      QStringLiteral("Άνοιγμα αρχείου"),
      [overlay, path] {
        overlay->dismiss();
        openFile(path);
      },
      {}, {}, card);
  open->setObjectName(QStringLiteral("openButton"));
  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(16);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(open);
  buttons->addStretch(1);

  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(0);
  layout->addWidget(title);
  layout->addSpacing(16);
  layout->addWidget(text);
  layout->addSpacing(16);
  layout->addLayout(pathRow);
  layout->addSpacing(24);
  layout->addLayout(buttons);

  // Enter closes the dialog, as it would a native one.
  ok->setFocus();
  overlay->open();
  return overlay;
}
