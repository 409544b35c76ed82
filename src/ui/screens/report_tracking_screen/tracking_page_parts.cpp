/*
 * Shares building blocks of the tracking pages. Follower, an event filter owned by the placed
 * widget, repositions that widget whenever its host is resized, shown or relaid, which keeps the
 * floating button row and full-window pages in place. showHistoryDialog builds a modal list from
 * JSON entries, with columns chosen by HistoryKind, and sizes its scroll area so the whole card
 * stays within a fixed height.
 */
#include "ui/screens/report_tracking_screen/tracking_page_parts.h"

#include "core/report_tracking/tracking_row.h"
#include "ui/dialogs/modal_overlay.h"
#include "ui/dialogs/date_picker.h"
#include "ui/icons.h"
#include "ui/screens/report_tracking_screen/notes_data_cell.h"
#include "ui/screens/report_tracking_screen/protocol_number_data_cell.h"
#include "ui/templates/no_more_data.h"
#include "ui/theme.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Keeps a child widget placed against its host's geometry.
class Follower final : public QObject {
 public:
  using Place = std::function<void(QWidget *host, QWidget *child)>;
  // Owned by the child, so it is destroyed with it; the first placement happens at once rather
  // than waiting for the host's next event.
  Follower(QWidget *host, QWidget *child, Place place)
      : QObject(child), m_host(host), m_child(child), m_place(std::move(place)) {
    host->installEventFilter(this);
    m_place(host, child);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                              event->type() == QEvent::LayoutRequest))
      m_place(m_host, m_child);
    // Returning false lets the host handle every event as usual.
    return false;
  }

 private:
  QPointer<QWidget> m_host;
  // Needs no QPointer: the Follower is the child's own child and is deleted along with it.
  QWidget *m_child;
  Place m_place;
};

constexpr int kHistoryHeight = 333;

QLabel *plain(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  // Plain text so entry values are never read as markup; selectable so they can be copied.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

namespace TrackingPage {

QFrame *card(QWidget *parent) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("trackingCard"));
  frame->setStyleSheet(QStringLiteral("QFrame#trackingCard { background: white; border-radius: 16px; }"));
  return frame;
}

QWidget *floatingButtons(QWidget *host) {
  auto *row = new QWidget(host);
  row->setObjectName(QStringLiteral("floatingButtons"));
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  new Follower(host, row, [](QWidget *h, QWidget *child) {
    const QSize size = child->sizeHint();
    // Placed 32 px in from the right and bottom edges: a 200 × 48 row in an 800 × 600 host lands
    // at (568, 520).
    child->setGeometry(h->width() - size.width() - 32, h->height() - size.height() - 32,
                       size.width(), size.height());
    // Raised on every placement so it stays above siblings created after it.
    child->raise();
  });
  return row;
}

void scrollToTop(QAbstractScrollArea *area) {
  QScrollBar *bar = area->verticalScrollBar();
  // Parented to the bar and deleted when stopped, so nothing is left behind.
  auto *animation = new QPropertyAnimation(bar, "value", bar);
  animation->setDuration(250);
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The standard fast-out, slow-in curve.
  curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
  animation->setEasingCurve(curve);
  // Starts from wherever the bar stands; at 0 the animation still runs, with no visible change.
  animation->setStartValue(bar->value());
  animation->setEndValue(0);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void openFullPage(QWidget *context, QWidget *page) {
  QWidget *window = context->window();
  page->setParent(window);
  // A filled background keeps the screen beneath from showing through the page.
  page->setAutoFillBackground(true);
  // Tied to the page, this Follower ends with it, after stretching it to the window's rect on
  // every resize.
  new Follower(window, page, [](QWidget *host, QWidget *child) { child->setGeometry(host->rect()); });
  page->show();
  page->raise();
}

QWidget *failedView(QWidget *parent) {
  auto *view = new QWidget(parent);
  view->setObjectName(QStringLiteral("failedView"));
  auto *layout = new QVBoxLayout(view);
  layout->addStretch();
  auto *icon = new QLabel(view);
  icon->setPixmap(materialPixmap(MaterialIcon::warning, Theme::error, 26));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  auto *text = new QLabel(QStringLiteral("Κάτι πήγε στραβά"), view);
  text->setFont(Theme::font(18, QFont::Bold));
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  layout->addStretch();
  return view;
}

QWidget *importTitle(QWidget *parent) {
  auto *title = new QLabel(QStringLiteral("Εισαγωγή από αρχείο"), parent);
  title->setObjectName(QStringLiteral("importTitle"));
  title->setFont(Theme::font(20, QFont::Bold));
  title->setAlignment(Qt::AlignCenter);
  title->setContentsMargins(8, 8, 8, 8);
  return title;
}

}  // namespace TrackingPage

QWidget *showHistoryDialog(QWidget *context, const QJsonArray &entries, HistoryKind kind) {
  auto *dialog = new ModalOverlay(context, {.closeOnOutsideTap = true, .closeOnEscape = true});
  dialog->setObjectName(QStringLiteral("historyDialog"));
  QFrame *card = dialog->card();
  auto *layout = new QVBoxLayout(card);
  layout->setContentsMargins(DialogParts::padding, DialogParts::padding, DialogParts::padding, 14);
  layout->setSpacing(0);

  auto *titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addStretch();
  auto *clock = new QLabel(card);
  clock->setPixmap(materialPixmap(MaterialIcon::schedule, Theme::bodyText, 28));
  titleRow->addWidget(clock);
  auto *title = new QLabel(QStringLiteral("Ιστορικό αριθμού πρωτοκόλλου"), card);
  title->setObjectName(QStringLiteral("dialogTitle"));
  title->setFont(Theme::font(22));
  titleRow->addWidget(title);
  titleRow->addStretch();
  layout->addLayout(titleRow);
  layout->addSpacing(16);

  // Parentless until setWidget below hands it to the scroll area.
  auto *list = new QWidget;
  auto *lines = new QVBoxLayout(list);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  for (const QJsonValue &value : entries) {
    const TrackingRow entry = value.toObject();
    auto *line = new QWidget(list);
    line->setObjectName(QStringLiteral("historyEntry"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(16);
    // Stretch 1 gives the number cell all spare width.
    row->addWidget(new ProtocolNumberDataCell(rowText(entry, TrackingKey::protocolNumber), line), 1);
    QStringList texts{rowText(entry, TrackingKey::username)};
    // Daily lines show user, office and date; box lines show user, from, to and the date, or a
    // placeholder when the row has none.
    if (kind == HistoryKind::Daily) {
      texts << rowText(entry, TrackingKey::office) << rowText(entry, TrackingKey::date);
    } else {
      texts << rowText(entry, TrackingKey::deliveryFrom) << rowText(entry, TrackingKey::deliveryTo)
            << (rowHas(entry, TrackingKey::date) ? rowText(entry, TrackingKey::date)
                                                 : QStringLiteral("Κενή ημ/νία"));
    }
    for (const QString &text : texts) row->addWidget(plain(text, line));
    row->addWidget(new NotesDataCell(rowText(entry, TrackingKey::notes), line));
    lines->addWidget(line);
  }
  // The end marker always follows the last line, even for an empty history.
  lines->addWidget(new NoMoreData(list), 0, Qt::AlignHCenter);

  auto *scroll = new QScrollArea(card);
  scroll->setObjectName(QStringLiteral("historyList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(list);
  const int listHeight = list->sizeHint().height();
  // chrome is the card height outside the list: with title and padding adding up to 54, it is 148,
  // so the list gets at most 333 − 148 = 185.
  const int chrome = title->sizeHint().height() + 16 + 16 + 48 + DialogParts::padding + 14;
  // A long list stops at that limit and scrolls; a short one keeps its own height, though never
  // below 40.
  scroll->setFixedHeight(qMax(40, qMin(listHeight, kHistoryHeight - chrome)));
  // Width follows the widest line plus 12, up to 900.
  scroll->setMinimumWidth(qMin(list->sizeHint().width() + 12, 900));
  layout->addWidget(scroll);
  layout->addSpacing(16);

  auto *close = makeChooserButton(QStringLiteral("Κλείσιμο"), QStringLiteral("closeButton"), card);
  QObject::connect(close, &QPushButton::clicked, dialog, &ModalOverlay::dismiss);
  layout->addWidget(close, 0, Qt::AlignRight);
  dialog->open();
  return dialog;
}
