#include "ui/main/ui_store_bridge.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "store/ref_list.h"
#include "store/mailbox_commands.h"
#include "store/store_ui.h"
#include "ui/prompts/delete_attachments_dialog.h"
#include "ui/prompts/generic_prompt_dialog.h"
#include "ui/main/main_window.h"
#include "ui/widgets/qt_text.h"

namespace qm {

namespace {

bool OnUiThread() { return QThread::currentThread() == qApp->thread(); }

// True while long engine work lets the windows paint; changes from other
// threads wait until it is over, so they never land in the middle of it.
bool g_pumping = false;

template <class F>
void Deliver(QPointer<TfrmMain> guard, F fn) {
  if (!guard) return;
  if (g_pumping) {
    QTimer::singleShot(10, guard.data(), [guard, fn] { Deliver(guard, fn); });
    return;
  }
  fn(guard.data());
}

class TUiStoreBridge : public StoreUi {
 public:
  explicit TUiStoreBridge(TfrmMain* main) : main_(main) {}
  TfrmMain* main() const { return main_; }

  // These come with the store lock held: on the UI thread they run at once,
  // from elsewhere they are posted and never waited for.
  void ListAddRow(const cMsgNodeInfo& row, const cMailMessage& msg) override {
    PostForShown([row, msg](TfrmMain* m) { m->ListAddRow(row.Key, msg); });
  }
  void ListRefreshRow(const std::string& key, const cMailMessage& msg) override {
    PostForShown([key, msg](TfrmMain* m) { m->ListRefreshRow(key, msg); });
  }
  void ListRemoveRow(const std::string& key) override {
    PostForShown([key](TfrmMain* m) { m->ListRemoveRow(key); });
  }
  void ListReload() override {
    if (OnUiThread()) {
      // Read within the caller's hold of the lock: the mailbox is open, so
      // no question comes.
      main_->ReloadMessageList();
    } else {
      Post([](TfrmMain* m) { m->ReloadMessageList(); });
    }
  }
  void ShowStatus(const std::string& text) override {
    Post([text](TfrmMain* m) { m->pnlCounters->setText(Q(text)); });
  }

  // Painting only: input waits, so the user cannot start a change in the
  // middle of the one running.
  void PumpEvents() override {
    if (!OnUiThread() || g_pumping) return;
    g_pumping = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    g_pumping = false;
  }

  // The prompts come without the lock and may wait for the UI thread.
  bool AskMailboxPassword(std::string& password) override {
    bool ok = false;
    OnUi([&] {
      auto [confirmed, text] = PromptText<TfrmMailboxPasswordPrompt>("", main_);
      ok = confirmed;
      if (confirmed) password = text.substr(0, 255);
    });
    return ok;
  }
  void DeleteAttachmentsOf(const cMailMessage& msg) override {
    OnUi([&] { qm::DeleteAttachmentsOf(msg, main_); });
  }
  bool AskYesNo(const std::string& text, const std::string& title) override {
    bool yes = false;
    OnUi([&] {
      yes = QMessageBox::question(main_, Q(title), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
  }
  void OpenAddAccount() override {
    OnUi([&] { main_->AddServer(); });
  }

 private:
  template <class F>
  void Post(F fn) {
    if (OnUiThread()) {
      fn(main_);
      return;
    }
    QPointer<TfrmMain> guard(main_);
    QMetaObject::invokeMethod(main_, [guard, fn] { Deliver(guard, fn); }, Qt::QueuedConnection);
  }
  // A row of the mailbox shown now; by the time it arrives the list may show
  // another one, which never takes it.
  template <class F>
  void PostForShown(F fn) {
    const std::string shown = ShownMailboxPath();
    Post([shown, fn](TfrmMain* m) {
      if (shown.empty() || ShownMailboxPath() != shown) return;
      fn(m);
    });
  }
  void OnUi(const std::function<void()>& fn) {
    if (OnUiThread())
      fn();
    else
      QMetaObject::invokeMethod(main_, fn, Qt::BlockingQueuedConnection);
  }
  TfrmMain* main_;
};

}  // namespace

void InstallUiStoreBridge(TfrmMain* main) { SetStoreUi(std::make_shared<TUiStoreBridge>(main)); }

void RemoveUiStoreBridge(TfrmMain* main) {
  auto current = std::dynamic_pointer_cast<TUiStoreBridge>(GetStoreUi());
  if (current && current->main() == main) SetStoreUi(nullptr);
}

}  // namespace qm
