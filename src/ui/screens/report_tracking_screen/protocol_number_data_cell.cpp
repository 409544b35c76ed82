/*
 * Gives the protocol-number column one look whether painted or edited: ProtocolNumberDataCell is a
 * read-only line edit that draws an outlined box beneath its own text, and ProtocolNumberDelegate
 * paints that same box for idle rows, then lays the same widget over it as a copy-only editor.
 * boxRect and buttonRect place the box and the optional history button, and paint, editor
 * geometry, tooltips and clicks all use them, so drawn and hit areas agree.
 */
#include "ui/screens/report_tracking_screen/protocol_number_data_cell.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QToolTip>

namespace {
constexpr int kBoxHeight = 44;
constexpr int kGap = 8;
constexpr int kMargin = 6;

// Background and border are cleared so the outline painted under the text shows through; read-only
// blocks any change of the number.
void styleNumberEdit(QLineEdit *edit) {
  edit->setReadOnly(true);
  edit->setAlignment(Qt::AlignCenter);
  edit->setFrame(false);
  edit->setFont(Theme::font(14));
  edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1;"
                                     " padding: 0 10px; }")
                          .arg(Theme::bodyText.name(QColor::HexArgb)));
}
}  // namespace

ProtocolNumberDataCell::ProtocolNumberDataCell(const QString &protocolNumber, QWidget *parent)
    : QLineEdit(protocolNumber, parent) {
  setObjectName(QStringLiteral("protocolNumberDataCell"));
  styleNumberEdit(this);
  setMinimumHeight(kBoxHeight);
  setMinimumWidth(170);
}

void ProtocolNumberDataCell::paintEvent(QPaintEvent *event) {
  {
    QPainter painter(this);
    TrackingPaint::outlinedBox(&painter, QRectF(rect()).adjusted(1, 1, -1, -1),
                               hasFocus() ? Theme::primary : Theme::secondaryText);
  }
  QLineEdit::paintEvent(event);
}

void ProtocolNumberDataCell::contextMenuEvent(QContextMenuEvent *event) {
  // Qt's own menu would be in English and offer edits; copying is all it needs.
  auto *menu = new QMenu(this);
  // A fresh menu is made per request and deletes itself once closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction *copy = menu->addAction(QStringLiteral("Αντιγραφή"), this, &QLineEdit::copy);
  copy->setEnabled(hasSelectedText());
  menu->addAction(QStringLiteral("Επιλογή όλων"), this, &QLineEdit::selectAll);
  menu->popup(event->globalPos());
}

ProtocolNumberDelegate::ProtocolNumberDelegate(bool historyButton, QObject *parent)
    : TrackingDelegate(parent), m_historyButton(historyButton) {}

QRect ProtocolNumberDelegate::boxRect(const QRect &cell) const {
  QRect box = cell.adjusted(kMargin, 0, -kMargin, 0);
  // With a cell from 0 to 199 the box runs from 6 to 193, or to 149 with the button; for a row 60
  // high it is 44 high from y 7.
  if (m_historyButton) box.setRight(box.right() - buttonSize - kGap);
  box.setTop(cell.center().y() - kBoxHeight / 2);
  box.setHeight(kBoxHeight);
  return box;
}

QRect ProtocolNumberDelegate::buttonRect(const QRect &cell) const {
  if (!m_historyButton) return {};
  // For the same cell the button spans 158 to 193, leaving exactly 8 px after a box ending at 149.
  return QRect(cell.right() - kMargin - buttonSize + 1, cell.center().y() - buttonSize / 2,
               buttonSize, buttonSize);
}

void ProtocolNumberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const {
  if (index.data(TrackingRole::IsEntryRow).toBool()) return;  // its own editors stand there
  const QRect box = boxRect(option.rect);
  TrackingPaint::outlinedBox(painter, QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), Theme::secondaryText);
  painter->save();
  painter->setFont(Theme::font(14));
  painter->setPen(Theme::bodyText);
  const QString number = index.data(TrackingRole::ProtocolNumber).toString();
  // The 10 px text inset matches the editor's padding of 0 10px, so the text does not shift when
  // the editor opens.
  const QRect textRect = box.adjusted(10, 0, -10, 0);
  painter->drawText(textRect, Qt::AlignCenter,
                    painter->fontMetrics().elidedText(number, Qt::ElideRight, textRect.width()));
  painter->restore();
  if (m_historyButton)
    TrackingPaint::raisedRoundButton(painter, buttonRect(option.rect), MaterialIcon::schedule);
}

QWidget *ProtocolNumberDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                              const QModelIndex &index) const {
  auto *editor = new ProtocolNumberDataCell(index.data(TrackingRole::ProtocolNumber).toString(), parent);
  // Clearing the 170 × 44 minimum lets updateEditorGeometry shrink the editor to boxRect.
  editor->setMinimumSize(0, 0);
  return editor;
}

void ProtocolNumberDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
  auto *edit = static_cast<QLineEdit *>(editor);
  const QString number = index.data(TrackingRole::ProtocolNumber).toString();
  // setText would drop the selection and cursor, so the text is only reset when the model's number
  // has changed.
  if (edit->text() != number) edit->setText(number);
}

void ProtocolNumberDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                  const QModelIndex &) const {
  // The editor covers only the box, leaving the painted history button uncovered.
  editor->setGeometry(boxRect(option.rect));
}

bool ProtocolNumberDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                       const QStyleOptionViewItem &option, const QModelIndex &index) {
  if (m_historyButton && buttonRect(option.rect).contains(event->pos())) {
    QToolTip::showText(event->globalPos(), QStringLiteral("Ιστορικό"), view->viewport());
    return true;
  }
  // Hiding first stops the history tooltip lingering once the pointer leaves the button.
  QToolTip::hideText();
  return TrackingDelegate::helpEvent(event, view, option, index);
}

bool ProtocolNumberDelegate::click(const QModelIndex &index, const QRect &cell, const QPoint &pos) {
  // Outside the button the click is not taken.
  if (!m_historyButton || !buttonRect(cell).contains(pos)) return false;
  Q_EMIT historyRequested(index.data(TrackingRole::ProtocolNumber).toString());
  return true;
}
