#include "ui/after_first_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {
// Watches for the first frame; once it comes, queues the work behind the rest
// of that frame (its painting and flush to the screen) and ends the watch.
// A window is watched through its expose events: a window whose screen
// covers it whole gets no paint event of its own.
class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch(QWidget *widget, QObject *watched, QEvent::Type frameEvent,
                  std::function<void()> work)
      : QObject(widget), m_frameEvent(frameEvent), m_work(std::move(work)) {
    watched->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (m_queued || event->type() != m_frameEvent) return false;
    if (auto *window = qobject_cast<QWindow *>(watched); window && !window->isExposed())
      return false;
    m_queued = true;
    watched->removeEventFilter(this);
    QTimer::singleShot(0, parent(), [work = std::move(m_work)] { work(); });
    deleteLater();
    return false;
  }

 private:
  QEvent::Type m_frameEvent;
  std::function<void()> m_work;
  bool m_queued = false;
};
}  // namespace

void afterFirstFrame(QWidget *widget, std::function<void()> work) {
  if (widget->isWindow() && widget->windowHandle())
    new FirstFrameWatch(widget, widget->windowHandle(), QEvent::Expose, std::move(work));
  else
    new FirstFrameWatch(widget, widget, QEvent::Paint, std::move(work));
}
