/*
 * Draws stored notes as a one-line, elided preview and opens the full text on click, both as a
 * standalone widget and as a table delegate. The widget and the delegate share the static
 * preview(), the font, the pen colour and the box width, so a cell looks the same in either form.
 */
#include "ui/screens/report_tracking_screen/notes_data_cell.h"

#include "ui/dialogs/show_full_text_dialog.h"
#include "ui/theme.h"

#include <QMouseEvent>
#include <QPainter>

const QString NotesDataCell::toolTipText = QStringLiteral("Πατήστε για να δείτε περισσότερα");

NotesDataCell::NotesDataCell(const QString &notes, QWidget *parent)
    : QWidget(parent), m_notes(notes) {
  setObjectName(QStringLiteral("notesDataCell"));
  setToolTip(toolTipText);
  setCursor(Qt::PointingHandCursor);
  setFont(Theme::font(14));
  // Fixed at 125 + 2 × 8 = 141 wide, whatever the text's length.
  setFixedWidth(boxWidth + 2 * margin);
}

QString NotesDataCell::preview(const QString &notes, const QFontMetrics &metrics, int width) {
  // Line breaks would start a second line; the preview has one.
  QString line = notes;
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // ElideRight cuts between any two characters, not only at word ends.
  return metrics.elidedText(line, Qt::ElideRight, width);
}

QSize NotesDataCell::sizeHint() const {
  // Height follows the font: a font 20 high gives 20 + 16 = 36.
  return QSize(boxWidth + 2 * margin, fontMetrics().height() + 2 * margin);
}

void NotesDataCell::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setPen(Theme::bodyText);
  const QRect box = rect().adjusted(margin, margin, -margin, -margin);
  painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, preview(m_notes, fontMetrics(), box.width()));
}

void NotesDataCell::mouseReleaseEvent(QMouseEvent *event) {
  // Only a release inside the cell opens the dialog, so pressing and dragging out cancels it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    ShowFullTextDialog().showShowFullTextDialog(this, m_notes);
}

NotesDelegate::NotesDelegate(QWidget *dialogContext, QObject *parent)
    : TrackingDelegate(parent), m_dialogContext(dialogContext) {}

void NotesDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const {
  const QString notes = index.data(TrackingRole::Notes).toString();
  // Empty notes and entry rows paint nothing here.
  if (notes.isEmpty() || index.data(TrackingRole::IsEntryRow).toBool()) return;
  painter->save();
  painter->setFont(Theme::font(14));
  painter->setPen(Theme::bodyText);
  // Unlike the widget, the box has no vertical margin: it takes the whole row height and centres
  // the text in it.
  QRect box(option.rect.left() + NotesDataCell::margin, option.rect.top(), NotesDataCell::boxWidth,
            option.rect.height());
  painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                    NotesDataCell::preview(notes, painter->fontMetrics(), box.width()));
  painter->restore();
}

bool NotesDelegate::click(const QModelIndex &index, const QRect &, const QPoint &) {
  const QString notes = index.data(TrackingRole::Notes).toString();
  // Returns false for the same cells paint leaves blank, so the click is not taken.
  if (notes.isEmpty() || index.data(TrackingRole::IsEntryRow).toBool()) return false;
  ShowFullTextDialog().showShowFullTextDialog(m_dialogContext, notes);
  return true;
}
