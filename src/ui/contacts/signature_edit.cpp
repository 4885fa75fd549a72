/*
 * Dialog for one signature's name and text. OK is enabled only while the trimmed name and the text
 * are both non-empty, and it is refused when the name belongs to another signature. SetSignature
 * loads an existing signature and remembers its name, so an edit may keep that name. The caller
 * reads the result through SignatureName and SignatureLines after exec returns Accepted.
 */
#include "ui/contacts/signature_edit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "contacts/signatures.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"

namespace qm {

TfrmSignature::TfrmSignature(bool create, QWidget* parent) : QDialog(parent), create_(create) {
  edtDescription = new QLineEdit(this);
  edtDescription->setObjectName("edtDescription");
  edtSignature = new QPlainTextEdit(this);
  edtSignature->setObjectName("edtSignature");
  // Without wrapping, each visible line is one line of the signature, matching the split on
  // newlines when it is read back.
  edtSignature->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* name_label = new QLabel("&Signature name", this);
  name_label->setBuddy(edtDescription);
  auto* text_label = new QLabel("&Signature's message:", this);
  text_label->setBuddy(edtSignature);
  OkCancelButtons b = SetUpOkCancelDialog(this, "frmSignature", "Create/Edit signature",
                                          {name_label, edtDescription, text_label, {edtSignature, 1}});
  btnOK = b.ok;
  btnCancel = b.cancel;
  resize(420, 320);

  connect(edtDescription, &QLineEdit::textChanged, this, &TfrmSignature::FieldsChange);
  connect(edtSignature, &QPlainTextEdit::textChanged, this, &TfrmSignature::FieldsChange);
  connect(btnOK, &QPushButton::clicked, this, &TfrmSignature::btnOKClick);
  // Run once here so that OK starts disabled for an empty new signature.
  FieldsChange();
}

void TfrmSignature::SetSignature(const std::string& name, const StringList& lines) {
  original_name_ = name;
  edtDescription->setText(Q(name));
  QStringList text;
  for (const std::string& line : lines) text << Q(line);
  // Lines are joined with newlines, and SignatureLines splits on the same character, so an
  // unchanged text returns the same list.
  edtSignature->setPlainText(text.join("\n"));
}

// Trimmed, so " Work " is checked and saved as "Work".
std::string TfrmSignature::SignatureName() const { return S(edtDescription->text().trimmed()); }

StringList TfrmSignature::SignatureLines() const {
  StringList lines;
  // An empty text gives one empty line, and a trailing newline adds an empty last line.
  for (const QString& line : edtSignature->toPlainText().split('\n')) lines.push_back(S(line));
  return lines;
}

void TfrmSignature::FieldsChange() {
  // Only the name is trimmed; a text made only of spaces still counts as present.
  btnOK->setEnabled(!edtDescription->text().trimmed().isEmpty() && !edtSignature->toPlainText().isEmpty());
}

void TfrmSignature::btnOKClick() {
  const std::string name = SignatureName();
  // A rename onto another signature's name would be refused after OK and the
  // edited text lost with it, so it is refused here as well.
  const bool taken = create_ ? SignatureExists(name) : !SameTextAscii(name, original_name_) && SignatureExists(name);
  if (taken) {
    ReportError("A signature with this name already exists!");
    edtDescription->setFocus();
    return;
  }
  accept();
}

}  // namespace qm
