/*
 * Lets the user export either one mailbox file or a whole directory of the tree, and hands the
 * work to an export task. The constructor decides from the source path which of the two it is.
 * That choice sets the format captions and whether Browse asks for a file or a directory.
 * btnOKClick reads the chosen format and destination, closes the dialog and queues the task.
 * ShowExportMailDialog runs the dialog modally on its own stack.
 */
#include "ui/main/export_mail_dialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "exchange/export_mail_task.h"
#include "ui/main/import_mail_dialog.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"

namespace qm {

TfrmExportMail::TfrmExportMail(const std::string& source, const std::string& caption, QWidget* parent)
    : QDialog(parent), source_(source) {
  // A source ending in '/' is a directory and anything else, an empty string included, a mailbox:
  // "…/Inbox" gets the single-mailbox captions, "…/Work/" the tree ones.
  const bool mailbox = source.empty() || source.back() != '/';
  lblWhat = new QLabel(Q((mailbox ? "The mailbox '" : "Everything in '") + caption + "'"), this);
  lblWhat->setObjectName("lblWhat");
  cboFormat = new QComboBox(this);
  cboFormat->setObjectName("cboFormat");
  // The item data ("mboxrd", "maildir", "eml") is what btnOKClick parses into a format; the
  // captions are only shown.
  cboFormat->addItem(mailbox ? "mbox file (mboxrd)" : "mbox files (mboxrd, Thunderbird layout)", "mboxrd");
  cboFormat->addItem(mailbox ? "maildir" : "maildir++ tree", "maildir");
  cboFormat->addItem(".eml files", "eml");
  edtDest = new QLineEdit(this);
  edtDest->setObjectName("edtDest");
  edtDest->setText(QDir::homePath() + "/" + Q(caption));
  btnBrowse = new QPushButton("&Browse...", this);
  btnBrowse->setObjectName("btnBrowse");
  auto* dest_row = new QHBoxLayout;
  dest_row->addWidget(edtDest, 1);
  dest_row->addWidget(btnBrowse);
  auto* form = new QFormLayout;
  form->addRow("Export:", lblWhat);
  form->addRow(BuddyLabel("&As:", cboFormat), cboFormat);
  form->addRow(BuddyLabel("&To:", edtDest), dest_row);
  OkCancelButtons b = SetUpOkCancelDialog(this, "frmExportMail", "Export mail", {form});
  btnOK = b.ok;
  btnOK->setText("&Export");
  btnCancel = b.cancel;
  resize(520, sizeHint().height());

  connect(btnBrowse, &QPushButton::clicked, this, [this, mailbox] {
    // Only a single mailbox exported as mboxrd is written as one file, so only then is a file name
    // asked for; every other case picks a directory. A cancelled dialog returns an empty path and
    // leaves the field as it was.
    const bool file = mailbox && cboFormat->currentData().toString() == "mboxrd";
    QString path = file ? QFileDialog::getSaveFileName(this, "Export to", edtDest->text())
                        : QFileDialog::getExistingDirectory(this, "Export to", edtDest->text());
    if (!path.isEmpty()) edtDest->setText(path);
  });
  connect(edtDest, &QLineEdit::textChanged, this, [this] { btnOK->setEnabled(!edtDest->text().trimmed().isEmpty()); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

void TfrmExportMail::btnOKClick() {
  // Mboxrd is the value format starts with before ParseExportFormat maps the combo's data string
  // onto it.
  TExportFormat format = TExportFormat::Mboxrd;
  ParseExportFormat(S(cboFormat->currentData().toString()), format);
  // The task is allocated on the heap because the dialog lives on ShowExportMailDialog's stack and
  // is destroyed once exec returns; the dialog is accepted first and the task queued after.
  auto* task = new cExportMailTask;
  task->SetTaskParams("Local", false, false);
  task->SetExport(source_, S(edtDest->text().trimmed()), format);
  accept();
  task->QueueTask();
}

void ShowExportMailDialog(const std::string& source, const std::string& caption, QWidget* parent) {
  TfrmExportMail dialog(source, caption, parent);
  dialog.exec();
}

}  // namespace qm
