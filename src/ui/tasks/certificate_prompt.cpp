/*
 * Builds the question whether to trust a server certificate. It shows the reason, the server with
 * its account, and the subject, issuer, validity and fingerprint in read-only fields.
 * AskTrustCertificatePrompt parents it to the current tasks progress window, if there is one,
 * after switching that window to its Errors page. The answer comes from Trusted(), not from the
 * exec result.
 */
#include "ui/tasks/certificate_prompt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/read_only_field.h"
#include "ui/tasks/tasks_progress.h"

namespace qm {

TfrmCertificatePrompt::TfrmCertificatePrompt(const cCertificateInfo& info, QWidget* parent) : QDialog(parent) {
  setObjectName("TfrmCertificatePrompt");
  setWindowTitle("Server certificate");
  resize(660, 330);

  lblReason = new QLabel(Q(info.Reason), this);
  lblReason->setObjectName("lblReason");
  // Plain text format keeps characters in the reason that look like markup from being rendered as
  // rich text.
  lblReason->setTextFormat(Qt::PlainText);
  lblReason->setWordWrap(true);
  QFont bold = lblReason->font();
  bold.setBold(true);
  lblReason->setFont(bold);

  // With Host "h", Section "Incoming" and Account "A", the field reads "h (Incoming server of A)".
  edtServer = ReadOnlyField(this, "edtServer", info.Host + " (" + info.Section + " server of " + info.Account + ")");
  edtSubject = ReadOnlyField(this, "edtSubject", info.Details.Subject);
  edtIssuer = ReadOnlyField(this, "edtIssuer", info.Details.Issuer);
  edtValidFrom = ReadOnlyField(this, "edtValidFrom", info.Details.NotBefore);
  edtValidUntil = ReadOnlyField(this, "edtValidUntil", info.Details.NotAfter);
  edtFingerprint = ReadOnlyField(this, "edtFingerprint", info.Details.Fingerprint);
  auto* form = new QFormLayout;
  form->addRow("Server:", edtServer);
  form->addRow("Subject:", edtSubject);
  form->addRow("Issuer:", edtIssuer);
  form->addRow("Valid from:", edtValidFrom);
  form->addRow("Valid until:", edtValidUntil);
  form->addRow("SHA-256 fingerprint:", edtFingerprint);

  auto* note = new QLabel(
      "Nothing was sent to the server. Trust this certificate only if you know it is the server's own "
      "(compare the fingerprint with the one your provider gives). A trusted certificate is accepted for this "
      "account from the next connection on, whatever the checks say; run the task again then.",
      this);
  note->setObjectName("lblNote");
  note->setWordWrap(true);

  btnTrust = new QPushButton("&Trust this certificate", this);
  btnTrust->setObjectName("btnTrust");
  // Trust is kept from becoming the default button when it gets focus, so Enter cannot trigger it.
  btnTrust->setAutoDefault(false);
  // Refusing is what Enter and Escape do: trusting must be a deliberate click.
  btnDoNotTrust = new QPushButton("&Do not trust", this);
  btnDoNotTrust->setObjectName("btnDoNotTrust");
  btnDoNotTrust->setDefault(true);
  // The flag is set before accept, so Trusted() is read after exec returns. Every other way out
  // rejects without touching the flag.
  connect(btnTrust, &QPushButton::clicked, this, [this] {
    trusted_ = true;
    accept();
  });
  connect(btnDoNotTrust, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnTrust);
  buttons->addWidget(btnDoNotTrust);

  auto* root = new QVBoxLayout(this);
  root->addWidget(lblReason);
  root->addLayout(form);
  root->addWidget(note);
  root->addStretch();
  root->addLayout(buttons);
  FitDialogToTexts(this);
  // Focus starts on Do not trust, so a key pressed right after the window opens cannot trust.
  btnDoNotTrust->setFocus();
}

bool AskTrustCertificatePrompt(const cCertificateInfo& info) {
  TfrmTasksProgress* window = CurrentTasksProgressWindow();
  // The failure is on the Errors page behind the question.
  if (window) window->ShowErrorsPage();
  // The window may be null, in which case the prompt opens as a top-level window.
  TfrmCertificatePrompt prompt(info, window);
  prompt.exec();
  return prompt.Trusted();
}

}  // namespace qm
