/*
 * QtErrorSink::Report creates a TShowErrDialogTimer on the UI thread. About 20 ms later the timer
 * stops, optionally logs the message and shows a TfrmErrorDialog modally. It then schedules its
 * own deletion. Reports from worker threads are queued onto the application object, so the timer
 * is created, and fires, on the UI thread.
 */
#include "ui/shell/error_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/qt_text.h"

namespace qm {

TfrmErrorDialog::TfrmErrorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("frmErrorDialog");
  SetFixedDialogFrame(this, "Quillmar - Error", 386, 192);

  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(37, 37));
  icon->setFixedSize(40, 37);
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  ErrorLabel = new QPlainTextEdit(panel);
  ErrorLabel->setObjectName("ErrorLabel");
  ErrorLabel->setReadOnly(true);
  ErrorLabel->setFrameShape(QFrame::NoFrame);
  ErrorLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont f("Tahoma", 8);
  f.setBold(true);
  ErrorLabel->setFont(f);
  // Giving the read-only box the button colour as its base makes the text sit on the dialog's own
  // background.
  QPalette pal = ErrorLabel->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  ErrorLabel->setPalette(pal);
  auto* pl = new QVBoxLayout(panel);
  pl->setContentsMargins(2, 2, 2, 2);
  pl->addWidget(ErrorLabel);

  btnClose = new QPushButton("&Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(panel, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(btnClose);
  bottom->addStretch();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->addLayout(top, 1);
  root->addLayout(bottom);
  FitDialogToTexts(this);
}

void TfrmErrorDialog::SetMessage(const std::string& message) { ErrorLabel->setPlainText(Q(message)); }

TShowErrDialogTimer::TShowErrDialogTimer(std::string message, bool log_it)
    : message_(std::move(message)), log_it_(log_it) {
  setObjectName("ShowErrDialogTimer");
  setInterval(20);
  connect(this, &QTimer::timeout, this, &TShowErrDialogTimer::OnTimerEvent);
  start();
}

void TShowErrDialogTimer::OnTimerEvent() {
  // The timer is stopped first, because exec below runs a nested event loop for as long as the
  // window is open and a running timer would fire again inside it.
  stop();
  TfrmErrorDialog dialog;
  dialog.SetMessage(message_);
  // The entry is written before the window shows, so it exists even while
  // the window stays open.
  if (log_it_) LogReportedError(message_);
  dialog.exec();
  // The timer was made with new and no parent, so this is its only release. deleteLater is used
  // because control is still inside its own timeout slot.
  deleteLater();
}

void QtErrorSink::Report(const std::string& message, bool log_it) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no event loop to show a window, so the report is
  // dropped.
  if (!app) return;
  if (QThread::currentThread() == app->thread()) {
    new TShowErrDialogTimer(message, log_it);
    return;
  }
  // From a worker: the timer must belong to the UI thread.
  QMetaObject::invokeMethod(app, [message, log_it] { new TShowErrDialogTimer(message, log_it); },
                            Qt::QueuedConnection);
}

}  // namespace qm
