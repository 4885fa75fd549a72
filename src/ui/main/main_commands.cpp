// The main window's commands: their items, menus, toolbar and pop-up menus,
// the enabling rules, and what each command does.
#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include "accounts/account_list.h"
#include "accounts/account_settings.h"
#include "accounts/block_sender.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_stats.h"
#include "store/mailbox_commands.h"
#include "store/message_ref.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/tree_operations.h"
#include "transport/preview_mail_task.h"
#include "ui/prompts/browse_folders_dialog.h"
#include "ui/prompts/empty_trash_dialog.h"
#include "ui/prompts/generic_prompt_dialog.h"
#include "ui/main/main_error_guard.h"
#include "ui/main/main_folder_tree.h"
#include "ui/main/main_message_list.h"
#include "ui/main/main_panes.h"
#include "ui/main/main_window.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/widgets/qt_text.h"
#include "ui/prompts/redirect_dialog.h"
#include "ui/widgets/window_entry_points.h"
#include "ui/main/export_mail_dialog.h"
#include "ui/main/import_mail_dialog.h"

namespace qm {

namespace {

const char* const kHomePage = "https://quillmar.example/";

// The windows' answers to the rules' questions.
class TWindowPrompts : public UserPrompts {
 public:
  // Answers the shared rules code's questions with modal message boxes parented to the given
  // window.
  explicit TWindowPrompts(QWidget* parent) : parent_(parent) {}
  // The icon is ignored here; only an explicit Yes returns true, so any other outcome counts as a
  // no.
  bool AskYesNo(const std::string& text, const std::string& caption, PromptIcon) override {
    return QMessageBox::question(parent_, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  }
  void ShowMessage(const std::string& text, const std::string& caption, PromptIcon icon) override {
    // Error maps to Critical, Exclamation to Warning, and every other icon to Information.
    QMessageBox::Icon i = icon == PromptIcon::Error         ? QMessageBox::Critical
                          : icon == PromptIcon::Exclamation ? QMessageBox::Warning
                                                            : QMessageBox::Information;
    QMessageBox box(i, Q(caption), Q(text), QMessageBox::Ok, parent_);
    box.exec();
  }

 private:
  QWidget* parent_;
};

// The mailbox names UpdateCommands keeps from being renamed or deleted; the match is exact and
// case-sensitive.
bool IsStandardName(const std::string& name) {
  return name == "Inbox" || name == "Unsent" || name == "Unfinished" || name == "Sent Items" || name == "Trash";
}

}  // namespace

// Returns nullptr for a name never added. Most callers dereference the result directly, so every
// name they pass must be registered in CreateCommands.
QAction* TfrmMain::Command(const char* name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : it->second;
}

// Every command is a QAction owned by the window and stored under its object name. The menus, the
// toolbar and the pop-ups all share that one action, so enabling or checking it changes every
// place it appears.
QAction* TfrmMain::AddCommand(const char* name, const QString& caption, const QString& icon, bool toggle) {
  auto* a = new QAction(caption, this);
  a->setObjectName(name);
  if (!icon.isEmpty()) a->setIcon(CommandPicture(icon));
  a->setCheckable(toggle);
  QString hint = caption;
  // Strips the mnemonic markers: "&New message" becomes the tip "New message".
  hint.remove('&');
  a->setToolTip(hint);
  a->setStatusTip(hint);
  commands_[name] = a;
  return a;
}

// Must run before CreateMenusAndToolbar, ConnectCommands and UpdateCommands, which all look
// commands up by name.
void TfrmMain::CreateCommands() {
  // Message commands.
  AddCommand("tbNewMessage", "&New message", "mail-message-new");
  AddCommand("tbReplyToMessage", "&Reply", "mail-reply-sender");
  AddCommand("popMsgs_ReplyQuoted", "Reply &quoted");
  AddCommand("popMsg_ReplyAll", "Reply &all", "mail-reply-all");
  AddCommand("mnuMsg_WithSelectionOnly", "Reply with &selection only");
  AddCommand("tbForwardMessage", "&Forward", "mail-forward");
  AddCommand("popMsgs_ContinueEditing", "Continue Editing", "accessories-text-editor");
  AddCommand("popMsgs_EditAsNew", "&Edit message as new");
  AddCommand("popMsgs_SendNow", "&Send now", "mail-send");
  AddCommand("mnuMessage_OpenInWindow", "&Open in new window", "document-open");
  AddCommand("mnuMessage_Redirect", "Redirect to...");
  AddCommand("mnuTools_AddSenderToAddressBook", "&Add sender to address book", "contact-new");
  AddCommand("popMsg_CreateIncomingRule", "&Create an incoming rule");
  AddCommand("popMsg_CreateOutgoingRule", "Create an outgoing rule");
  AddCommand("popMsgs_BlockSender", "&Block sender", "process-stop");
  AddCommand("mnuMessage_MarkAsRead", "Mark as &read", "mail-mark-read");
  AddCommand("mnuMessage_MarkAsUnread", "Mark as &unread", "mail-mark-unread");
  AddCommand("mnuMessage_Next", "Next message", "go-down");
  AddCommand("mnuMessage_NextUnread", "Next unread message", "go-last");
  AddCommand("mnuMessage_Previous", "Previous message", "go-up");
  AddCommand("tbDelete", "&Delete", "edit-delete");
  AddCommand("popMsgs_Props", "&Properties", "document-properties");
  AddCommand("mnuFile_CopyMessage", "&Copy message to...", "edit-copy");
  AddCommand("mnuFile_MoveMessage", "&Move message to...");
  AddCommand("mnuFile_SaveMsgAs", "&Save message as...", "document-save-as");
  AddCommand("tbPrint", "Print", "document-print");
  // Mailbox and folder commands.
  AddCommand("popFolder_New", "&New folder", "folder-new");
  AddCommand("popFolder_Rename", "&Rename");
  AddCommand("popFolder_Delete", "&Delete");
  AddCommand("popMailbox_NewMailbox", "&New mailbox", "list-add");
  AddCommand("popMailbox_Rename", "&Rename");
  AddCommand("popMailbox_Delete", "&Delete");
  AddCommand("popMailbox_Empty", "Empty", "edit-clear");
  AddCommand("mnuFile_MailBox_Compress", "Compress mailbox");
  AddCommand("mnuFile_MailBox_PassWordProtect", "Password-protect this mailbox", "dialog-password");
  AddCommand("mnuFile_MailBox_RemoveProtection", "&Remove password protection");
  AddCommand("tbEmptyTrash", "Empty Trash", "user-trash-full");
  // Account commands.
  AddCommand("mnuServer_IncomingRules", "Manage &incoming rules");
  AddCommand("mnuServer_OutgoingRules", "Manage &outgoing rules");
  AddCommand("mnuServer_ComposeWithThisAccount", "&Compose with this account");
  AddCommand("mnuServer_SetAsDefault", "&Set as default account");
  AddCommand("mnuServer_FetchOnThisAccount", "&Fetch mail on this account");
  AddCommand("mnuServer_SendUnsentMessages", "Send unsent messages");
  AddCommand("mnuServer_PreviewMail", "Preview mail....");
  AddCommand("tbServerProperties", "&Server properties", "network-server");
  AddCommand("mnuServer_Delete", "Delete");
  AddCommand("mnuServer_Add", "&Add server...");
  // Mail commands.
  AddCommand("tbGetMail", "Check for new mail", "mail-send-receive");
  AddCommand("mnuTools_CheckMailOnDefAccount", "Fetch mail from default account");
  AddCommand("mnuTools_CheckAllAccounts", "Check mail on all accounts");
  AddCommand("tbSendUnsent", "Send unsent messages", "mail-send");
  AddCommand("mnuTools_SendAllUnsent", "Send all unsent messages");
  // The last argument makes the action checkable; its handler reads the checked state.
  AddCommand("mnuFile_WorkOffline", "&Work offline", "network-offline", true);
  // View and window commands.
  AddCommand("mnuView_ContactPane", "&Contact Pane", {}, true);
  AddCommand("mnuView_MessageHeaders", "Message headers", {}, true);
  AddCommand("mnuView_MsgBody", "Message body", {}, true);
  AddCommand("mnuView_Statusbar", "&Status bar", {}, true);
  AddCommand("mnuView_MailboxStats", "&Mailbox stats columns", {}, true);
  AddCommand("mnuView_FocusMsgList", "&Focus message list");
  AddCommand("mnuView_FocusMsgBody", "Focus message &body");
  AddCommand("tbViewFullScreen", "View full screen", "view-fullscreen", true);
  AddCommand("mnuTools_MinToTray", "&Minimize to tray");
  AddCommand("mnuTools_GoDefaultInbox", "&Select Inbox of default account", "go-home");
  AddCommand("mnuTools_OpenAttachsFolder", "Open the &attachments folder", "folder-open");
  AddCommand("tbAddressBook", "Address Book", "x-office-address-book");
  AddCommand("mnuConfigure_ManageSignatures", "Manage signatures");
  AddCommand("mnuTools_FindMessage", "&Find message...", "edit-find");
  AddCommand("tbOptions", "Options", "preferences-system");
  AddCommand("mnuHelp_VisitHomePage", "&Visit Home Page", "help-browser");
  AddCommand("mnuHelp_About", "&About...", "help-about");
  AddCommand("mnuFile_Exit", "Exit", "application-exit");
  AddCommand("mnuFile_Import", "&Import...", "document-import");
  AddCommand("popExport", "E&xport...", "document-export");
  // Contact pane commands.
  AddCommand("mnuContact_New", "New Contact", "contact-new");
  AddCommand("mnuContactPane_AddContact", "Add contact", "contact-new");
  AddCommand("mnuContact_SendMail", "Send Mail", "mail-message-new");
  AddCommand("mnuContact_VisitHomePage", "Visit Home Page");
  AddCommand("popContactPane_EmailGroup", "Send mail to group");
  AddCommand("mnuContact_CreateRule", "Create an incoming rule...");
  AddCommand("mnuContact_Properties", "Properties", "document-properties");
  AddCommand("mnuContact_Rename", "Rename");
  AddCommand("mnuContact_Delete", "Delete", "edit-delete");
  AddCommand("mnuContactPane_HidePane", "Hide Contact Pane");
  AddCommand("mnuContactPane_OpenAddrBook", "Open Address Book", "x-office-address-book");
}

void TfrmMain::CreateMenusAndToolbar() {
  // Any entry starting with '|' becomes a separator, and every other entry is looked up as a
  // command name.
  auto add = [this](QMenu* menu, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (*n == '|')
        menu->addSeparator();
      else
        menu->addAction(Command(n));
    }
  };
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  QMenu* file = bar->addMenu("&File");
  file->setObjectName("mnuFile");
  QMenu* folders = file->addMenu("Folders");
  folders->setObjectName("mnuFile_Folders");
  add(folders, {"popFolder_New", "popFolder_Rename", "popFolder_Delete"});
  QMenu* mailboxes = file->addMenu("&Mailboxes");
  mailboxes->setObjectName("mnuFile_Mailboxes");
  add(mailboxes, {"popMailbox_NewMailbox", "popMailbox_Rename", "popMailbox_Delete", "|", "popMailbox_Empty",
                  "mnuFile_MailBox_Compress", "|", "mnuFile_MailBox_PassWordProtect",
                  "mnuFile_MailBox_RemoveProtection"});
  // The leading "|" separates the two submenus above from the File menu's own items.
  add(file, {"|", "mnuFile_Import", "|", "mnuFile_CopyMessage", "mnuFile_MoveMessage", "|", "mnuFile_SaveMsgAs", "tbPrint", "|",
             "mnuFile_WorkOffline", "mnuFile_Exit"});
  QMenu* view = bar->addMenu("&View");
  view->setObjectName("mnuView");
  add(view, {"mnuView_ContactPane", "mnuView_MessageHeaders", "mnuView_MsgBody", "mnuView_Statusbar",
             "mnuView_MailboxStats", "|", "mnuView_FocusMsgList", "mnuView_FocusMsgBody"});
  QMenu* message = bar->addMenu("&Message");
  message->setObjectName("mnuMessage");
  add(message, {"popMsgs_SendNow", "popMsgs_ContinueEditing", "mnuMessage_OpenInWindow", "tbNewMessage", "|",
                "tbReplyToMessage", "popMsgs_ReplyQuoted", "popMsg_ReplyAll", "mnuMsg_WithSelectionOnly",
                "tbForwardMessage", "mnuMessage_Redirect", "popMsgs_EditAsNew", "mnuTools_AddSenderToAddressBook",
                "|", "popMsg_CreateIncomingRule", "popMsg_CreateOutgoingRule", "popMsgs_BlockSender", "|",
                "mnuMessage_MarkAsRead", "mnuMessage_MarkAsUnread", "|", "mnuMessage_Next", "mnuMessage_NextUnread",
                "mnuMessage_Previous", "|", "tbDelete", "popMsgs_Props"});
  QMenu* server = bar->addMenu("Server");
  server->setObjectName("mnuServer");
  add(server, {"mnuServer_IncomingRules", "mnuServer_OutgoingRules", "|", "mnuServer_ComposeWithThisAccount",
               "mnuServer_SetAsDefault", "mnuServer_FetchOnThisAccount", "mnuServer_SendUnsentMessages",
               "mnuServer_PreviewMail", "|", "tbServerProperties", "mnuServer_Delete", "|", "mnuServer_Add"});
  QMenu* tools = bar->addMenu("&Tools");
  tools->setObjectName("mnuTools");
  add(tools, {"mnuTools_MinToTray", "mnuTools_GoDefaultInbox", "mnuTools_OpenAttachsFolder", "|", "tbAddressBook",
              "mnuConfigure_ManageSignatures", "mnuTools_FindMessage", "mnuTools_CheckMailOnDefAccount",
              "mnuTools_CheckAllAccounts", "mnuTools_SendAllUnsent", "|", "tbOptions"});
  QMenu* help = bar->addMenu("&Help");
  help->setObjectName("mnuHelp");
  add(help, {"mnuHelp_VisitHomePage", "mnuHelp_About"});

  // An icon-only toolbar at 24 pixels, built from the same actions as the menus, with the same '|'
  // separator convention.
  MainToolbar = addToolBar("Main toolbar");
  MainToolbar->setObjectName("MainToolbar");
  MainToolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  MainToolbar->setIconSize(QSize(24, 24));
  for (const char* n : {"tbNewMessage", "tbReplyToMessage", "tbForwardMessage", "tbDelete", "tbPrint", "|",
                        "tbGetMail", "tbSendUnsent", "|", "tbViewFullScreen", "tbOptions", "tbServerProperties",
                        "tbAddressBook", "|", "tbEmptyTrash"}) {
    if (*n == '|')
      MainToolbar->addSeparator();
    else
      MainToolbar->addAction(Command(n));
  }

  // Pop-ups are parented to the window and kept in members for the tree, message list and contact
  // pane to show later. add is captured by reference, which holds because popup is only called
  // within this function.
  auto popup = [this, &add](const char* name, std::initializer_list<const char*> names) {
    auto* m = new QMenu(this);
    m->setObjectName(name);
    add(m, names);
    return m;
  };
  // The same popExport action appears in the server, mailbox and folder pop-ups; its handler takes
  // whatever node is selected.
  ServerPopupMenu = popup("ServerPopupMenu",
                          {"mnuServer_IncomingRules", "mnuServer_OutgoingRules", "mnuServer_PreviewMail",
                           "mnuServer_FetchOnThisAccount", "mnuServer_ComposeWithThisAccount", "mnuServer_SetAsDefault",
                           "|", "tbServerProperties", "mnuServer_Delete", "|", "mnuServer_Add", "popFolder_New",
                           "popMailbox_NewMailbox", "|", "popExport"});
  MailboxPopupMenu = popup("MailboxPopupMenu",
                           {"popMailbox_Rename", "popMailbox_Delete", "popMailbox_Empty", "|",
                            "mnuFile_MailBox_Compress", "mnuFile_MailBox_PassWordProtect",
                            "mnuFile_MailBox_RemoveProtection", "|", "popMailbox_NewMailbox", "|", "popExport"});
  FolderPopupMenu = popup("FolderPopupMenu",
                          {"popFolder_Rename", "popFolder_Delete", "|", "popFolder_New", "popMailbox_NewMailbox", "|",
                           "popExport"});
  MsgListPopupMenu = popup(
      "MsgListPopupMenu",
      {"mnuMessage_OpenInWindow", "popMsgs_ContinueEditing", "popMsgs_SendNow", "tbReplyToMessage",
       "tbForwardMessage", "popMsg_ReplyAll", "mnuMsg_WithSelectionOnly", "popMsgs_EditAsNew", "|",
       "mnuTools_AddSenderToAddressBook", "mnuMessage_Redirect", "popMsg_CreateIncomingRule",
       "popMsg_CreateOutgoingRule", "popMsgs_BlockSender", "|", "mnuFile_CopyMessage", "mnuFile_MoveMessage", "|",
       "mnuMessage_MarkAsRead", "mnuMessage_MarkAsUnread", "tbDelete", "|", "mnuFile_SaveMsgAs", "tbPrint",
       "popMsgs_Props"});
  ContactPopupMenu = popup("ContactPopupMenu",
                           {"mnuContact_New", "|", "mnuContact_SendMail", "mnuContact_VisitHomePage",
                            "mnuContact_CreateRule", "popContactPane_EmailGroup", "|", "mnuContact_Properties",
                            "mnuContact_Rename", "mnuContact_Delete", "|", "mnuContactPane_HidePane",
                            "mnuContactPane_OpenAddrBook"});
  ContactPanePopupMenu = popup("ContactPanePopupMenu", {"mnuContactPane_AddContact", "|", "mnuContactPane_HidePane",
                                                        "mnuContactPane_OpenAddrBook"});
}

// --- Enabling rules --------------------------------------------------------------

void TfrmMain::UpdateCommands() {
  // Returns early while the commands or the folder tree do not exist yet, since Command() would
  // return nullptr below.
  if (commands_.empty() || !lstFolders) return;
  cFolderNode* node = SelectedNode();
  const cNodeView view = ViewOfNode(node);
  const std::string& account = view.account;
  // With no valid view the node is treated as the root, so the folder and mailbox commands stay
  // disabled.
  const uint8_t kind = view.valid ? view.kind : uint8_t(fnkRoot);
  const std::string& caption = view.caption;
  const bool is_root = !view.valid || view.is_root;
  bool has_account = !account.empty();
  // Account commands need an account on the selected node.
  for (const char* n : {"mnuServer_IncomingRules", "mnuServer_OutgoingRules", "mnuServer_SetAsDefault",
                        "mnuServer_FetchOnThisAccount", "mnuServer_SendUnsentMessages", "mnuServer_PreviewMail",
                        "tbServerProperties", "mnuServer_Delete", "mnuServer_ComposeWithThisAccount",
                        "mnuContact_CreateRule"})
    Command(n)->setEnabled(has_account);
  // Redirect is hidden, not just disabled, without an account; its enabled state is still set from
  // the focused row further down.
  Command("mnuMessage_Redirect")->setVisible(has_account);
  bool is_folder = node && kind == fnkFolder;
  bool is_mailbox = node && kind == fnkMailbox;
  Command("popFolder_Rename")->setEnabled(is_folder);
  Command("popFolder_Delete")->setEnabled(is_folder);
  // A mailbox can be renamed or deleted only if it is not a standard one, e.g. a user mailbox
  // "Lists" can, "Trash" cannot.
  bool renamable = is_mailbox && !IsStandardName(caption);
  Command("popMailbox_Rename")->setEnabled(renamable);
  Command("popMailbox_Delete")->setEnabled(renamable);
  for (const char* n : {"popMailbox_Empty", "mnuFile_MailBox_Compress", "mnuFile_MailBox_PassWordProtect",
                        "mnuFile_MailBox_RemoveProtection"})
    Command(n)->setEnabled(is_mailbox);
  // Continue Editing and Send Now are shown only inside an Unsent or Unfinished mailbox. The loop
  // below also disables them when no row is focused.
  bool unsent_like = node && !is_root && (caption == "Unsent" || caption == "Unfinished");
  Command("popMsgs_ContinueEditing")->setVisible(unsent_like);
  Command("popMsgs_SendNow")->setVisible(unsent_like);
  // A negative row means no message has focus.
  bool focused = FocusedRow() >= 0;
  for (const char* n :
       {"tbReplyToMessage", "tbForwardMessage", "tbDelete", "tbPrint", "tbViewFullScreen", "mnuFile_CopyMessage",
        "mnuFile_MoveMessage", "mnuFile_SaveMsgAs", "popMsgs_SendNow", "popMsgs_ContinueEditing",
        "mnuMessage_OpenInWindow", "popMsgs_ReplyQuoted", "popMsg_ReplyAll", "mnuMessage_Redirect", "popMsgs_EditAsNew",
        "mnuTools_AddSenderToAddressBook", "mnuMessage_MarkAsRead", "mnuMessage_MarkAsUnread", "popMsgs_Props",
        "mnuMsg_WithSelectionOnly", "popMsg_CreateIncomingRule", "popMsg_CreateOutgoingRule", "popMsgs_BlockSender"})
    Command(n)->setEnabled(focused);
  // Leaving full screen stays possible without a row.
  if (full_screen_) Command("tbViewFullScreen")->setEnabled(true);
  // Whether the tray can be used decides if the command is offered at all; its handler rechecks
  // it.
  Command("mnuTools_MinToTray")->setEnabled(TrayUsable());
}

// --- Wiring ------------------------------------------------------------------------

void TfrmMain::ConnectCommands() {
  // Every handler runs through RunGuarded; fn is copied into the connected lambda so it outlives
  // this call.
  auto on = [this](const char* name, std::function<void()> fn) {
    connect(Command(name), &QAction::triggered, this, [fn] { RunGuarded(fn); });
  };
  // Messages.
  on("tbNewMessage", [this] { Compose(0, false, false, false); });
  on("tbReplyToMessage", [this] { Compose(1, false, false, false); });
  on("popMsgs_ReplyQuoted", [this] { Compose(1, true, false, false); });
  on("popMsg_ReplyAll", [this] { Compose(1, false, true, false); });
  on("mnuMsg_WithSelectionOnly", [this] { Compose(1, false, false, true); });
  on("tbForwardMessage", [this] { Compose(2, false, false, false); });
  on("popMsgs_ContinueEditing", [this] {
    // Rechecked here because a shortcut can fire between UpdateCommands passes.
    if (FocusedRow() >= 0) OpenStoredMessage(MessageRefOfRow(FocusedRow()), false);
  });
  on("popMsgs_EditAsNew", [this] {
    // The second argument true opens the stored message as a new draft instead of continuing the
    // same one.
    if (FocusedRow() >= 0) OpenStoredMessage(MessageRefOfRow(FocusedRow()), true);
  });
  on("popMsgs_SendNow", [this] { SendNow(); });
  on("mnuMessage_OpenInWindow", [this] {
    if (FocusedRow() >= 0) OpenMessageWindow(MessageRefOfRow(FocusedRow()));
  });
  on("mnuMessage_Redirect", [this] {
    if (FocusedRow() >= 0) RedirectDialog(MessageRefOfRow(FocusedRow()), CurrentAccount(), this);
  });
  on("mnuTools_AddSenderToAddressBook", [this] {
    cMailMessage msg;
    // The headers are enough for the sender's name and address, so the body is not read (false).
    if (!ReadFocusedMessage(msg, false)) return;
    AddContactDialog(SelectedContactFile(), msg.FromName, msg.FromAddress);
    FreeMessage(msg);
  });
  auto create_rule = [this](bool incoming) {
    cMailMessage msg;
    if (!ReadFocusedMessage(msg, true)) return;
    std::string account = CurrentAccount();
    // With no account selected in the tree, the rule goes to the account the message itself came
    // from.
    if (account.empty()) account = msg.Account;
    CreateRuleFromMessage(account, msg, incoming);
    FreeMessage(msg);
  };
  on("popMsg_CreateIncomingRule", [create_rule] { create_rule(true); });
  on("popMsg_CreateOutgoingRule", [create_rule] { create_rule(false); });
  on("popMsgs_BlockSender", [this] {
    cMailMessage msg;
    // The body is read here too, and BlockSender asks its questions through the window's message
    // boxes.
    if (!ReadFocusedMessage(msg, true)) return;
    TWindowPrompts prompts(this);
    BlockSender(msg, CurrentAccount(), prompts);
    FreeMessage(msg);
  });
  on("mnuMessage_MarkAsRead", [this] { MarkSelected(true); });
  on("mnuMessage_MarkAsUnread", [this] { MarkSelected(false); });
  on("mnuMessage_Next", [this] { NextMessage(1); });
  on("mnuMessage_Previous", [this] { NextMessage(-1); });
  on("mnuMessage_NextUnread", [this] { NextUnread(); });
  on("tbDelete", [this] { tbDeleteClick(); });
  on("popMsgs_Props", [this] {
    int row = FocusedRow();
    if (row < 0) return;
    // When the viewer already shows this row it reports from the message it has loaded; otherwise
    // the properties come from the stored reference.
    if (ViewerShowsRow(row))
      MsgViewer->ShowProperties();
    else
      ShowMessageProperties(MessageRefOfRow(row));
  });
  on("mnuFile_CopyMessage", [this] { MoveOrCopyByBrowse(false); });
  on("mnuFile_MoveMessage", [this] { MoveOrCopyByBrowse(true); });
  on("mnuFile_SaveMsgAs", [this] {
    int row = FocusedRow();
    if (row < 0) return;
    if (ViewerShowsRow(row))
      MsgViewer->SaveMessageAs("txt");
    else
      SaveMessageAs(MessageRefOfRow(row));
  });
  on("tbPrint", [this] { PrintSelected(); });
  // Folders and mailboxes.
  on("popFolder_New", [this] { NewFolder(); });
  on("popMailbox_NewMailbox", [this] { NewMailbox(); });
  on("popFolder_Rename", [this] { RenameNode(); });
  on("popMailbox_Rename", [this] { RenameNode(); });
  on("popFolder_Delete", [this] { DeleteNode(); });
  on("popMailbox_Delete", [this] { DeleteNode(); });
  on("popMailbox_Empty", [this] { EmptyMailbox(); });
  // Import goes into the selected folder or account (a mailbox's parent).
  on("mnuFile_Import", [this] {
    // ParentForNewNode turns a selected mailbox into its parent, so the import lands beside it;
    // with nothing valid selected, the top mail directory is the target.
    const cNodeView parent = ViewOfNode(ParentForNewNode(SelectedNode()));
    ShowImportMailDialog(parent.valid ? parent.path : MailDir, this);
  });
  on("popExport", [this] {
    const cNodeView node = ViewOfNode(SelectedNode());
    // Nothing selected means nothing to export.
    if (!node.valid) return;
    ShowExportMailDialog(node.path, node.caption, this);
  });
  on("mnuFile_MailBox_Compress", [] { CompressShownMailbox(); });
  on("mnuFile_MailBox_PassWordProtect", [this] {
    // Without a shown mailbox the password prompt is not opened at all.
    if (!CurrentMailbox) return;
    // PromptText yields whether the prompt was confirmed and the text entered.
    auto [ok, text] = PromptText<TfrmMailboxPasswordPrompt>("", this);
    if (ok) ProtectShownMailbox(text);
  });
  // An empty password removes the shown mailbox's protection.
  on("mnuFile_MailBox_RemoveProtection", [] { ProtectShownMailbox(""); });
  on("tbEmptyTrash", [this] {
    // With an account selected, only its Trash is emptied after the usual prompt; otherwise every
    // account's Trash is, with one prompt.
    std::string account = CurrentAccount();
    if (!account.empty())
      EmptyTrashOfAccount(account, true);
    else
      EmptyTrashOfEveryAccount();
  });
  // Accounts.
  on("mnuServer_IncomingRules", [this] { ShowRulesList(CurrentAccount(), true); });
  on("mnuServer_OutgoingRules", [this] { ShowRulesList(CurrentAccount(), false); });
  on("mnuServer_ComposeWithThisAccount", [this] {
    ComposeSetup s;
    s.account = CurrentAccount();
    ShowComposeWindow(s);
  });
  on("mnuServer_SetAsDefault", [this] {
    // The default account is stored only when the options file is open; without it the command
    // does nothing.
    if (OptionsIni) OptionsIni->WriteString("Options", "DefaultAccount", CurrentAccount());
  });
  // Unlike Check for new mail, this fetch passes force = true for the selected account.
  on("mnuServer_FetchOnThisAccount", [this] { StartFetch(CurrentAccount(), true, false, true); });
  on("mnuServer_SendUnsentMessages", [this] { SendUnsentOfAccount(CurrentAccount()); });
  on("mnuServer_PreviewMail", [this] {
    std::string account = CurrentAccount();
    if (account.empty()) return;
    auto* task = new cPOP3Task_PreviewMail();
    task->SetTaskParams(account, false, true);
    task->QueueTask();
  });
  on("tbServerProperties", [this] {
    std::string account = CurrentAccount();
    if (!account.empty()) ShowAccountProperties(account, this);
  });
  on("mnuServer_Delete", [this] {
    std::string account = CurrentAccount();
    if (account.empty()) return;
    // An account's tree node sits at MailDir + account + "/", e.g. MailDir + "Work/"; a missing
    // node leaves everything as is.
    cFolderNode* node = FolderTree().FindNodeByPath(MailDir + account + "/");
    if (node) qm::DeleteNode(node, true);
  });
  on("mnuServer_Add", [this] { AddServer(); });
  // Mail.
  on("tbGetMail", [this] {
    std::string account = CurrentAccount();
    // With an account selected only it is fetched, otherwise every account is checked.
    if (!account.empty())
      StartFetch(account, false, false, true);
    else
      CheckMailOnAllAccounts(false);
  });
  on("mnuTools_CheckMailOnDefAccount", [this] {
    std::string account = GetDefaultAccount();
    if (!account.empty()) StartFetch(account, false, false, true);
  });
  on("mnuTools_CheckAllAccounts", [this] { CheckMailOnAllAccounts(false); });
  on("tbSendUnsent", [this] {
    std::string account = CurrentAccount();
    if (!account.empty()) {
      SendUnsentOfAccount(account);
    } else {
      // With no account selected, unsent mail of every listed account is sent.
      for (const std::string& a : ListAccounts()) SendUnsentOfAccount(a);
    }
  });
  on("mnuTools_SendAllUnsent", [this] {
    for (const std::string& a : ListAccounts()) SendUnsentOfAccount(a);
  });
  // QAction flips its checked state before triggered fires, so isChecked() is already the new
  // state; the same holds for the other toggles below.
  on("mnuFile_WorkOffline", [this] { SetWorkingOffline(Command("mnuFile_WorkOffline")->isChecked()); });
  // View.
  on("mnuView_ContactPane", [this] { ContactPanePanel->setVisible(Command("mnuView_ContactPane")->isChecked()); });
  on("mnuView_MessageHeaders", [this] {
    // The setting is written only when the options file exists, but the viewer is told to reapply
    // settings either way.
    if (OptionsIni)
      OptionsIni->WriteBool("View", "MessageHeadersVisible", Command("mnuView_MessageHeaders")->isChecked());
    // The frame takes the header pane's visibility from the setting.
    MsgViewer->ApplySettings();
  });
  on("mnuView_MsgBody", [this] {
    bool shown = Command("mnuView_MsgBody")->isChecked();
    // Hiding the body while in full screen leaves full screen first.
    if (!shown && full_screen_) SetFullScreen(false);
    MsgBodyPanel->setVisible(shown);
  });
  on("mnuView_Statusbar", [this] { statusBar()->setVisible(Command("mnuView_Statusbar")->isChecked()); });
  on("mnuView_MailboxStats", [this] {
    bool shown = Command("mnuView_MailboxStats")->isChecked();
    // Columns 1 and 2 of the folder tree hold the mailbox statistics and are shown or hidden
    // together.
    lstFolders->setColumnHidden(1, !shown);
    lstFolders->setColumnHidden(2, !shown);
  });
  on("mnuView_FocusMsgList", [this] { lstMsgs->setFocus(); });
  on("mnuView_FocusMsgBody", [this] {
    // Focus only moves into the viewer when it can be seen, either in its pane or in full screen.
    if (MsgBodyPanel->isVisible() || full_screen_) MsgViewer->setFocus();
  });
  on("tbViewFullScreen", [this] { SetFullScreen(Command("tbViewFullScreen")->isChecked()); });
  on("mnuTools_MinToTray", [this] {
    // Without a usable tray the window is minimized instead of hidden, so it cannot vanish with no
    // way back.
    if (TrayUsable())
      hide();
    else
      showMinimized();
  });
  on("mnuTools_GoDefaultInbox", [this] { SelectDefaultInbox(); });
  on("mnuTools_OpenAttachsFolder", [] { QDesktopServices::openUrl(QUrl::fromLocalFile(Q(AttachmentsDir))); });
  on("tbAddressBook", [] { OpenAddressBook(); });
  on("mnuConfigure_ManageSignatures", [this] { ShowManageSignatures(this); });
  on("mnuTools_FindMessage", [] { ShowFindMessage(); });
  on("tbOptions", [this] { ShowOptionsDialog(this); });
  on("mnuHelp_VisitHomePage", [] { OpenLink(kHomePage); });
  on("mnuHelp_About", [this] { ShowAbout(this); });
  on("mnuFile_Exit", [this] { close(); });
}

// --- Message commands ----------------------------------------------------------------

bool TfrmMain::ReadFocusedMessage(cMailMessage& msg, bool with_body) {
  // InitMessage runs even with no focused row, so msg is always initialised; the result is false
  // when no row has focus or the read fails.
  int row = FocusedRow();
  InitMessage(msg);
  return row >= 0 && ReadShownMessage(msgModel->Row(row).key, msg, with_body);
}

void TfrmMain::Compose(int kind, bool quoted, bool reply_all, bool selection_only) {
  ComposeSetup s;
  // Only a reply or forward needs a focused row; a new message is composed without one.
  s.kind = kind == 0 ? ComposeKind::New : kind == 1 ? ComposeKind::Reply : ComposeKind::Forward;
  if (kind != 0) {
    int row = FocusedRow();
    if (row < 0) return;
    s.source_ref = MessageRefOfRow(row);
  }
  s.quoted = quoted;
  s.reply_all = reply_all;
  s.selection_only = selection_only;
  ShowComposeWindow(s);
}

void TfrmMain::tbDeleteClick() {
  std::vector<int> rows = SelectedRows();
  // Deleting works only in a mailbox view with at least one selected row.
  if (rows.empty() || !ViewOfNode(SelectedNode()).IsMailbox()) return;
  // The lowest selected index is kept so the selection can return to that position afterwards.
  int lowest = *std::min_element(rows.begin(), rows.end());
  StringList keys;
  // The keys are taken before deleting because row indices shift once rows go.
  for (int r : rows) keys.push_back(msgModel->Row(r).key);
  // Into the account's Trash, or erased for good; the rows leave through the
  // store's refreshes.
  DeleteShownMessages(keys);
  // Selects the old lowest index clamped to the model's last row at this moment, e.g. lowest 7
  // with 7 rows left selects row 6.
  SelectRow(std::min(lowest, msgModel->Count() - 1));
}

void TfrmMain::MoveOrCopySelected(cFolderNode* target, bool move) {
  std::vector<int> rows = SelectedRows();
  if (rows.empty() || !target) return;
  int lowest = *std::min_element(rows.begin(), rows.end());
  StringList keys;
  for (int r : rows) keys.push_back(msgModel->Row(r).key);
  // The keys are collected first because removing rows shifts the indices.
  MoveSelectedMessages(keys, target, move);
  if (move) {
    // Rows whose message left the mailbox go, whether or not the store said so.
    for (const std::string& key : keys) {
      // Each key's row is looked up again because every removal shifts the rows after it.
      int row = msgModel->RowOfKey(key);
      if (row >= 0 && !ShownMailboxHolds(key)) msgModel->RemoveRowAt(row);
    }
  }
  ShowMailboxStatus();
  // As in tbDeleteClick, the selection returns to the old lowest index, clamped to the last
  // remaining row.
  SelectRow(std::min(lowest, msgModel->Count() - 1));
}

void TfrmMain::MarkSelected(bool read) {
  std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  StringList keys;
  for (int r : rows)
    if (TMsgListModel::IsUnread(msgModel->Row(r)) == read) keys.push_back(msgModel->Row(r).key);
  if (keys.empty()) return;
  MarkMessages(keys, read);
  // The rows follow what the mailbox holds now.
  for (const std::string& key : keys) {
    int row = msgModel->RowOfKey(key);
    if (row < 0) continue;
    cMailMessage msg;
    InitMessage(msg);
    // Each changed row is rebuilt from the message as reread, so the list shows the stored flags;
    // a row whose message cannot be read keeps its old look.
    if (ReadShownMessage(key, msg, false)) msgModel->SetRow(row, MsgRowOf(key, msg));
    FreeMessage(msg);
  }
  ShowMailboxStatus();
}

void TfrmMain::MoveOrCopyByBrowse(bool move) {
  const cNodeView node = ViewOfNode(SelectedNode());
  if (!node.IsMailbox()) return;
  std::string chosen;
  // The browser starts at the current mailbox; a cancelled browse or a path not found in the tree
  // does nothing.
  if (!BrowseForMailbox(node.path, chosen, this)) return;
  if (cFolderNode* target = FolderTree().FindNodeByPath(chosen)) MoveOrCopySelected(target, move);
}

void TfrmMain::SendNow() {
  const cNodeView node = ViewOfNode(SelectedNode());
  if (!node.IsMailbox()) return;
  const std::string& path = node.path;
  // Selection order, as the user picked them.
  StringList keys;
  for (const QModelIndex& i : lstMsgs->selectionModel()->selectedRows()) keys.push_back(msgModel->Row(i.row()).key);
  if (keys.empty()) return;
  // The send happens only when a mail task starter is available.
  if (auto starter = GetMailTaskStarter()) starter->StartSendTask(CurrentAccount(), path, keys);
}

void TfrmMain::PrintSelected() {
  std::vector<int> rows = SelectedRows();
  // A single row the viewer already shows is printed by the viewer; every other selection is read
  // and printed one message at a time.
  if (rows.size() == 1 && ViewerShowsRow(rows[0])) {
    MsgViewer->PrintShownMessage();
    return;
  }
  for (int r : rows) {
    cMailMessage msg;
    InitMessage(msg);
    // The first message that cannot be read stops the loop; messages already printed stay printed.
    if (!ReadShownMessage(msgModel->Row(r).key, msg, true)) {
      FreeMessage(msg);
      return;
    }
    PrintMessage(msg);
    FreeMessage(msg);
  }
}

void TfrmMain::NextMessage(int step) {
  int row = FocusedRow();
  int next = row + step;
  // No move without a focused row or past either end; e.g. step 1 on the last row does nothing.
  if (row < 0 || next < 0 || next >= msgModel->Count()) return;
  SelectRow(next);
}

void TfrmMain::NextUnread() {
  int row = FocusedRow();
  // The search runs downwards from the focused row (from row 0 when none has focus) and does not
  // wrap; with no unread row below, the selection stays.
  for (int r = row + 1; r < msgModel->Count(); ++r)
    if (TMsgListModel::IsUnread(msgModel->Row(r))) {
      SelectRow(r);
      return;
    }
}

// --- Trash, fetch and send ----------------------------------------------------------

bool TfrmMain::EmptyTrashOfAccount(const std::string& account, bool ask) {
  // The question is asked only when ask is set and the TrashPrompt option is on; it defaults to
  // on, and always counts as on when no options file is open.
  if (ask && (!OptionsIni || OptionsIni->ReadBool("Options", "TrashPrompt", true))) {
    bool dont_ask = false;
    bool yes = AskEmptyTrash(dont_ask, this);
    // Ticking the "don't ask" box turns the option off even when the answer is no.
    if (dont_ask && OptionsIni) OptionsIni->WriteBool("Options", "TrashPrompt", false);
    if (!yes) return false;
  }
  // The Trash is emptied without a second confirmation (false); an account without a Trash mailbox
  // still counts as done.
  if (cFolderNode* trash = FindStandardMailbox(account, "Trash")) qm::EmptyMailbox(trash, false);
  // Returns false only when the user declined.
  return true;
}

void TfrmMain::EmptyTrashOfEveryAccount() {
  StringList accounts = ListAccounts();
  for (size_t i = 0; i < accounts.size(); ++i) {
    // Only the first account asks. Declining there stops the loop, and the remaining accounts are
    // emptied without asking.
    bool yes = EmptyTrashOfAccount(accounts[i], i == 0);
    if (i == 0 && !yes) return;
  }
}

void TfrmMain::SendUnsentOfAccount(const std::string& account) {
  // An empty account name is ignored, so callers can pass CurrentAccount() unchecked; StartFetch
  // below does the same.
  if (!account.empty()) qm::SendUnsentOfAccount(account);
}

void TfrmMain::StartFetch(const std::string& account, bool force, bool silent, bool ask_to_go_online) {
  if (!account.empty()) StartFetchOnAccount(account, force, silent, ask_to_go_online);
}

void TfrmMain::CheckMailOnAllAccounts(bool from_timer) {
  // Counts every check request, whether from the timer or the user.
  ++mail_checks_requested_;
  // Timer checks are always silent and never ask to go online. A manual check is silent only while
  // the window is hidden.
  bool silent = from_timer ? true : !isVisible();
  bool ask = !from_timer;
  for (const std::string& account : ListAccounts()) StartFetch(account, false, silent, ask);
}

void TfrmMain::tmrCheckMailTimer() { CheckMailOnAllAccounts(true); }

// --- Folder and account commands ------------------------------------------------------

void TfrmMain::NewFolder() {
  auto [ok, name] = PromptText<TfrmAddFolder>("", this);
  if (!ok) return;
  // The entered name is trimmed before the folder is created under the selected node; NewMailbox
  // does the same.
  qm::NewFolder(SelectedNode(), S(Q(name).trimmed()));
}

void TfrmMain::NewMailbox() {
  auto [ok, name] = PromptText<TfrmAddMailbox>("", this);
  if (!ok) return;
  qm::NewMailbox(SelectedNode(), S(Q(name).trimmed()));
}

void TfrmMain::RenameNode() {
  cFolderNode* node = SelectedNode();
  const cNodeView view = ViewOfNode(node);
  // Only folders and mailboxes can be renamed; the root and account nodes are left alone.
  if (!view.valid || (view.kind != fnkFolder && view.kind != fnkMailbox)) return;
  auto [ok, name] = PromptText<TfrmRenameMailbox>(view.caption, this);
  if (!ok) return;
  qm::RenameNode(node, S(Q(name).trimmed()));
  // Whatever the tree has selected after the rename is reselected, or its first node when nothing
  // is.
  cFolderNode* selected = FolderTree().Selected();
  SelectNode(selected ? selected : FolderTree().FirstNode());
}

void TfrmMain::DeleteNode() {
  if (cFolderNode* node = SelectedNode()) qm::DeleteNode(node, true);
}

void TfrmMain::EmptyMailbox() {
  if (cFolderNode* node = SelectedNode()) qm::EmptyMailbox(node, true);
}

void TfrmMain::AddServer() {
  auto [ok, name] = PromptText<TfrmAddServer>("", this);
  if (!ok) return;
  // Trimmed before it names both the new account and its directory.
  name = S(Q(name).trimmed());
  if (!ShowNewAccount(name, this)) return;
  // Saving made the account's directory.
  if (DirectoryExists(AccountDir(name))) AddAccountNodeOnce(name);
}

void TfrmMain::SelectDefaultInbox() {
  cFolderNode* node = nullptr;
  std::string account = GetDefaultAccount();
  // Without a default account or an Inbox in it, the tree's first node is selected instead.
  if (!account.empty()) node = FindStandardMailbox(account, "Inbox");
  SelectNode(node ? node : FolderTree().FirstNode());
}

}  // namespace qm
