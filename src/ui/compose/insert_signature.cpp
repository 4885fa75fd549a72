/*
 * Shows a modal list of signature names with a read-only preview of the selected one, and returns
 * the chosen name. The text can also be loaded for the caller. The OK button, double-click and the
 * preview all use FocusedSignature. An empty name from it means nothing is chosen: OK is then
 * disabled, and both pickers return false. PickSignatureText builds on PickSignature and loads the
 * text only after a name is picked.
 */
#include "ui/compose/insert_signature.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "contacts/signatures.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points_trace.h"

namespace qm {

TfrmInsertSignature::TfrmInsertSignature(QWidget* parent) : QDialog(parent) {
  lstSignatures = new QListWidget(this);
  lstSignatures->setObjectName("lstSignatures");
  SignaturePreviewMemo = new QPlainTextEdit(this);
  SignaturePreviewMemo->setObjectName("SignaturePreviewMemo");
  SignaturePreviewMemo->setReadOnly(true);
  SignaturePreviewMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  OkCancelButtons b = SetUpOkCancelDialog(this, "frmInsertSignature", "Insert signature",
                                          {{lstSignatures, 1}, new QLabel("Preview:", this), {SignaturePreviewMemo, 1}});
  btnOK = b.ok;
  btnCancel = b.cancel;
  resize(360, 340);

  for (const std::string& name : ListSignatures()) lstSignatures->addItem(Q(name));
  connect(lstSignatures, &QListWidget::currentRowChanged, this, [this] { lstSignaturesChange(); });
  // A double-click on the list itself, with no current item, does not close the dialog as
  // accepted.
  connect(lstSignatures, &QListWidget::itemDoubleClicked, this, [this] {
    if (!FocusedSignature().empty()) accept();
  });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  if (lstSignatures->count() > 0) lstSignatures->setCurrentRow(0);
  // Called directly as well, because an empty list emits no row change; this leaves OK disabled
  // and the preview blank.
  lstSignaturesChange();
}

std::string TfrmInsertSignature::FocusedSignature() const {
  QListWidgetItem* item = lstSignatures->currentItem();
  // An empty name stands for "no selection" everywhere in this dialog.
  return item ? S(item->text()) : std::string();
}

void TfrmInsertSignature::lstSignaturesChange() {
  const std::string name = FocusedSignature();
  btnOK->setEnabled(!name.empty());
  QStringList text;
  // Each preview line becomes one line of the memo; no wrapping is applied, so long lines stay as
  // stored.
  if (!name.empty())
    for (const std::string& line : SignaturePreview(name)) text << Q(line);
  SignaturePreviewMemo->setPlainText(text.join("\n"));
}

bool PickSignature(std::string& name, QWidget* parent) {
  // When TraceWindowEntryPoint returns true, no dialog is shown and the result is false.
  if (TraceWindowEntryPoint("PickSignature")) return false;
  TfrmInsertSignature dialog(parent ? parent : QApplication::activeWindow());
  // Accepting with no current item still counts as no choice, so `name` is left untouched.
  if (dialog.exec() != QDialog::Accepted || dialog.FocusedSignature().empty()) return false;
  name = dialog.FocusedSignature();
  return true;
}

bool PickSignatureText(std::string& name, StringList& lines, QWidget* parent) {
  // Cleared first so a cancelled pick leaves no stale lines; the && means LoadSignature runs only
  // after a name is chosen.
  lines.clear();
  return PickSignature(name, parent) && LoadSignature(name, lines);
}

}  // namespace qm
