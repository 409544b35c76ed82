/*
 * A user list for administrators, shown through a stacked widget that switches between loading,
 * error and table pages. Users are fetched on construction and again when the page reappears after
 * a non-spontaneous hide. DeleteButtonDelegate paints a round delete button in the last column. An
 * event filter on the table and its viewport turns a click on it, or Return/Enter/Space, into a
 * confirmation that then calls doUserDelete. fitTableHeight caps the table at its rows' height so
 * the end marker sits beneath it.
 */
#include "ui/screens/user_profile/all_users.h"

#include "core/global_vars.h"
#include "core/user_profile/user_list_model.h"
#include "ui/app_context.h"
#include "ui/constants.h"
#include "ui/dialogs/confirmation_dialog.h"
#include "ui/dialogs/error_dialog.h"
#include "ui/dialogs/loading_dialog.h"
#include "ui/dialogs/success_dialog.h"
#include "ui/icons.h"
#include "ui/templates/no_more_data.h"
#include "ui/theme.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kButtonSize = 36;
constexpr int kIconSize = 22;
// Used for both the rows and the fixed header height.
constexpr int kRowHeight = 56;

// The round delete button drawn in each cell of the last column.
class DeleteButtonDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Static so eventFilter hit-tests the same geometry that paint draws. Example: a cell from y 0
  // to 55 has centre 27, giving top 27 - 18 + 1 = 10, and left 16 px in.
  static QRect buttonRect(const QRect &cell) {
    return QRect(cell.left() + 16, cell.center().y() - kButtonSize / 2 + 1, kButtonSize,
                 kButtonSize);
  }

  // The base paint is never called, so this delegate draws the row's bottom line itself.
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &) const override {
    painter->save();
    // The same line under the row as the text cells draw.
    painter->setPen(QColor(0xec, 0xec, 0xf3));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect button = buttonRect(option.rect);
    // Hover needs both the view's mouse-over state and the cursor inside the circle. With no
    // widget, (-1, -1) never counts as inside.
    const bool hovered =
        option.state.testFlag(QStyle::State_MouseOver) &&
        button.contains(option.widget ? option.widget->mapFromGlobal(QCursor::pos())
                                      : QPoint(-1, -1));
    QColor fill = Theme::error;
    // A hovered button is filled about twice as strongly (alpha 46 versus 22).
    fill.setAlpha(hovered ? 46 : 22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawEllipse(button);
    if (option.state.testFlag(QStyle::State_HasFocus)) {
      painter->setPen(QPen(Theme::error, 1.5));
      painter->setBrush(Qt::NoBrush);
      // The 0.75 inset keeps the 1.5 px focus ring inside the filled circle.
      painter->drawEllipse(QRectF(button).adjusted(0.75, 0.75, -0.75, -0.75));
    }
    const QPixmap icon = materialPixmap(MaterialIcon::deleteBin, Theme::error, kIconSize);
    const QRect iconRect(QPoint(0, 0), QSize(kIconSize, kIconSize));
    // Moves the icon rectangle so its centre meets the button's centre.
    painter->drawPixmap(iconRect.translated(button.center() - iconRect.center()), icon);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    // The button plus 16 px on each side.
    return {kButtonSize + 32, kButtonSize};
  }
};

}  // namespace

// Pages are added before loadUsers, so the loading page is showing when the request starts.
AllUsers::AllUsers(AppContext &context, QWidget *parent)
    : QWidget(parent), globalVarsInstance(context.globalVars), m_client(context.api) {
  setObjectName(QStringLiteral("allUsers"));
  m_pages = new QStackedWidget(this);
  m_loading = loadingWidget(m_pages);
  m_pages->addWidget(m_loading);
  m_errorPanel = buildErrorPanel();
  m_pages->addWidget(m_errorPanel);
  m_tablePage = buildTablePage();
  m_pages->addWidget(m_tablePage);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pages);
  loadUsers();
}

void AllUsers::loadUsers() {
  m_pages->setCurrentWidget(m_loading);
  // A failed request shows the error page; otherwise the table page.
  getAllUsers([this](const std::optional<QJsonArray> &users) {
    if (!users) {
      m_pages->setCurrentWidget(m_errorPanel);
      return;
    }
    showUsers(*users);
  });
}

void AllUsers::hideEvent(QHideEvent *event) {
  // A minimised window hides spontaneously; only another tab counts.
  if (!event->spontaneous()) m_hidden = true;
  QWidget::hideEvent(event);
}

void AllUsers::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The flag is cleared before fetching, so a later show without a hide does not refetch.
  if (event->spontaneous() || !m_hidden) return;
  m_hidden = false;
  loadUsers();
}

// The panel offers no action; it changes only when loadUsers runs again on a later show.
QWidget *AllUsers::buildErrorPanel() {
  auto *panel = new QWidget(m_pages);
  panel->setObjectName(QStringLiteral("usersErrorPanel"));
  auto *layout = new QVBoxLayout(panel);
  layout->addStretch();
  auto *icon = new QLabel(panel);
  icon->setPixmap(materialPixmap(MaterialIcon::warning, Theme::error, 64));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  auto *text = new QLabel(QStringLiteral("Κάτι πήγε στραβά"), panel);
  text->setObjectName(QStringLiteral("usersErrorText"));
  text->setFont(Theme::font(18, QFont::Bold));
  text->setAlignment(Qt::AlignCenter);
  layout->addWidget(text);
  layout->addStretch();
  return panel;
}

QWidget *AllUsers::buildTablePage() {
  auto *page = new QWidget(m_pages);
  m_model = new UserListModel(page);
  m_table = new QTableView(page);
  m_table->setObjectName(QStringLiteral("usersTable"));
  m_table->setModel(m_model);
  // Only the Delete column uses the button delegate; the others keep default painting with the
  // style sheet's item rules.
  m_table->setItemDelegateForColumn(UserListModel::Delete, new DeleteButtonDelegate(m_table));
  m_table->setSelectionMode(QAbstractItemView::NoSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setShowGrid(false);
  m_table->setWordWrap(false);
  m_table->setTextElideMode(Qt::ElideRight);
  m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_table->setMouseTracking(true);
  m_table->verticalHeader()->hide();
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
  QHeaderView *header = m_table->horizontalHeader();
  header->setFont(Theme::font(16, QFont::Bold));
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  header->setSectionsClickable(false);
  header->setMinimumSectionSize(60);
  header->setFixedHeight(kRowHeight);
  // Fixed widths that fit the longest heading; the office column takes what
  // is left, so the delete buttons line up at the right edge.
  const QList<int> widths{240, 200, 200, 180, 200, kButtonSize + 48};
  for (int column = 0; column < widths.size(); ++column)
    m_table->setColumnWidth(column, widths[column]);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(UserListModel::Office, QHeaderView::Stretch);
  header->setSectionResizeMode(UserListModel::Delete, QHeaderView::Fixed);
  m_table->setStyleSheet(QStringLiteral(
      "QTableView::item { padding-left: 14px; border-bottom: 1px solid #ececf3; }"
      "QHeaderView::section { padding-left: 14px; border-bottom: 1px solid #d6d7e0; }"));
  m_table->setFont(Theme::font(15));
  m_table->setFrameShape(QFrame::NoFrame);
  // The viewport gets the mouse events and the table the key presses, so the filter watches both.
  m_table->viewport()->installEventFilter(this);
  m_table->installEventFilter(this);

  auto *layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 8, 16, 8);
  layout->setSpacing(0);
  layout->addWidget(m_table, 1);
  // Because the table's height is capped, the NoMoreData marker sits under the last row.
  layout->addWidget(new NoMoreData(page));
  layout->addStretch(0);
  return page;
}

void AllUsers::getAllUsers(std::function<void(std::optional<QJsonArray>)> done) {
  m_client.getUsers(globalVarsInstance, this, [done = std::move(done)](const ApiResult &result) {
    if (!result.ok) return done(std::nullopt);
    // A successful reply without a "data" array gives an empty array and so an empty table, not
    // the error page.
    done(result.value.toObject().value(QStringLiteral("data")).toArray());
  });
}

void AllUsers::showUsers(const QJsonArray &users) {
  // The height is refitted on each load so it follows the new row count.
  m_model->setUsers(users);
  fitTableHeight();
  m_pages->setCurrentWidget(m_tablePage);
}

// A short list ends right above the end marker; a long one scrolls.
void AllUsers::fitTableHeight() {
  // Example: a 56-high header and 3 rows give 56 + 168 + 14 = 238.
  const int rows = m_model->rowCount();
  // Room for the sideways scroll bar of a narrow window, too.
  const int height = m_table->horizontalHeader()->height() + rows * kRowHeight + 14;
  m_table->setMaximumHeight(height);
}

void AllUsers::handleUserDelete(const QString &username) {
  // The first action (cancel) does nothing; the username is copied into the second so it survives
  // until confirmation.
  showConfirmationDialog(
      this, QStringLiteral("Είστε σίγουροι ότι επιθυμείτε να διαγράψετε τον παρακάτω χρήστη;"),
      username, [] {}, [this, username] { doUserDelete(username); });
}

void AllUsers::doUserDelete(const QString &username) {
  showLoadingDialog(this, QStringLiteral("Γίνεται διαγραφή χρήστη"));
  m_client.deleteUserCallback(globalVarsInstance, username, this, [this](const ApiResult &result) {
    // The loading dialog is closed first so the error or success dialog is the one on top.
    ModalOverlay::closeTopmost(this);
    if (!result.ok) {
      showErrorDialog(this, result.error, QStringLiteral("Αποτυχία διαγραφής χρήστη"));
      return;
    }
    // An ok reply whose code is not "success" shows nothing. The list is not refetched either way,
    // so a deleted user stays in the table until the next load.
    if (result.value.toObject().value(QStringLiteral("code")).toString() == u"success") {
      showSuccessDialog(this, QString(), QStringLiteral("Ο χρήστης διαγράφηκε επιτυχώς"));
    }
  });
}

bool AllUsers::eventFilter(QObject *watched, QEvent *event) {
  // Only a left-button release inside the circle itself, not anywhere in the cell, starts a
  // deletion. Returning true keeps the table from handling it.
  if (watched == m_table->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = mouse->position().toPoint();
    const QModelIndex index = m_table->indexAt(pos);
    if (mouse->button() == Qt::LeftButton && index.column() == UserListModel::Delete &&
        DeleteButtonDelegate::buttonRect(m_table->visualRect(index)).contains(pos)) {
      handleUserDelete(index.data(UserListModel::UsernameRole).toString());
      return true;
    }
  } else if (watched == m_table->viewport() && event->type() == QEvent::MouseMove) {
    // The whole viewport is repainted on every move because hover depends on the cursor's place
    // inside the cell, which the view does not track.
    m_table->viewport()->update();
  } else if (watched == m_table && event->type() == QEvent::KeyPress) {
    // The button can be pressed from the keyboard too.
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keys act on the current cell, which clicks and arrow keys still move despite NoSelection.
    const QModelIndex index = m_table->currentIndex();
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
         key->key() == Qt::Key_Space) &&
        index.isValid() && index.column() == UserListModel::Delete) {
      handleUserDelete(index.data(UserListModel::UsernameRole).toString());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
