/*
 * Cell delegates that can answer clicks, a header with an optional select-all check box and filter
 * button, and a table view that routes each click. On a left-button release, TrackingTableView
 * records the point and calls dispatchClick. That asks the column's TrackingDelegate first, then
 * opens an editor for editable cells, else emits rowClicked. TrackingHeader reads its check state
 * through a callback at paint and click time, so it follows the model without being told. It emits
 * selectAllClicked or filterClicked when a release lands near those icons. The paint helpers and
 * roundButton draw the round buttons and boxes shared with the pages.
 */
#include "ui/screens/report_tracking_screen/tracking_table.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>

namespace {
// Shared by the cell check boxes and the heading's check box, so the two line up and look alike.
constexpr int kCheckSize = 24;
constexpr int kFilterSize = 24;
}  // namespace

// The default declines every click, so dispatchClick goes on to editing or rowClicked.
bool TrackingDelegate::click(const QModelIndex &, const QRect &, const QPoint &) { return false; }

namespace {
// Checked and partially checked boxes use the primary colour and unchecked ones the secondary text
// colour. The cells and the header both call this, so the two always match.
QPixmap checkBoxPixmap(Qt::CheckState state) {
  const char16_t glyph = state == Qt::Checked            ? MaterialIcon::checkBox
                         : state == Qt::PartiallyChecked ? MaterialIcon::indeterminateCheckBox
                                                         : MaterialIcon::checkBoxOutlineBlank;
  return materialPixmap(glyph, state == Qt::Unchecked ? Theme::secondaryText : Theme::primary,
                        kCheckSize);
}
}  // namespace

// Draws only the check box pixmap, with no background, text or focus frame. The +1 nudges the box
// one pixel right and down from the centre: a cell from x 0 to 59 has centre 29, giving left edge
// 29 - 12 + 1 = 18.
void SelectionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
  // A cell with no check-state data yields an invalid variant, so toInt gives 0 and it paints as
  // unchecked.
  const auto state = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
  const QRect box(option.rect.center().x() - kCheckSize / 2 + 1,
                  option.rect.center().y() - kCheckSize / 2 + 1, kCheckSize, kCheckSize);
  painter->drawPixmap(box, checkBoxPixmap(state));
}

// Checked becomes unchecked, and unchecked or partial becomes checked. Because editorEvent returns
// false, this is the only way the box toggles. Returning true even if the model refuses setData
// stops dispatchClick here.
bool SelectionDelegate::click(const QModelIndex &index, const QRect &, const QPoint &) {
  auto *model = const_cast<QAbstractItemModel *>(index.model());
  const bool selected = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
  model->setData(index, selected ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
  return true;
}

// The 56 minimum height matches the floor that sectionSizeFromContents gives each section.
TrackingHeader::TrackingHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
  setDefaultAlignment(Qt::AlignCenter);
  setFont(Theme::font(14, QFont::Bold));
  setMinimumHeight(56);
}

// The callback is stored, not its value; paintSection and mouseReleaseEvent call it each time.
void TrackingHeader::setCheckBoxSection(int section, std::function<Qt::CheckState()> state) {
  m_checkSection = section;
  m_checkState = std::move(state);
  viewport()->update();
}

void TrackingHeader::setFilterSection(int section) {
  m_filterSection = section;
  viewport()->update();
}

// Uses the section's viewport position, so the box moves with horizontal scrolling. Example: a
// section at x 100, 80 wide, gives a box from x 128.
QRect TrackingHeader::checkBoxRect(int section) const {
  const int x = sectionViewportPosition(section);
  const int w = sectionSize(section);
  return QRect(x + (w - kCheckSize) / 2, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
}

// Right-aligned 12 px in from the section's end: a section at x 0, 200 wide, gives x 200 - 24 - 12
// = 164.
QRect TrackingHeader::filterRect(int section) const {
  const int x = sectionViewportPosition(section);
  const int w = sectionSize(section);
  return QRect(x + w - kFilterSize - 12, (height() - kFilterSize) / 2, kFilterSize, kFilterSize);
}

QSize TrackingHeader::sectionSizeFromContents(int logicalIndex) const {
  QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
  size.setHeight(qMax(size.height(), 56));
  return size;
}

// Each section gets the card fill and a faint bottom line, then its title centred and
// word-wrapped.
void TrackingHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, Theme::card);
  painter->setPen(QColor(0, 0, 0, 30));
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  QRect textRect = rect.adjusted(8, 0, -8, 0);
  // Keeps the title from running under the filter icon.
  if (logicalIndex == m_filterSection) textRect.setRight(textRect.right() - kFilterSize - 8);
  painter->setPen(Theme::bodyText);
  painter->setFont(font());
  const QString title = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
  painter->drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, title);
  // Without a state callback no box is drawn, even in the check section.
  if (logicalIndex == m_checkSection && m_checkState) {
    painter->drawPixmap(checkBoxRect(logicalIndex), checkBoxPixmap(m_checkState()));
  }
  if (logicalIndex == m_filterSection) {
    QRect icon = filterRect(logicalIndex);
    // Placed from the painted rectangle's right edge rather than filterRect's own x.
    icon.moveLeft(rect.right() - kFilterSize - 12);
    painter->drawPixmap(icon, materialPixmap(MaterialIcon::filterList, Theme::bodyText, kFilterSize));
  }
  painter->restore();
}

void TrackingHeader::mouseReleaseEvent(QMouseEvent *event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    // The hit area is the box grown by 8 px on each side, so a 24 px box answers in 40 × 40. A
    // partial or unchecked state, or no callback, asks to select all; only a fully checked state
    // asks to clear.
    if (m_checkSection >= 0 && checkBoxRect(m_checkSection).adjusted(-8, -8, 8, 8).contains(pos)) {
      const bool select = !m_checkState || m_checkState() != Qt::Checked;
      Q_EMIT selectAllClicked(select);
      viewport()->update();
      event->accept();
      return;
    }
    // The filter icon is tested only after the check box, with the same 8 px margin.
    if (m_filterSection >= 0 && filterRect(m_filterSection).adjusted(-8, -8, 8, 8).contains(pos)) {
      Q_EMIT filterClicked();
      event->accept();
      return;
    }
  }
  // Any other press, including other buttons, keeps the normal header behaviour.
  QHeaderView::mouseReleaseEvent(event);
}

// Installs TrackingHeader as the horizontal header and fixes every row at the theme height.
// NoSelection leaves selecting to the check box column. EditKeyPressed lets F2 open editors, while
// clicks reach editors only through dispatchClick.
TrackingTableView::TrackingTableView(QWidget *parent)
    : QTableView(parent), m_header(new TrackingHeader(this)) {
  setHorizontalHeader(m_header);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(Theme::tableRowHeight);
  verticalHeader()->setMinimumSectionSize(Theme::tableRowHeight);
  m_header->setSectionResizeMode(QHeaderView::Fixed);
  m_header->setStretchLastSection(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  setFocusPolicy(Qt::StrongFocus);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  setWordWrap(false);
  setMouseTracking(true);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(25);
  setStyleSheet(QStringLiteral("QTableView { background: white; border: none; }"));
  // Vertical Maximum policy keeps the view from growing past sizeHint, so content below sits right
  // under the last row.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

// updateGeometry makes the layout ask sizeHint again, so the height follows inserts, removals and
// resets.
void TrackingTableView::setModel(QAbstractItemModel *model) {
  QTableView::setModel(model);
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(model, signal, this, [this] { updateGeometry(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { updateGeometry(); });
}

// Height is header + rows × row height + frame + the horizontal scroll bar's height, whether or
// not the bar shows. Example: a 56-high header and three rows 75 high give 56 + 225 plus frame and
// bar.
QSize TrackingTableView::sizeHint() const {
  const int rows = model() ? model()->rowCount() : 0;
  const int height = m_header->sizeHint().height() + rows * Theme::tableRowHeight + 2 * frameWidth() +
                     horizontalScrollBar()->sizeHint().height();
  return QSize(QTableView::sizeHint().width(), height);
}

// Never smaller than the header plus one row.
QSize TrackingTableView::minimumSizeHint() const {
  return QSize(QTableView::minimumSizeHint().width(), m_header->sizeHint().height() + Theme::tableRowHeight);
}

void TrackingTableView::setColumnWidths(const QList<int> &widths) {
  // The last column stretches, so its width here is overridden.
  for (int i = 0; i < widths.size(); ++i) setColumnWidth(i, widths.at(i));
}

void TrackingTableView::mousePressEvent(QMouseEvent *event) {
  QTableView::mousePressEvent(event);
}

void TrackingTableView::mouseReleaseEvent(QMouseEvent *event) {
  // Stored before the base handler so dispatchClick can pass the release point to the delegate.
  m_releasePos = event->position().toPoint();
  const QModelIndex pressed = indexAt(m_releasePos);
  QTableView::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && pressed.isValid()) dispatchClick(pressed);
}

// Space with no modifiers emits rowClicked directly, skipping the delegate and editor. Every other
// key, F2 included, goes to QTableView.
void TrackingTableView::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
      currentIndex().isValid()) {
    Q_EMIT rowClicked(currentIndex());
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void TrackingTableView::paintEvent(QPaintEvent *event) {
  // The lines are drawn after the cells so they sit on top.
  QTableView::paintEvent(event);
  // A thin line under every visible row, whatever its cells draw.
  if (!model()) return;
  QPainter painter(viewport());
  painter.setPen(QColor(0, 0, 0, 20));
  const int rows = model()->rowCount();
  const int height = viewport()->height();
  // Stops the lines at the last column when the columns are narrower than the viewport.
  const int width = qMin(viewport()->width(), horizontalHeader()->length() - horizontalOffset());
  // rowAt(0) is -1 when no row is at the top, so start from row 0.
  for (int row = qMax(0, rowAt(0)); row >= 0 && row < rows; ++row) {
    const int bottom = rowViewportPosition(row) + rowHeight(row) - 1;
    // Allows one row past the viewport's bottom, then stops.
    if (bottom > height + rowHeight(row)) break;
    painter.drawLine(0, bottom, width, bottom);
  }
}

void TrackingTableView::dispatchClick(const QModelIndex &index) {
  // Null for columns with no per-column delegate or with one not derived from TrackingDelegate.
  auto *delegate = qobject_cast<TrackingDelegate *>(itemDelegateForColumn(index.column()));
  if (delegate && delegate->click(index, visualRect(index), m_releasePos)) return;
  // Editable cells become current before edit, so keyboard focus follows the editor.
  if (index.flags() & Qt::ItemIsEditable) {
    setCurrentIndex(index);
    edit(index);
    return;
  }
  Q_EMIT rowClicked(index);
}

namespace TrackingPaint {

// Card-coloured fill with a 1.2 px antialiased border; save/restore leaves the caller's painter
// state unchanged.
void outlinedBox(QPainter *painter, const QRectF &box, const QColor &border) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setBrush(Theme::card);
  painter->setPen(QPen(border, 1.2));
  painter->drawRoundedRect(box, 16, 16);
  painter->restore();
}

void raisedRoundButton(QPainter *painter, const QRect &rect, char16_t glyph) {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The disc is inset more at the bottom (3 px) than the top (1 px), leaving room for the shadow
  // below.
  const QRectF disc = QRectF(rect).adjusted(2, 1, -2, -3);
  // Three faint rings overlap so the shade builds up near the disc. The outermost ring reaches 1.8
  // px sideways but 2.8 px below, so the shadow falls downward.
  for (int ring = 3; ring >= 1; --ring) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 14));
    painter->drawEllipse(disc.adjusted(-ring * 0.6, -ring * 0.3 + 1, ring * 0.6, ring * 0.6 + 1));
  }
  painter->setBrush(Theme::card);
  painter->drawEllipse(disc);
  // The symbol takes 60 % of the disc: a 40 px rect gives a 36 px disc and a 21 px icon.
  const int iconSize = int(disc.width() * 0.6);
  const QRect icon(int(disc.center().x() - iconSize / 2.0), int(disc.center().y() - iconSize / 2.0),
                   iconSize, iconSize);
  painter->drawPixmap(icon, materialPixmap(glyph, Theme::bodyText, iconSize));
  painter->restore();
}

}  // namespace TrackingPaint

// A border radius of size/2 makes the button a circle, and the icon is size/2 - 2 (26 for 56).
// Hover and focus darken the background by 108, a press by 115. HexArgb keeps the alpha in the
// style sheet.
QToolButton *roundButton(char16_t glyph, const QString &toolTip, const QColor &background,
                         int size, QWidget *parent, const QColor &iconColor) {
  auto *button = new QToolButton(parent);
  button->setToolTip(toolTip);
  button->setIcon(materialIcon(glyph, iconColor));
  button->setIconSize(QSize(size / 2 - 2, size / 2 - 2));
  button->setFixedSize(size, size);
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::StrongFocus);
  const QColor pressed = background.darker(115);
  button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                                       "QToolButton:hover, QToolButton:focus { background: %3; }"
                                       "QToolButton:pressed { background: %4; }")
                            .arg(background.name(QColor::HexArgb))
                            .arg(size / 2)
                            .arg(background.darker(108).name(QColor::HexArgb))
                            .arg(pressed.name(QColor::HexArgb)));
  return button;
}
