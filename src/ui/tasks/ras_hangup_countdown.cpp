/*
 * Shows a panel over the bottom of the main window that counts down before dropping the dial-up
 * line, then removes itself. The constructor places and starts it. A one-second timer drives
 * TimerTimer, and an event filter on the parent keeps the panel in place. A left click sets the
 * count to zero, so the next tick removes the panel without hanging up.
 */
#include "ui/tasks/ras_hangup_countdown.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "shell/app_paths.h"
#include "transport/dialup_hangup.h"

namespace qm {

namespace {
QString CountdownText(int seconds) {
  return QString("Hanging up in %1 seconds... (click to preserve connection)").arg(seconds);
}
}  // namespace

TfraRasHangupCountdown::TfraRasHangupCountdown(QWidget* main) : QFrame(main) {
  setObjectName("TfraRasHangupCountdown");
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setCursor(Qt::PointingHandCursor);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 6, 2);
  imgPicture = new QLabel(this);
  imgPicture->setObjectName("imgPicture");
  imgPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
  lblCountDown = new QLabel(CountdownText(5), this);
  lblCountDown->setObjectName("lblCountDown");
  lblCountDown->setCursor(Qt::PointingHandCursor);
  layout->addWidget(imgPicture);
  layout->addWidget(lblCountDown, 1);
  // The picture and the label pass their clicks to the panel.
  imgPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
  lblCountDown->setAttribute(Qt::WA_TransparentForMouseEvents);
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(1000);
  connect(Timer, &QTimer::timeout, this, &TfraRasHangupCountdown::TimerTimer);
  // The panel sits outside any layout, so it watches its parent's resizes to stay in place.
  if (main) main->installEventFilter(this);
  PlaceAtBottom();
  show();
  raise();
  Timer->start();
}

void TfraRasHangupCountdown::PlaceAtBottom() {
  QWidget* main = parentWidget();
  if (!main) return;
  int h = sizeHint().height();
  int bottom = main->height();
  if (auto* window = qobject_cast<QMainWindow*>(main)) {
    QStatusBar* bar = window->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    // A window not shown yet has not placed its status bar; lay it out first
    // so the panel sits right above the bar once the window appears.
    if (bar && bar->isVisibleTo(window)) {
      if (window->layout()) window->layout()->activate();
      bottom = bar->geometry().top();
    }
  }
  // For example, a parent 600 high with the status bar's top at 578 and a panel 24 high puts the
  // panel at y 554, as wide as the parent.
  setGeometry(0, bottom - h, main->width(), h);
}

bool TfraRasHangupCountdown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    PlaceAtBottom();
  return QFrame::eventFilter(watched, event);
}

void TfraRasHangupCountdown::TimerTimer() {
  // Starting from 5, the ticks show 4, 3, 2 and 1, and the fifth tick reaches 0 and hangs up.
  // After a click the count is already 0, so the next tick takes it to -1: no hang-up, only
  // removal.
  --seconds_left_;
  if (seconds_left_ > 0) lblCountDown->setText(CountdownText(seconds_left_));
  if (seconds_left_ == 0) HangUpNow();
  if (seconds_left_ <= 0) {
    Timer->stop();
    hide();
    // deleteLater removes the panel, so a pointer returned by HangUpAfterRun must not be used
    // after the countdown ends.
    deleteLater();
  }
}

void TfraRasHangupCountdown::PanelClick() { seconds_left_ = 0; }

void TfraRasHangupCountdown::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) PanelClick();
  QFrame::mousePressEvent(event);
}

TfraRasHangupCountdown* HangUpAfterRun(QWidget* main) {
  // Returns nullptr with no countdown when dial-up is unavailable, when no options are loaded or
  // when HangUpAfterOp is off. WaitBeforeHangup defaults to on.
  if (!RasAvailable() || !OptionsIni) return nullptr;
  if (!OptionsIni->ReadBool("Options", "HangUpAfterOp", false)) return nullptr;
  if (OptionsIni->ReadBool("Options", "WaitBeforeHangup", true)) return new TfraRasHangupCountdown(main);
  HangUpNow();
  return nullptr;
}

}  // namespace qm
