/*
 * Builds the stand-alone message window: a TfraMessageViewer frame inside a main window with a
 * toolbar, menus and a status bar, plus free functions that read a message by reference and then
 * open it, show its properties or save it. Each window adds itself to a process-wide set when
 * built and removes itself when destroyed, and OpenMessageWindowCount reports that set's size.
 * Return, Enter and Escape are caught both by the window and, through an event filter, in the body
 * display, so they work wherever focus is. The window size is read from and written back to the
 * [MessageViewer] settings.
 */
#include "ui/viewer/message_viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <set>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/message_ref.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "ui/widgets/html_display.h"
#include "ui/viewer/message_properties.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {
// Fallback size in pixels, used when there is no settings object or no Width or Height is stored.
constexpr int kDesignedWidth = 532;
constexpr int kDesignedHeight = 453;

// A function-local static, so the set exists on first use whatever the static initialisation
// order; it holds raw pointers and owns nothing.
std::set<TfrmMessageViewer*>& OpenWindows() {
  static std::set<TfrmMessageViewer*> windows;
  return windows;
}
}  // namespace

int OpenMessageWindowCount() { return static_cast<int>(OpenWindows().size()); }

TfrmMessageViewer::TfrmMessageViewer(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TfrmMessageViewer");
  // Closing destroys the window, so the destructor's erase keeps the set in step with the windows
  // on screen.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("Message Viewer");
  OpenWindows().insert(this);

  // false keeps the main window's header colour and its plain "&" handling out of this frame.
  Viewer = new TfraMessageViewer(this, false);
  setCentralWidget(Viewer);
  // The window sees the keys before the display does.
  Viewer->MsgViewer->installEventFilter(this);

  QStyle* st = style();
  tbMain = addToolBar("Message");
  tbMain->setObjectName("tbMain");
  tbMain->setMovable(false);
  tbReply = tbMain->addAction(st->standardIcon(QStyle::SP_ArrowBack), "Reply", this, &TfrmMessageViewer::tbReplyClick);
  tbReply->setObjectName("tbReply");
  tbForward =
      tbMain->addAction(st->standardIcon(QStyle::SP_ArrowForward), "Forward", this, &TfrmMessageViewer::tbForwardClick);
  tbForward->setObjectName("tbForward");
  tbMain->addSeparator();
  // Copy goes straight to the display's own copy slot and acts on whatever is selected in the
  // body.
  tbCopy = tbMain->addAction(st->standardIcon(QStyle::SP_FileDialogDetailedView), "Copy to clipboard", Viewer->MsgViewer,
                             &QTextEdit::copy);
  tbCopy->setObjectName("tbCopy");
  tbPrint = tbMain->addAction(st->standardIcon(QStyle::SP_DriveFDIcon), "Print", Viewer,
                              &TfraMessageViewer::PrintShownMessage);
  tbPrint->setObjectName("tbPrint");
  tbMain->addSeparator();
  tbFullScreen = tbMain->addAction(st->standardIcon(QStyle::SP_TitleBarMaxButton), "Full screen");
  tbFullScreen->setObjectName("tbFullScreen");
  // Checkable, so its state records full screen; keyPressEvent flips it before calling the click
  // handler.
  tbFullScreen->setCheckable(true);
  connect(tbFullScreen, &QAction::triggered, this, &TfrmMessageViewer::tbFullScreenClick);
  tbClose = tbMain->addAction(st->standardIcon(QStyle::SP_DialogCloseButton), "Close", this, &QWidget::close);
  tbClose->setObjectName("tbClose");
  tbClose->setToolTip("Close");

  QMenu* file = menuBar()->addMenu("&File");
  mnuSave = file->addAction("&Save...", this, [this] { Viewer->SaveMessageAs("txt"); });
  mnuSave->setObjectName("mnuSave");
  mnuSave->setShortcut(QKeySequence("Ctrl+S"));
  mnuPrint = file->addAction("&Print", Viewer, &TfraMessageViewer::PrintShownMessage);
  mnuPrint->setObjectName("mnuPrint");
  mnuPrint->setShortcut(QKeySequence("Ctrl+P"));
  mnuProperties = file->addAction("&Properties", Viewer, &TfraMessageViewer::ShowProperties);
  mnuProperties->setObjectName("mnuProperties");
  // Ctrl with either Return key, main or keypad, opens properties; without modifiers the same keys
  // toggle full screen instead.
  mnuProperties->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  file->addSeparator();
  mnuClose = file->addAction("&Close", this, &QWidget::close);
  mnuClose->setObjectName("mnuClose");
  QMenu* message = menuBar()->addMenu("&Message");
  mnuReply = message->addAction("&Reply", this, &TfrmMessageViewer::tbReplyClick);
  mnuReply->setObjectName("mnuReply");
  mnuReply->setShortcut(QKeySequence("Ctrl+R"));
  mnuForward = message->addAction("&Forward", this, &TfrmMessageViewer::tbForwardClick);
  mnuForward->setObjectName("mnuForward");
  mnuForward->setShortcut(QKeySequence("Ctrl+F"));
  QMenu* help = menuBar()->addMenu("&Help");
  mnuAbout = help->addAction("&About...", this, [this] { ShowAbout(this); });
  mnuAbout->setObjectName("mnuAbout");

  statusBar()->setObjectName("StatusBar");

  // A null OptionsIni falls back to the designed size; a stored value is used as read.
  int width = OptionsIni ? OptionsIni->ReadInteger("MessageViewer", "Width", kDesignedWidth) : kDesignedWidth;
  int height = OptionsIni ? OptionsIni->ReadInteger("MessageViewer", "Height", kDesignedHeight) : kDesignedHeight;
  resize(width, height);
  if (QScreen* screen = QApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    // Centres the window on the primary screen's work area by subtracting half the requested size
    // from the area's centre.
    move(area.center() - QPoint(width / 2, height / 2));
  }
}

TfrmMessageViewer::~TfrmMessageViewer() { OpenWindows().erase(this); }

// msg is always reinitialised first, so a failure leaves an empty record; a reference that does
// not parse, or that names a missing file or one that yields no database, returns false before any
// read.
bool ReadMessageByRef(const std::string& message_ref, cMailMessage& msg) {
  InitMessage(msg);
  std::string path, key;
  if (!ParseMessageRef(message_ref, path, key)) return false;
  // Viewing never creates a mailbox file.
  if (!FileExists(path)) return false;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db) || !db) return false;
  bool ok = GetMessage(*db, msg, true, key);
  // Released before the outcome is checked, so it is released on both the success and the failure
  // path.
  ReleaseQDB(db);
  if (!ok) {
    // A failed read may have partly filled msg; freeing and reinitialising keeps the promise that
    // false leaves nothing to free.
    FreeMessage(msg);
    InitMessage(msg);
  }
  return ok;
}

bool TfrmMessageViewer::LoadMessage(const std::string& message_ref) {
  // Stored before the read, so Reply and Forward still carry the reference when the read fails and
  // the window stays empty.
  message_ref_ = message_ref;
  cMailMessage msg;
  if (!ReadMessageByRef(message_ref, msg)) return false;
  // DisplayMessage takes over msg's lists, so msg is not freed here.
  Viewer->DisplayMessage(msg);
  setWindowTitle(Q(msg.Subject));
  return true;
}

void TfrmMessageViewer::tbReplyClick() {
  ComposeSetup setup;
  setup.kind = ComposeKind::Reply;
  setup.source_ref = message_ref_;
  ShowComposeWindow(setup);
}

void TfrmMessageViewer::tbForwardClick() {
  ComposeSetup setup;
  setup.kind = ComposeKind::Forward;
  setup.source_ref = message_ref_;
  ShowComposeWindow(setup);
}

void TfrmMessageViewer::tbFullScreenClick() {
  if (tbFullScreen->isChecked())
    showMaximized();
  else
    showNormal();
}

void TfrmMessageViewer::keyPressEvent(QKeyEvent* event) {
  // The keypad modifier is masked out so keypad Enter counts as unmodified.
  bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // The check state is flipped first because tbFullScreenClick reads it to choose maximised or
    // normal.
    tbFullScreen->setChecked(!tbFullScreen->isChecked());
    tbFullScreenClick();
    return;
  }
  if (plain && event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool TfrmMessageViewer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Viewer->MsgViewer && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Only these three unmodified keys are taken from the body display, and returning true stops
    // the display handling them too; Ctrl+Return and all other keys pass on.
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape)) {
      keyPressEvent(key);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMessageViewer::closeEvent(QCloseEvent* event) {
  // A maximised size is not saved, so the next window opens at the last normal size.
  if (OptionsIni && !isMaximized()) {
    OptionsIni->WriteInteger("MessageViewer", "Height", height());
    OptionsIni->WriteInteger("MessageViewer", "Width", width());
  }
  // The frame saves its pane height and clears its message here, before the window is deleted.
  Viewer->SaveAttachPaneHeight();
  Viewer->ClearMessage();
  event->accept();
}

void ShowMessageProperties(const std::string& message_ref) {
  cMailMessage msg;
  if (!ReadMessageByRef(message_ref, msg)) return;
  // A modal dialog over whichever window is active; msg is freed only after the dialog closes.
  TfrmMessageProperties props(QApplication::activeWindow());
  props.LoadProperties(msg);
  props.exec();
  FreeMessage(msg);
}

void SaveMessageAs(const std::string& message_ref) {
  cMailMessage msg;
  if (!ReadMessageByRef(message_ref, msg)) return;
  // A hidden frame does the asking and the writing.
  TfraMessageViewer frame(nullptr, false);
  frame.DisplayMessage(msg);
  frame.SaveMessageAs("txt");
}

void OpenMessageWindow(const std::string& message_ref) {
  // No parent, so the window lives until it is closed; it is shown even when LoadMessage fails,
  // then empty and captioned "Message Viewer".
  auto* window = new TfrmMessageViewer;
  window->LoadMessage(message_ref);
  window->show();
}

}  // namespace qm
