/*
 * Builds a temporary mail store with one account and one message, then lists factories that build
 * each client window so tests can walk every window and every tab page. CatalogueFixture changes
 * global state (paths, XDG_DATA_HOME, the task starter) and saves what it replaces. SetUpCatalogue
 * must run before any factory is called, and TearDownCatalogue must run afterwards to restore that
 * state. ForEachWindowPage calls each factory in turn, shows the window, and hands it to
 * ForEachPage, which treats each tab of each visible QTabWidget as a page. Each window is deleted
 * before the next one is made.
 */
#pragma once
// Every window of the client, made as its command makes it, for tests that
// look at all of them (text that fits, keys that reach every input).
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_ui.h"
#include "test_support/temp_dir.h"
#include "transport/certificate_info.h"
#include "transport/task_ui.h"
#include "ui/compose/compose_window.h"
#include "ui/compose/spell_dialog.h"
#include "ui/compose/spell_options_dialog.h"
#include "ui/contacts/add_contact.h"
#include "ui/contacts/add_contact_group.h"
#include "ui/contacts/address_book.h"
#include "ui/contacts/browse_contacts.h"
#include "ui/contacts/contact_properties.h"
#include "ui/contacts/signature_edit.h"
#include "ui/contacts/signatures_window.h"
#include "ui/find/find_message.h"
#include "ui/main/export_mail_dialog.h"
#include "ui/main/import_mail_dialog.h"
#include "ui/main/main_window.h"
#include "ui/options/account_properties.h"
#include "ui/options/new_account_dialog.h"
#include "ui/options/options_dialog.h"
#include "ui/prompts/about_dialog.h"
#include "ui/prompts/browse_folders_dialog.h"
#include "ui/prompts/delete_attachments_dialog.h"
#include "ui/prompts/empty_trash_dialog.h"
#include "ui/prompts/generic_prompt_dialog.h"
#include "ui/prompts/redirect_dialog.h"
#include "ui/rules/rule_editor.h"
#include "ui/rules/rules_list.h"
#include "ui/shell/default_client_prompt.h"
#include "ui/shell/error_dialog.h"
#include "ui/tasks/certificate_prompt.h"
#include "ui/tasks/exceeded_size_prompt.h"
#include "ui/tasks/preview_mail.h"
#include "ui/tasks/tasks_progress.h"
#include "ui/viewer/message_properties.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/viewer/message_viewer_window.h"

namespace qm {

// An account "Home" with one message in its Inbox, no task ever started and
// the desktop's trash inside the test's directory.
class CatalogueFixture {
 protected:
  // Both overrides have empty bodies, so a fetch or send started from any window does nothing.
  class NoTasks : public MailTaskStarter {
   public:
    void StartFetchTask(const std::string&, bool, bool) override {}
    void StartSendTask(const std::string&, const std::string&, const StringList&) override {}
  };
  // Keeps the old XDG_DATA_HOME and the old task starter so that TearDownCatalogue can put them
  // back.
  void SetUpCatalogue() {
    InitialisePaths(dir_.path());
    old_data_home_ = qgetenv("XDG_DATA_HOME");
    // Plain string concatenation, so "share" is appended directly to whatever dir_.path() returns.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_.path() + "share"));
    previous_starter_ = SetMailTaskStarter(std::make_shared<NoTasks>());
    const std::string inbox = MailDir + "Home/Inbox.zqf";
    // The Inbox's folder has to exist before AddMessageToFile writes into it.
    ForceDirectories(ExtractFilePath(inbox));
    cMailMessage msg;
    // The message is initialised before its fields are set, and FreeMessage releases it once it
    // has been stored.
    InitMessage(msg);
    msg.Subject = "Quarterly figures for the board meeting";
    msg.From = "Ann Smith <ann@example.invalid>";
    msg.To = "me@example.invalid";
    msg.Account = "Home";
    msg.Date = 45000;
    // EXPECT rather than ASSERT: a failed write is reported but setup still finishes.
    EXPECT_TRUE(AddMessageToFile(inbox, msg));
    FreeMessage(msg);
  }
  // Mailbox and folder state is released first; then the starter and the environment variable
  // saved in SetUpCatalogue are restored, and settings are released last.
  void TearDownCatalogue() {
    ReleaseCurrentMailbox();
    CloseAllMailboxes();
    FolderTree().Clear();
    SetMailTaskStarter(previous_starter_);
    qputenv("XDG_DATA_HOME", old_data_home_);
    ReleaseSettings();
  }
  // The temporary directory under which the fixture places the mail store, settings and data home.
  class TempDir dir_;
  QByteArray old_data_home_;
  // The starter that SetMailTaskStarter returned; it is handed back in teardown.
  std::shared_ptr<MailTaskStarter> previous_starter_;
};

// name labels traces and failure messages; make returns a new window with no owner, which the
// caller must delete (ForEachWindowPage uses a unique_ptr for this).
struct CatalogueWindow {
  std::string name;
  std::function<QWidget*()> make;
};

// Settings must be initialised (InitialisePaths) before any is made.
inline std::vector<CatalogueWindow> WindowCatalogue() {
  // Each lambda casts to QWidget* so that every entry fits the same std::function type; every call
  // builds a fresh window.
  return {
      {"main", [] { return static_cast<QWidget*>(new TfrmMain()); }},
      {"compose", [] { return static_cast<QWidget*>(new TfrmCompose()); }},
      {"message window",
       [] {
         // The body has an unquoted line and lines quoted one and two levels deep, so the viewer
         // shows all three quoting depths.
         auto* w = new TfrmMessageViewer();
         cMailMessage m;
         InitMessage(m);
         m.Subject = "Re: Planning meeting on Friday";
         m.From = "Bob Jones <bob@work.example>";
         m.To = "ann@example.invalid";
         *m.Body = {"Friday at 14:00 works for me.", "> Does Friday suit everyone?", ">> It did last time."};
         w->Viewer->DisplayMessage(m);
         return static_cast<QWidget*>(w);
       }},
      {"options", [] { return static_cast<QWidget*>(new TfrmOptions()); }},
      {"account properties",
       [] {
         auto* w = new TfrmAccountProperties();
         // "Home" is the account created by SetUpCatalogue.
         w->LoadAccount("Home");
         return static_cast<QWidget*>(w);
       }},
      {"new account", [] { return static_cast<QWidget*>(new TfrmNewAccount("Work")); }},
      {"rules list",
       [] {
         auto* w = new TfrmMessageRulesList();
         // Loads the incoming-rules file of the fixture's "Home" account.
         w->LoadRulesList(IncomingRulesFile("Home"), true);
         return static_cast<QWidget*>(w);
       }},
      {"incoming rule", [] { return static_cast<QWidget*>(new TfrmIncomingRule()); }},
      {"outgoing rule", [] { return static_cast<QWidget*>(new TfrmOutgoingRule()); }},
      {"find", [] { return static_cast<QWidget*>(new TfrmFindMessage()); }},
      {"address book", [] { return static_cast<QWidget*>(new TfrmAddressBook()); }},
      {"add contact", [] { return static_cast<QWidget*>(new TfrmAddContact("", "Ann Smith", "ann@example.org")); }},
      {"add contact group", [] { return static_cast<QWidget*>(new TfrmAddContactGroup()); }},
      {"contact properties", [] { return static_cast<QWidget*>(new TfrmContactProperties("", "Ann Smith")); }},
      {"browse contacts", [] { return static_cast<QWidget*>(new TfrmBrowseContacts()); }},
      {"signatures", [] { return static_cast<QWidget*>(new TfrmSignatures()); }},
      {"signature", [] { return static_cast<QWidget*>(new TfrmSignature(true)); }},
      {"task window", [] { return static_cast<QWidget*>(new TfrmTasksProgress()); }},
      {"message properties", [] { return static_cast<QWidget*>(new TfrmMessageProperties()); }},
      {"spelling options", [] { return static_cast<QWidget*>(new TfrmSpellOptions()); }},
      {"about", [] { return static_cast<QWidget*>(new TfrmAbout()); }},
      {"empty trash", [] { return static_cast<QWidget*>(new TfrmEmptyTrash()); }},
      {"redirect", [] { return static_cast<QWidget*>(new TfrmRedirectPrompt()); }},
      {"password prompt",
       [] {
         return static_cast<QWidget*>(new TfrmGenericPromptDialog(
             "Password", "Password for Home", "Enter the password of the mail server", true));
       }},
      {"account name", [] { return static_cast<QWidget*>(new TfrmAddServer()); }},
      {"browse folders", [] { return static_cast<QWidget*>(new TfrmBrowseFolders(MailDir + "Home/Inbox.zqf")); }},
      {"delete attachments", [] { return static_cast<QWidget*>(new TfrmDeleteAttachments()); }},
      {"import", [] { return static_cast<QWidget*>(new TfrmImportMail(MailDir + "Home/")); }},
      {"export", [] { return static_cast<QWidget*>(new TfrmExportMail(MailDir + "Home/Inbox.zqf", "Inbox")); }},
      {"preview mail", [] { return static_cast<QWidget*>(new TfrmPreviewMail()); }},
      {"spelling", [] { return static_cast<QWidget*>(new TfrmSpellCheck()); }},
      {"default client", [] { return static_cast<QWidget*>(new TfrmDefaultClientPrompt()); }},
      {"error", [] { return static_cast<QWidget*>(new TfrmErrorDialog()); }},
      {"certificate",
       [] {
         // Only these four fields are set; everything else stays at its default.
         cCertificateInfo info;
         info.Account = "Home";
         info.Section = "POP3";
         info.Host = "pop.example.org";
         info.Reason = "The certificate of pop.example.org has expired";
         return static_cast<QWidget*>(new TfrmCertificatePrompt(info));
       }},
      {"message too large",
       [] {
         cSizePromptInfo info;
         info.ThresholdKB = 100;
         info.From = "Ann Smith <ann@example.org>";
         info.Subject = "Holiday photographs";
         info.To = "bob@example.org";
         // 4 * 1024 * 1024 is 4194304, far above ThresholdKB of 100 whatever unit Size uses.
         info.Size = 4 * 1024 * 1024;
         return static_cast<QWidget*>(new TfrmExceededSizePrompt(info));
       }},
  };
}

// Every page of the window's page controls in turn, the window shown at each.
inline void ForEachPage(QWidget* window, const std::function<void(const std::string& page)>& look);

// Makes each window of the catalogue, shows and activates it and hands each
// of its pages to `look` with "window/page" for messages; then hides it (a
// close could ask to save what a test typed) and frees it.
inline void ForEachWindowPage(const std::function<void(QWidget* window, const std::string& where)>& look) {
  // WindowCatalogue() is called once; the returned temporary vector lives until the loop ends.
  for (const CatalogueWindow& entry : WindowCatalogue()) {
    SCOPED_TRACE(entry.name);
    // Taking ownership here means the window is deleted at the end of each iteration, after
    // hide().
    std::unique_ptr<QWidget> window(entry.make());
    window->show();
    window->activateWindow();
    // A window that never becomes active is reported, but its pages are still visited.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get())) << entry.name;
    ForEachPage(window.get(), [&](const std::string& page) {
      // Lets pending events, such as the tab switch just made, take effect before look inspects
      // the window.
      QApplication::processEvents();
      // With no page name the label is just the window name, e.g. "about"; a tab labelled "X" on
      // the options window gives "options/X".
      look(window.get(), entry.name + (page.empty() ? "" : "/" + page));
    });
    window->hide();
  }
}

// The result depends on the order in which findChildren returns the tab widgets and on their
// visibility at the moment each is reached.
inline void ForEachPage(QWidget* window, const std::function<void(const std::string& page)>& look) {
  // findChildren searches recursively, so tab widgets nested inside other tab pages are included.
  const QList<QTabWidget*> tabs = window->findChildren<QTabWidget*>();
  // A window without tabs is looked at once, with an empty page name.
  if (tabs.isEmpty()) {
    look("");
    return;
  }
  for (QTabWidget* tab : tabs) {
    // A tab widget sitting on an outer page that is not current at this point is skipped; if every
    // tab widget is hidden, look is never called.
    if (!tab->isVisible()) continue;
    for (int i = 0; i < tab->count(); ++i) {
      // The index is not restored, so each tab widget is left showing its last page.
      tab->setCurrentIndex(i);
      look(tab->tabText(i).toStdString());
    }
  }
}

}  // namespace qm
