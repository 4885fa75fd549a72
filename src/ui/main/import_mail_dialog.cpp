/*
 * Lets the user point at mail on disk, shows what it holds and queues an import task into a chosen
 * place of the tree. Every edit of the source path reruns edtSourceChange, which plans the import
 * and writes the number, size and kinds of mailboxes under the field. OK is enabled only when that
 * planning succeeds. btnOKClick turns the target directory and the mbox form into import options,
 * closes the dialog and queues the task. BuddyLabel is shared with the export dialog's form.
 */
#include "ui/main/import_mail_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>

#include "exchange/import_mail_task.h"
#include "exchange/import_plan.h"
#include "exchange/mail_places.h"
#include "shell/app_paths.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"

namespace qm {

namespace {

// Indexed by a unit's kind cast to int, so the order must match those kind values;
// edtSourceChange's kinds[4] has the same four slots.
const char* const kKindNames[] = {"mbox file", "maildir", "MH folder", ".eml files"};

}  // namespace

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
  // The label takes the buddy's parent so it is owned alongside the form's widgets; the buddy
  // therefore needs a parent before this call, here the dialog itself.
  auto* label = new QLabel(text, buddy->parentWidget());
  label->setBuddy(buddy);
  return label;
}

TfrmImportMail::TfrmImportMail(const std::string& into_dir, QWidget* parent) : QDialog(parent) {
  edtSource = new QLineEdit(this);
  edtSource->setObjectName("edtSource");
  btnBrowseFile = new QPushButton("&File...", this);
  btnBrowseFile->setObjectName("btnBrowseFile");
  btnBrowseFolder = new QPushButton("Fol&der...", this);
  btnBrowseFolder->setObjectName("btnBrowseFolder");
  lblFound = new QLabel(this);
  lblFound->setObjectName("lblFound");
  cboInto = new QComboBox(this);
  cboInto->setObjectName("cboInto");
  for (const cMailPlace& place : MailTreePlaces()) {
    cboInto->addItem(Q(place.caption), Q(place.dir));
    // Each item's data is the tree directory. The entry whose directory equals into_dir becomes
    // current; with no match the combo keeps its first entry.
    if (place.dir == into_dir) cboInto->setCurrentIndex(cboInto->count() - 1);
  }
  cboMboxForm = new QComboBox(this);
  cboMboxForm->setObjectName("cboMboxForm");
  // "auto" lets ParseMboxVariant recognise the form; the other entries use the variant name as
  // both caption and data.
  cboMboxForm->addItem("Recognise it", "auto");
  for (const char* v : {"mboxrd", "mboxo", "mboxcl", "mboxcl2"}) cboMboxForm->addItem(v, v);

  auto* source_row = new QHBoxLayout;
  source_row->addWidget(edtSource, 1);
  source_row->addWidget(btnBrowseFile);
  source_row->addWidget(btnBrowseFolder);
  auto* form = new QFormLayout;
  form->addRow(BuddyLabel("Import mail &from:", edtSource), source_row);
  form->addRow("", lblFound);
  form->addRow(BuddyLabel("&Into:", cboInto), cboInto);
  form->addRow(BuddyLabel("mbox f&orm:", cboMboxForm), cboMboxForm);
  OkCancelButtons b = SetUpOkCancelDialog(this, "frmImportMail", "Import mail", {form});
  btnOK = b.ok;
  btnOK->setText("&Import");
  btnCancel = b.cancel;
  resize(560, sizeHint().height());

  connect(edtSource, &QLineEdit::textChanged, this, [this] { edtSourceChange(); });
  connect(btnBrowseFile, &QPushButton::clicked, this, [this] {
    QString f = QFileDialog::getOpenFileName(this, "Import an mbox file", edtSource->text());
    if (!f.isEmpty()) edtSource->setText(f);
  });
  connect(btnBrowseFolder, &QPushButton::clicked, this, [this] {
    QString d = QFileDialog::getExistingDirectory(this, "Import a mail folder", edtSource->text());
    if (!d.isEmpty()) edtSource->setText(d);
  });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  // Run once by hand so the hint text appears and OK starts disabled before anything is typed.
  edtSourceChange();
}

void TfrmImportMail::edtSourceChange() {
  const std::string source = S(edtSource->text().trimmed());
  // Disabled up front so an empty source or a planning error both leave OK off.
  btnOK->setEnabled(false);
  if (source.empty()) {
    lblFound->setText("An mbox file, a maildir, an MH or .eml folder, a Thunderbird mail folder");
    return;
  }
  try {
    // PlanImport throws for a source it cannot plan, and the catch below shows that message in
    // place of the summary.
    std::vector<cImportUnit> units = PlanImport(source, MailDir);
    int64_t bytes = 0;
    bool kinds[4] = {};
    for (const cImportUnit& u : units) {
      bytes += u.bytes;
      kinds[static_cast<int>(u.kind)] = true;
    }
    // Whole megabytes by integer division, e.g. 3,500,000 bytes gives "3 MB". Each kind found is
    // appended once, in table order: "2 mailbox(es), 3 MB: mbox file maildir".
    std::string text = std::to_string(units.size()) + " mailbox(es), " + std::to_string(bytes / 1048576) + " MB:";
    for (int k = 0; k < 4; ++k)
      if (kinds[k]) text += std::string(" ") + kKindNames[k];
    lblFound->setText(Q(text));
    btnOK->setEnabled(true);
  } catch (const std::exception& e) {
    lblFound->setText(Q(e.what()));
  }
}

void TfrmImportMail::btnOKClick() {
  const std::string dir = S(cboInto->currentData().toString());
  cImportOptions options;
  ParseMboxVariant(S(cboMboxForm->currentData().toString()), options.variant);
  // The account owning the target directory; when it is empty the task runs under "Local".
  options.account = AccountOfMailDir(dir);
  auto* task = new cImportMailTask;
  task->SetTaskParams(options.account.empty() ? "Local" : options.account, false, false);
  task->SetImport(S(edtSource->text().trimmed()), dir, options);
  // Closed before queueing; the heap-allocated task outlives the dialog, which
  // ShowImportMailDialog destroys on return.
  accept();
  task->QueueTask();
}

void ShowImportMailDialog(const std::string& into_dir, QWidget* parent) {
  TfrmImportMail dialog(into_dir, parent);
  dialog.exec();
}

}  // namespace qm
