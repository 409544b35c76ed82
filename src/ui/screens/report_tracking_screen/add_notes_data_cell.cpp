/*
 * Provides the notes field in two forms. AddNotesDataCell is a standalone line edit kept in
 * two-way sync with a TextController. AddNotesDelegate serves table cells: it paints a grey
 * outlined box with the row's notes elided to fit, and on edit it opens a NotesEditor outlined in
 * the primary colour. The editor commits every keystroke to the model, and Enter commits and then
 * closes it. boxRect is shared by paint and updateEditorGeometry, so the open editor lies exactly
 * over the painted box.
 */
#include "ui/screens/report_tracking_screen/add_notes_data_cell.h"

#include "ui/templates/text_controller.h"
#include "ui/theme.h"

#include <QPainter>

namespace {
// The minimum height of the standalone field and the fixed height of the box drawn in each table
// cell.
constexpr int kBoxHeight = 44;

QString editStyle() {
  // The background is transparent and the border off so the outline drawn in paintEvent shows
  // through. The colour is written as HexArgb so its alpha is kept.
  return QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                        " padding: 0 14px; }")
      .arg(Theme::bodyText.name(QColor::HexArgb));
}

// The field used as the table's editor: the same look, written to the model
// by the delegate.
class NotesEditor final : public QLineEdit {
 public:
  explicit NotesEditor(QWidget *parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("notesEditor"));
    setFrame(false);
    setFont(Theme::font(14));
    setStyleSheet(editStyle());
  }

 protected:
  void paintEvent(QPaintEvent *event) override {
    {
      QPainter painter(this);
      // The one-pixel inset keeps the outline's stroke inside the widget's rectangle.
      TrackingPaint::outlinedBox(&painter, QRectF(rect()).adjusted(1, 1, -1, -1), Theme::primary);
    }
    QLineEdit::paintEvent(event);
  }
};
}  // namespace

AddNotesDataCell::AddNotesDataCell(TextController *text, std::function<void()> onSubmit,
                                   bool submitOnChange, QWidget *parent)
    : QLineEdit(text->text(), parent) {
  setObjectName(QStringLiteral("addNotesDataCell"));
  setFrame(false);
  setFont(Theme::font(14));
  setStyleSheet(editStyle());
  setMinimumHeight(kBoxHeight);
  // The comparison stops an echo: this field's own textChanged writes the controller, whose
  // textChanged comes back here with the same text, and an unneeded setText would move the cursor
  // to the end.
  connect(text, &TextController::textChanged, this, [this](const QString &now) {
    if (this->text() != now) setText(now);
  });
  connect(this, &QLineEdit::textChanged, text, &TextController::setText);
  // textEdited fires only for the user's typing, not for setText, so text pushed in from the
  // controller never runs onSubmit.
  if (submitOnChange)
    connect(this, &QLineEdit::textEdited, this, [onSubmit] {
      if (onSubmit) onSubmit();
    });
  // Enter runs onSubmit whether or not submitOnChange is set, then drops the focus so the outline
  // goes back to the disabled colour.
  connect(this, &QLineEdit::returnPressed, this, [this, onSubmit] {
    if (onSubmit) onSubmit();
    clearFocus();
  });
}

void AddNotesDataCell::paintEvent(QPaintEvent *event) {
  {
    QPainter painter(this);
    TrackingPaint::outlinedBox(&painter, QRectF(rect()).adjusted(1, 1, -1, -1),
                               hasFocus() ? Theme::primary : Theme::disabled);
  }
  QLineEdit::paintEvent(event);
}

QRect AddNotesDelegate::boxRect(const QRect &cell) {
  // Horizontally the box is inset 8 px on each side; vertically it is 44 px high and centred.
  // Example: a cell at (0,0) sized 200×60 has center().y() = (0+59)/2 = 29, giving the box (8, 7,
  // 184, 44).
  return QRect(cell.left() + 8, cell.center().y() - kBoxHeight / 2, cell.width() - 16, kBoxHeight);
}

void AddNotesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
  // Rows flagged as entry rows get nothing drawn in this column.
  if (index.data(TrackingRole::IsEntryRow).toBool()) return;
  const QRect box = boxRect(option.rect);
  // The half-pixel inset puts a one-pixel stroke on pixel centres so it is not blurred across two
  // pixels.
  TrackingPaint::outlinedBox(painter, QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), Theme::disabled);
  painter->save();
  painter->setFont(Theme::font(14));
  painter->setPen(Theme::bodyText);
  // The text keeps 16 px from each side of the box; with a 184 px box, text wider than 152 px is
  // cut with an ellipsis.
  const QRect textRect = box.adjusted(16, 0, -16, 0);
  const QString text = index.data(Qt::EditRole).toString();
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
  painter->restore();
}

QWidget *AddNotesDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const {
  auto *editor = new NotesEditor(parent);
  // Committing on every textEdited sends each keystroke to the model through setModelData.
  // const_cast is needed because createEditor is const but signals are not.
  connect(editor, &QLineEdit::textEdited, this, [this, editor] {
    Q_EMIT const_cast<AddNotesDelegate *>(this)->commitData(editor);
  });
  connect(editor, &QLineEdit::returnPressed, this, [this, editor] {
    auto *self = const_cast<AddNotesDelegate *>(this);
    Q_EMIT self->commitData(editor);
    // NoHint closes the editor without moving editing to another cell.
    Q_EMIT self->closeEditor(editor, QAbstractItemDelegate::NoHint);
  });
  return editor;
}

void AddNotesDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
  // Called again whenever the row changes; keep the cursor where it is when
  // the text is the one being typed.
  auto *edit = static_cast<QLineEdit *>(editor);
  const QString text = index.data(Qt::EditRole).toString();
  if (edit->text() != text) edit->setText(text);
}

void AddNotesDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const {
  // Always writes the whole current text; the model itself ignores notes equal to what it already
  // holds.
  model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
}

void AddNotesDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &) const {
  // Places the editor on the same rectangle paint outlines, whatever the cell's height.
  editor->setGeometry(boxRect(option.rect));
}
