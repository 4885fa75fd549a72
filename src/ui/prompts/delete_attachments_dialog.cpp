/*
 * Decides what happens to a message's attachment files when the message is erased. The setting
 * DeleteAttachmentsBehavior selects the path: 1 moves every attachment to the trash, 0 asks
 * through this dialog, and any other value keeps them all. The dialog lists each attachment path
 * and preselects those under the attachments folder, or all of them when
 * DontDeleteOutsideAttachsFolder is false; the paths still selected when Proceed is pressed are
 * trashed. Fill must run before exec, and done saves the window size and the checkbox on every
 * close.
 */
#include "ui/prompts/delete_attachments_dialog.h"

#include <QCheckBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/file_system.h"
#include "platform/locale_format.h"
#include "platform/trash.h"
#include "shell/app_paths.h"
#include "shell/text_utils.h"
#include "store/mail_message.h"
#include "ui/widgets/qt_text.h"

namespace qm {

namespace {

// Paths are handled one by one in list order, each independently of the others.
void TrashFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // A file that is already gone is skipped silently.
    if (FileExists(path)) MoveToTrash(path);
  }
}

}  // namespace

TfrmDeleteAttachments::TfrmDeleteAttachments(QWidget* parent) : QDialog(parent) {
  setObjectName("frmDeleteAttachments");
  setWindowTitle("Delete attachments");
  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  auto* text = new QLabel(
      "The message you are now erasing contains attachments. Please select which ones do you want to erase:", this);
  text->setWordWrap(true);
  auto* group = new QGroupBox(this);
  lblFrom = new QLabel(group);
  lblFrom->setObjectName("lblFrom");
  lblSubject = new QLabel(group);
  lblSubject->setObjectName("lblSubject");
  lblDate = new QLabel(group);
  lblDate->setObjectName("lblDate");
  // Plain text keeps header values containing markup characters from being rendered as rich text.
  for (QLabel* l : {lblFrom, lblSubject, lblDate}) l->setTextFormat(Qt::PlainText);
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel("From:", group), 0, 0);
  grid->addWidget(lblFrom, 0, 1);
  grid->addWidget(new QLabel("Subject:", group), 1, 0);
  grid->addWidget(lblSubject, 1, 1);
  grid->addWidget(new QLabel("Date:", group), 2, 0);
  grid->addWidget(lblDate, 2, 1);
  grid->setColumnStretch(1, 1);
  lstFiles = new QListWidget(this);
  lstFiles->setObjectName("lstFiles");
  // Extended selection lets the user pick any subset with Ctrl and Shift; the selection itself is
  // the set SelectedPaths returns for deletion.
  lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstFiles->setIconSize(QSize(16, 16));
  btnProceed = new QPushButton("&Proceed", this);
  btnProceed->setObjectName("btnProceed");
  btnProceed->setDefault(true);
  btnKeepAll = new QPushButton("&Keep all", this);
  btnKeepAll->setObjectName("btnKeepAll");
  chkAutomaticallyDeleteNextTime = new QCheckBox("Automatically delete attachments next time", this);
  chkAutomaticallyDeleteNextTime->setObjectName("chkAutomaticallyDeleteNextTime");
  connect(btnProceed, &QPushButton::clicked, this, &QDialog::accept);
  // Keep all rejects the dialog, so DeleteAttachmentsOf trashes nothing.
  connect(btnKeepAll, &QPushButton::clicked, this, &QDialog::reject);

  auto* head = new QHBoxLayout;
  head->addWidget(picture, 0, Qt::AlignTop);
  head->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkAutomaticallyDeleteNextTime);
  buttons->addStretch();
  buttons->addWidget(btnProceed);
  buttons->addWidget(btnKeepAll);
  auto* root = new QVBoxLayout(this);
  root->addLayout(head);
  root->addWidget(group);
  root->addWidget(lstFiles, 1);
  root->addLayout(buttons);

  // Starts at 420 by 320, then uses the saved size, clamped below to 200 by 150; a saved width of
  // 50 opens at 200.
  int w = 420, h = 320;
  if (OptionsIni) {
    w = OptionsIni->ReadInteger("DeleteAttachsWnd", "Width", w);
    h = OptionsIni->ReadInteger("DeleteAttachsWnd", "Height", h);
  }
  resize(std::max(w, 200), std::max(h, 150));
}

TfrmDeleteAttachments::~TfrmDeleteAttachments() = default;

// Returns how many items were preselected; a zero date leaves the date label empty instead of
// formatting it.
int TfrmDeleteAttachments::Fill(const cMailMessage& msg) {
  lblFrom->setText(Q(msg.FromName));
  lblSubject->setText(Q(msg.Subject));
  lblDate->setText(msg.Date == 0 ? QString() : Q(FormatShortDate(msg.Date) + " " + FormatShortTime(msg.Date)));
  // Without OptionsIni the safer rule applies: only files inside the attachments folder are
  // preselected.
  bool inside_only = !OptionsIni || OptionsIni->ReadBool("Options", "DontDeleteOutsideAttachsFolder", true);
  // Both the folder and each path pass through LowerCaseAscii, so the prefix test ignores the case
  // differences that function folds.
  const std::string attachments_dir = LowerCaseAscii(AttachmentsDir);
  QFileIconProvider icons;
  int selected = 0;
  lstFiles->clear();
  // A message without an attachment list leaves the list empty and reports nothing preselected.
  if (!msg.Attachments) return 0;
  for (const std::string& path : *msg.Attachments) {
    auto* item = new QListWidgetItem(icons.icon(QFileInfo(Q(path))), Q(path), lstFiles);
    // rfind with position 0 only matches at the start, making this a prefix test of the lowered
    // path against the lowered attachments folder.
    bool select = !inside_only || LowerCaseAscii(path).rfind(attachments_dir, 0) == 0;
    item->setSelected(select);
    if (select) ++selected;
  }
  return selected;
}

std::vector<std::string> TfrmDeleteAttachments::SelectedPaths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < lstFiles->count(); ++i)
    if (lstFiles->item(i)->isSelected()) paths.push_back(S(lstFiles->item(i)->text()));
  return paths;
}

// done runs for Proceed, Keep all and closing the window alike, so the size and checkbox are saved
// whichever way the dialog ends.
void TfrmDeleteAttachments::done(int result) {
  if (OptionsIni) {
    OptionsIni->WriteInteger("DeleteAttachsWnd", "Height", height());
    OptionsIni->WriteInteger("DeleteAttachsWnd", "Width", width());
    OptionsIni->WriteBool("Options", "DeleteAttachsWithoutPrompt", chkAutomaticallyDeleteNextTime->isChecked());
  }
  QDialog::done(result);
}

void DeleteAttachmentsOf(const cMailMessage& msg, QWidget* parent) {
  // Returns before reading any setting when there is nothing to delete.
  if (!msg.Attachments || msg.Attachments->empty()) return;
  // Without OptionsIni the behaviour falls back to 0, which means asking.
  int behaviour = OptionsIni ? OptionsIni->ReadInteger("Options", "DeleteAttachmentsBehavior", 0) : 0;
  if (behaviour == 1) {
    TrashFiles(*msg.Attachments);
    return;
  }
  // Any value other than 0 and 1 keeps every file without asking.
  if (behaviour != 0) return;
  TfrmDeleteAttachments dialog(parent);
  // Nothing to offer: the window is not shown and nothing is deleted.
  if (dialog.Fill(msg) == 0) return;
  // Only the paths still selected when Proceed is pressed are trashed; the preselection can be
  // changed freely before that.
  if (dialog.exec() == QDialog::Accepted) TrashFiles(dialog.SelectedPaths());
}

}  // namespace qm
