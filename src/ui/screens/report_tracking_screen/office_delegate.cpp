/*
 * Holds two table delegates. OfficeDelegate paints the office text beside a chevron and edits it
 * through a combo box whose list opens at once, writing back only an office actually picked;
 * DateCellDelegate paints the date in a tinted rounded area and only reports clicks through
 * dateRequested.
 */
#include "ui/screens/report_tracking_screen/office_delegate.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QListView>
#include <QPainter>
#include <QTimer>

const QString DateCellDelegate::noDateText = QStringLiteral("Επιλέξτε ημ/νία");

namespace {
constexpr int kChevron = 22;
}

OfficeDelegate::OfficeDelegate(QStringList offices, QObject *parent)
    : TrackingDelegate(parent), m_offices(std::move(offices)) {}

void OfficeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const {
  painter->save();
  const QRect area = option.rect.adjusted(12, 0, -12, 0);
  // The chevron square sits flush with the padded area's right edge, vertically centred; the +1 is
  // because QRect::right() is left + width − 1, so for an area from 12 to 187 the chevron spans
  // 166 to 187.
  const QRect chevron(area.right() - kChevron + 1, area.center().y() - kChevron / 2, kChevron, kChevron);
  painter->drawPixmap(chevron, materialPixmap(MaterialIcon::expandCircleDown, Theme::primary, kChevron));
  painter->setFont(Theme::font(14, QFont::Medium));
  painter->setPen(Theme::primary);
  const QRect text = area.adjusted(0, 0, -kChevron - 8, 0);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                      Qt::ElideRight, text.width()));
  painter->restore();
}

QWidget *OfficeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                      const QModelIndex &) const {
  auto *combo = new QComboBox(parent);
  combo->setObjectName(QStringLiteral("officeChooser"));
  combo->addItems(m_offices);
  combo->setFont(Theme::font(14, QFont::Medium));
  auto *list = new QListView(combo);
  list->setStyleSheet(QStringLiteral("QListView::item { min-height: 48px; padding: 0 12px; }"));
  combo->setView(list);
  combo->setStyleSheet(QStringLiteral("QComboBox { color: %1; background: white; border: none;"
                                      " padding-left: 12px; }")
                           .arg(Theme::primary.name()));
  // activated fires only for a user's pick; the chosen flag lets setModelData tell it from a
  // focus-out commit. const_cast is needed because createEditor is const while the signals are
  // not.
  connect(combo, &QComboBox::activated, this, [this, combo] {
    auto *self = const_cast<OfficeDelegate *>(this);
    combo->setProperty("chosen", true);
    Q_EMIT self->commitData(combo);
    Q_EMIT self->closeEditor(combo, QAbstractItemDelegate::NoHint);
  });
  // The list opens at once: the click on the cell was the click on the list.
  QTimer::singleShot(0, combo, [combo] { combo->showPopup(); });
  return combo;
}

void OfficeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
  auto *combo = static_cast<QComboBox *>(editor);
  // An office missing from the list gives index -1, an empty selection, which setModelData then
  // refuses to write.
  combo->setCurrentIndex(m_offices.indexOf(index.data(Qt::EditRole).toString()));
}

void OfficeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                  const QModelIndex &index) const {
  auto *combo = static_cast<QComboBox *>(editor);
  // Only a choice is written; leaving the list (focus out) is no choice.
  if (!combo->property("chosen").toBool() || combo->currentIndex() < 0) return;
  model->setData(index, combo->currentText(), Qt::EditRole);
}

void OfficeDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                          const QModelIndex &) const {
  // The editor is 40 high, centred on the row: for a row 64 high both insets are 64/2 − 20 = 12,
  // leaving 40; 4 px is kept on each side.
  editor->setGeometry(option.rect.adjusted(4, option.rect.height() / 2 - 20, -4,
                                           -(option.rect.height() / 2 - 20)));
}

QRect DateCellDelegate::areaRect(const QRect &cell, const QFontMetrics &metrics, const QString &text) {
  // Text width plus 16 on each side, capped at the cell width less 8 on each side: 100 px of text
  // in a 200 cell gives 132, 190 px gives 184.
  const int width = qMin(cell.width() - 16, metrics.horizontalAdvance(text) + 32);
  const int height = metrics.height() + 16;
  return QRect(cell.left() + 8, cell.center().y() - height / 2, width, height);
}

void DateCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
  const bool hasDate = index.data(TrackingRole::HasValue).toBool();
  const QString text = index.data(Qt::DisplayRole).toString();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setFont(Theme::font(14));
  const QRect area = areaRect(option.rect, painter->fontMetrics(), text);
  QColor tint = Theme::primary;
  // Hovering doubles the tint's alpha from 18 to 36.
  tint.setAlpha((option.state & QStyle::State_MouseOver) ? 36 : 18);
  painter->setPen(Qt::NoPen);
  painter->setBrush(tint);
  painter->drawRoundedRect(area, 16, 16);
  painter->setPen(hasDate ? Theme::bodyText : Theme::primary);
  painter->drawText(area, Qt::AlignCenter, text);
  painter->restore();
}

bool DateCellDelegate::click(const QModelIndex &index, const QRect &, const QPoint &) {
  // Any click in the cell counts, not only one inside the rounded area.
  Q_EMIT dateRequested(index);
  return true;
}
