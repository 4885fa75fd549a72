/*
 * Builds the one-line text prompt that every prompt variant shares: an icon, a bold title, a
 * description, a single edit line and OK and Cancel. A masked prompt shows a warning icon and
 * hides the typed characters; an unmasked one shows a new-folder icon. OK is kept disabled while
 * the trimmed text is empty, because edtNameChange runs on every text change. RunPrompt presets
 * the text, brings OK's state up to date by hand, runs the dialog modally and returns the accepted
 * flag with the text exactly as typed.
 */
#include "ui/prompts/generic_prompt_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"

namespace qm {

TfrmGenericPromptDialog::TfrmGenericPromptDialog(const QString& caption, const QString& title,
                                                 const QString& description, bool masked, QWidget* parent)
    : QDialog(parent) {
  SetFixedDialogFrame(this, caption, 258, 130);
  setFont(QFont("Tahoma", 8));

  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(masked ? QStyle::SP_MessageBoxWarning : QStyle::SP_FileDialogNewFolder)
                         .pixmap(32, 32));
  picture->setFixedSize(32, 32);
  lblTitle = new QLabel(title, this);
  lblTitle->setObjectName("lblTitle");
  QFont bold = lblTitle->font();
  bold.setBold(true);
  lblTitle->setFont(bold);
  lblTitle->setWordWrap(true);
  lblDescription = new QLabel(description, this);
  lblDescription->setObjectName("lblDescription");
  lblDescription->setWordWrap(true);
  edtName = new QLineEdit(this);
  edtName->setObjectName("edtName");
  if (masked) {
    edtName->setEchoMode(QLineEdit::Password);
    // Show "*" for every character.
    edtName->setStyleSheet("lineedit-password-character: 42");
  }
  const OkCancelButtons ok_cancel = MakeOkCancelButtons(this);
  btnOK = ok_cancel.ok;
  btnCancel = ok_cancel.cancel;
  // OK starts disabled; the textChanged connection below keeps it in step with the text from then
  // on.
  btnOK->setEnabled(false);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(edtName, &QLineEdit::textChanged, this, &TfrmGenericPromptDialog::edtNameChange);

  auto* head = new QGridLayout;
  head->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
  head->addWidget(lblTitle, 0, 1);
  head->addWidget(lblDescription, 1, 1);
  head->setColumnStretch(1, 1);
  QHBoxLayout* buttons = OkCancelRow(ok_cancel);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->addLayout(head);
  root->addWidget(edtName);
  root->addLayout(buttons);
  FitDialogToTexts(this);
}

void TfrmGenericPromptDialog::edtNameChange() { btnOK->setEnabled(!edtName->text().trimmed().isEmpty()); }

std::pair<bool, std::string> RunPrompt(TfrmGenericPromptDialog& dialog, const std::string& preset) {
  dialog.edtName->setText(Q(preset));
  // setText emits textChanged only when the text actually changes, so an empty preset on a fresh
  // dialog would trigger nothing; this direct call makes OK match the preset in every case.
  dialog.edtNameChange();
  bool ok = dialog.exec() == QDialog::Accepted;
  // The text is returned untrimmed and also after Cancel, so "  name " comes back with its spaces;
  // only OK's enabling looks at the trimmed text.
  return {ok, S(dialog.edtName->text())};
}

}  // namespace qm
