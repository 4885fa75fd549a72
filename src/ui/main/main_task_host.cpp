/*
 * Adapts the transport layer's task host interface to the main window. A run's calls for tray
 * state, status text, offline mode, new-mail notices, prompts, printing, sounds and preview
 * windows go to TfrmMain or to UI entry points. Synchronize and Post pass work to the UI-thread
 * helpers. InstallMainTaskHost registers one host globally and gives ownership to the caller, who
 * must keep it alive while it is registered and unregister it before destroying it, as TfrmMain's
 * destructor does.
 */
#include "ui/main/main_task_host.h"
#include "ui/tasks/ras_hangup_countdown.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <exception>

#include "ui/tasks/certificate_prompt.h"
#include "ui/prompts/generic_prompt_dialog.h"
#include "ui/main/main_window.h"
#include "ui/viewer/print_message.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"
#include "ui/widgets/ui_thread.h"

namespace qm {

namespace {

// Maps the transport's tray states one to one onto the window's; the return after the switch
// catches a value outside the listed enumerators and falls back to Normal.
TrayState TrayOf(TTrayState s) {
  switch (s) {
    case TTrayState::Normal: return TrayState::Normal;
    case TTrayState::TasksRunning: return TrayState::TasksRunning;
    case TTrayState::NewMail: return TrayState::NewMail;
    case TTrayState::Errors: return TrayState::Errors;
  }
  return TrayState::Normal;
}

class TMainTaskHost : public cTaskHost {
 public:
  explicit TMainTaskHost(TfrmMain* main) : main_(main) {}

  void Synchronize(const std::function<void()>& fn) override { RunOnUiThread(fn); }
  void Post(std::function<void()> fn) override { PostToUiThread(std::move(fn)); }

  bool WorkingOffline() override { return main_->WorkingOffline(); }
  void SetWorkingOffline(bool offline) override { main_->SetWorkingOffline(offline); }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    return QMessageBox::question(main_, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  }
  std::unique_ptr<cTaskWindowView> CreateTaskWindow() override { return CreateTaskWindowView(); }
  void SetTasksRunning(bool running) override { main_->SetTasksRunning(running); }
  void SetTrayState(TTrayState state, const std::string& tool_tip) override {
    // Passes false, so a task's tray change never resets the window's new-mail count.
    main_->SetTrayState(TrayOf(state), Q(tool_tip), false);
  }
  void NotifyNewMail(const cNewMailNote& note) override { main_->NotifyNewMail(note); }
  int NewMailCount() override { return main_->NewMailCount(); }
  void SetNewMailCount(int count) override { main_->SetNewMailCount(count); }
  void SetMainStatusText(const std::string& text) override { main_->SetStatusText(Q(text)); }
  void RepaintMainWindow() override { main_->update(); }
  // Triggers the window's own command, so sending from a run takes the same path as the menu item.
  void SendAllUnsentMessages() override { main_->Command("mnuTools_SendAllUnsent")->trigger(); }
  void HangUpAfterRun() override { qm::HangUpAfterRun(main_); }
  bool PromptPassword(const std::string& title, const std::string& text, std::string& value) override {
    TfrmGenericPromptDialog dialog("POP3 Prompt", Q(title), Q(text), true, main_);
    // value is replaced only when the prompt is accepted; on cancel the caller's value is kept and
    // false is returned.
    auto [ok, typed] = RunPrompt(dialog, value);
    if (ok) value = typed;
    return ok;
  }
  TSizePromptAnswer AskExceededSize(const cSizePromptInfo& info) override { return AskExceededSizePrompt(info); }
  bool AskTrustCertificate(const cCertificateInfo& info) override { return AskTrustCertificatePrompt(info); }
  // A rule's print: no file dialog in the middle of a fetch.
  void PrintMessage(const cMailMessage& msg) override { PrintMessageForRule(msg); }
  void PlayEventSound(const std::string& name, bool is_file) override { PlayNamedSound(name, is_file); }
  cPreviewWindowView* CreatePreviewWindow() override { return CreatePreviewWindowView(); }
  void DestroyPreviewWindow(cPreviewWindowView* window) override { DestroyPreviewWindowView(window); }

 private:
  TfrmMain* main_;
};

}  // namespace

std::unique_ptr<cTaskHost> InstallMainTaskHost(TfrmMain* main) {
  // An existing host is left in place and null is returned, so the caller owns nothing to
  // unregister.
  if (GetTaskHost()) return nullptr;
  auto host = std::make_unique<TMainTaskHost>(main);
  // The registry keeps only the raw pointer; the unique_ptr returned below owns the host and must
  // outlive the registration.
  SetTaskHost(host.get());
  return host;
}

}  // namespace qm
