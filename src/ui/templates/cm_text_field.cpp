#include "ui/templates/cm_text_field.h"

#include "ui/templates/focus_node.h"
#include "ui/templates/icon_view.h"
#include "ui/templates/text_controller.h"
#include "ui/theme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleHints>
#include <QTimer>
#include <QValidator>

const QString CmTextField::requiredMessage = QStringLiteral("Το πεδίο αυτό είναι απαραίτητο");

namespace {

constexpr int kShadow = 3;    // blur of the box's shadow, kept free around it
constexpr int kPadding = 20;  // between the box's edge and the text
constexpr int kIconSize = 24;

// The title: one line, cut at any character with an ellipsis when the field
// is too narrow, the whole title in its tooltip.
class ElidedLabel final : public QLabel {
 public:
  ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), m_full(text) {
    setTextFormat(Qt::PlainText);
    setToolTip(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    refresh();
  }

  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(m_full) + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom());
  }
  QSize minimumSizeHint() const override {
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right(), sizeHint().height());
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    refresh();
  }
  void changeEvent(QEvent *event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) refresh();
  }

 private:
  void refresh() {
    // ElideRight cuts between any two characters, not only between words.
    setText(fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()));
  }

  QString m_full;
};

// The white box: rounded, a faint shadow (black 10 %, blur 3), and a border
// in the primary colour while something inside it has the focus, when asked.
class FieldBox final : public QWidget {
 public:
  FieldBox(int radius, bool hasBorder, std::function<void()> onPress, QWidget *parent)
      : QWidget(parent), m_radius(radius), m_hasBorder(hasBorder), m_onPress(std::move(onPress)) {
    setObjectName(QStringLiteral("cmTextFieldBox"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_hasBorder)
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if ((old && isAncestorOf(old)) || (now && isAncestorOf(now))) update();
      });
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // The blur, as rings fading outwards: 10 % black spread over 3 pixels.
    for (int ring = 1; ring <= kShadow; ++ring) {
      const qreal grow = ring - 0.5;
      painter.setPen(QPen(QColor(0, 0, 0, 26 * (kShadow + 1 - ring) / (kShadow + 1)), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box.adjusted(-grow, -grow, grow, grow), m_radius + grow,
                              m_radius + grow);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::card);
    painter.drawRoundedRect(box, m_radius, m_radius);
    const QWidget *focus = QApplication::focusWidget();
    if (m_hasBorder && focus && isAncestorOf(focus)) {
      painter.setPen(QPen(Theme::primary, 2));
      painter.setBrush(Qt::NoBrush);
      painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), m_radius - 1, m_radius - 1);
    }
  }

  // A press in the padding around the text counts as a press on the field.
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton && m_onPress) {
      m_onPress();
      event->accept();
      return;
    }
    QWidget::mousePressEvent(event);
  }

 private:
  int m_radius;
  bool m_hasBorder;
  std::function<void()> m_onPress;
};

// Drops every character but 0-9 from whatever reaches the field, typed,
// pasted or dropped. It rewrites the text instead of refusing it, so a paste
// of "12a3" keeps "123"; QLineEdit applies the rewrite before it announces
// the change, so nobody sees the dropped characters.
class DigitsFilter final : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString &input, int &pos) const override {
    QString digits;
    digits.reserve(input.size());
    int newPos = 0;
    for (int i = 0; i < input.size(); ++i) {
      const QChar c = input.at(i);
      if (c < u'0' || c > u'9') continue;
      digits.append(c);
      if (i < pos) ++newPos;
    }
    input = digits;
    pos = newPos;
    return Acceptable;
  }
};

// QLineEdit draws its cursor in the text colour; this style hides that one
// so the field can draw its own in the primary colour.
class HiddenCursorStyle final : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption *option,
                  const QWidget *widget) const override {
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QStyle *hiddenCursorStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new HiddenCursorStyle;
    style->setParent(qApp);
  }
  return style;
}

class FieldEdit final : public QLineEdit {
 public:
  explicit FieldEdit(QWidget *parent) : QLineEdit(parent) {
    setStyle(hiddenCursorStyle());
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    m_blink.setInterval(flash > 0 ? flash / 2 : 0);
    connect(&m_blink, &QTimer::timeout, this, [this] {
      m_cursorOn = !m_cursorOn;
      update();
    });
    // Moving or typing shows the cursor at once, as a native one does.
    connect(this, &QLineEdit::cursorPositionChanged, this, &FieldEdit::restartBlink);
    connect(this, &QLineEdit::textChanged, this, &FieldEdit::restartBlink);
  }

 protected:
  void focusInEvent(QFocusEvent *event) override {
    QLineEdit::focusInEvent(event);
    restartBlink();
  }
  void focusOutEvent(QFocusEvent *event) override {
    QLineEdit::focusOutEvent(event);
    m_blink.stop();
    update();
  }

  void paintEvent(QPaintEvent *event) override {
    QLineEdit::paintEvent(event);
    if (!hasFocus() || isReadOnly() || !m_cursorOn || hasSelectedText()) return;
    // cursorRect() is a box a few pixels wide around the cursor position.
    const QRect around = cursorRect();
    const int x = around.left() + (around.width() + 1) / 2;
    QPainter painter(this);
    painter.fillRect(QRect(x, around.top() + 1, 2, around.height() - 2), Theme::primary);
  }

 private:
  void restartBlink() {
    m_cursorOn = true;
    if (hasFocus() && m_blink.interval() > 0) m_blink.start();
    update();
  }

  QTimer m_blink;
  bool m_cursorOn = true;
};

}  // namespace

CmTextField::CmTextField(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Beside a taller field (one showing its message) the label and box stay
  // at the top instead of drifting apart.
  layout->setAlignment(Qt::AlignTop);

  if (!m_options.title.isEmpty()) {
    m_title = new ElidedLabel(m_options.title, this);
    m_title->setObjectName(QStringLiteral("cmTextFieldTitle"));
    m_title->setFont(Theme::font(16, QFont::Bold));
    m_title->setContentsMargins(8, 0, 0, 16);
    // The label stays in the body colour when the field is disabled.
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Theme::bodyText);
    m_title->setPalette(palette);
    layout->addWidget(m_title);
  }

  m_box = new FieldBox(
      m_options.radius, m_options.hasBorder, [this] { tap(); }, this);
  layout->addWidget(m_box);

  if (m_options.child) {
    auto *boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(kShadow + kPadding, kShadow + 8, kShadow + kPadding, kShadow + 8);
    m_options.child->setParent(m_box);
    boxLayout->addWidget(m_options.child);
    if (m_options.focusNode) m_options.focusNode->attach(m_options.child);
  } else {
    buildLineEdit(m_box);
  }
  // The whole field, so that setEnabled() on it later turns it back on.
  if (!m_options.enabled) setEnabled(false);
}

void CmTextField::buildLineEdit(QWidget *box) {
  auto *boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(kShadow + kPadding, kShadow + kPadding, kShadow + kPadding,
                                kShadow + kPadding);
  boxLayout->setSpacing(6);
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  boxLayout->addLayout(row);

  m_edit = new FieldEdit(box);
  m_edit->setObjectName(QStringLiteral("cmTextFieldEdit"));
  m_edit->setFrame(false);
  m_edit->setFont(Theme::font(16));
  QPalette palette = m_edit->palette();
  // The text keeps the body colour when disabled: the strike-through says it.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Text, Theme::bodyText);
  palette.setColor(QPalette::Base, Theme::card);
  m_edit->setPalette(palette);
  m_edit->setPlaceholderText(m_options.hintText);
  if (m_options.isPassword) m_edit->setEchoMode(QLineEdit::Password);
  if (m_options.numberOnly) {
    m_edit->setValidator(new DigitsFilter(m_edit));
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
  }
  m_edit->setReadOnly(m_options.readOnly);
  if (m_options.readOnly && m_options.onTap) {
    m_edit->setCursor(Qt::PointingHandCursor);
    box->setCursor(Qt::PointingHandCursor);
  }
  m_edit->installEventFilter(this);
  row->addWidget(m_edit, 1);

  if (!m_options.suffixIcon.isNull()) {
    auto *suffix = new IconView(m_options.suffixIcon, kIconSize, box);
    suffix->setObjectName(QStringLiteral("cmTextFieldSuffix"));
    row->addWidget(suffix);
  }

  m_error = new QLabel(box);
  m_error->setObjectName(QStringLiteral("cmTextFieldError"));
  m_error->setTextFormat(Qt::PlainText);
  m_error->setWordWrap(true);
  m_error->setFont(Theme::font(12));
  QPalette errorPalette = m_error->palette();
  errorPalette.setColor(QPalette::WindowText, Theme::error);
  m_error->setPalette(errorPalette);
  m_error->hide();
  boxLayout->addWidget(m_error);

  if (TextController *controller = m_options.controller) {
    m_edit->setText(controller->text());
    connect(controller, &TextController::textChanged, m_edit, [this](const QString &text) {
      if (m_edit->text() != text) m_edit->setText(text);
    });
    connect(m_edit, &QLineEdit::textChanged, controller, &TextController::setText);
    // A digits-only field may have dropped characters of the initial text.
    controller->setText(m_edit->text());
  }
  if (m_options.focusNode) m_options.focusNode->attach(m_edit);
  connect(m_edit, &QLineEdit::returnPressed, this, &CmTextField::submit);
}

bool CmTextField::validate() {
  if (!m_edit) return true;
  if (m_options.isRequired && m_edit->text().isEmpty()) {
    showError(requiredMessage);
    return false;
  }
  showError(QString());
  return true;
}

bool CmTextField::validateAll(const QList<CmTextField *> &fields) {
  bool valid = true;
  for (CmTextField *field : fields)
    if (field && !field->validate()) valid = false;
  return valid;
}

QString CmTextField::errorText() const { return m_error ? m_error->text() : QString(); }

QString CmTextField::text() const { return m_edit ? m_edit->text() : QString(); }

void CmTextField::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (m_shownOnce) return;
  m_shownOnce = true;
  if (m_options.autofocus) {
    if (QWidget *target = m_edit ? m_edit : m_options.child) target->setFocus(Qt::OtherFocusReason);
  }
}

bool CmTextField::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_edit) {
    // A disabled edit still passes its presses through here.
    if (event->type() == QEvent::MouseButtonPress && m_edit->isEnabled() &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
      // The edit still takes the press (focus, cursor placement) after this.
      if (m_options.onTap) m_options.onTap();
      Q_EMIT tapped();
    } else if (event->type() == QEvent::EnabledChange) {
      // However it was disabled (the option, or setEnabled on the field).
      QFont font = m_edit->font();
      font.setStrikeOut(!m_edit->isEnabled());
      m_edit->setFont(font);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CmTextField::tap() {
  if (m_edit) {
    if (!m_edit->isEnabled()) return;
    m_edit->setFocus(Qt::MouseFocusReason);
  } else if (m_options.child && !m_options.child->isEnabled()) {
    return;
  }
  if (m_options.onTap) m_options.onTap();
  Q_EMIT tapped();
}

void CmTextField::submit() {
  if (m_options.nextFocusNode)
    m_options.nextFocusNode->requestFocus();
  else if (m_options.onLastFieldSubmitted)
    m_options.onLastFieldSubmitted();
}

void CmTextField::showError(const QString &message) {
  if (!m_error) return;
  m_error->setText(message);
  m_error->setVisible(!message.isEmpty());
}
