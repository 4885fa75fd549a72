/*
 * Extends the redirect prompt into a three-way choice and uses it to redirect a stored message.
 * The constructor rewires OK so it finishes with SendNow, adds a "Put in unsent" button that
 * finishes with PutInUnsent, and reworks the inherited layout so a contacts browse button sits
 * beside the edit line. RedirectDialog runs the prompt, resolves the message reference to a
 * database and a key, and loads the message. It then passes the message to RedirectMessage with
 * the trimmed recipient and whether to send it at once.
 */
#include "ui/prompts/redirect_dialog.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "store/message_ref.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

TfrmRedirectPrompt::TfrmRedirectPrompt(QWidget* parent) : TfrmRedirectEmail(parent) {
  setObjectName("frmRedirectEmail");
  setFixedSize(330, 130);
  btnOK->setText("&Send now");
  btnPutInUnsent = new QPushButton("&Put in unsent", this);
  btnPutInUnsent->setObjectName("btnPutInUnsent");
  btnPutInUnsent->setEnabled(false);
  btnBrowse = new QPushButton("...", this);
  btnBrowse->setObjectName("btnBrowse");
  btnBrowse->setFixedWidth(28);
  // The base connected OK to accept, which finishes with 1, the same value as PutInUnsent. Every
  // connection from OK to this dialog is dropped so OK can finish with SendNow instead.
  disconnect(btnOK, nullptr, this, nullptr);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(SendNow); });
  connect(btnPutInUnsent, &QPushButton::clicked, this, [this] { done(PutInUnsent); });
  // Cancelled is 0, the same value reject gives, so Escape and the window's close button are also
  // read as Cancelled.
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(Cancelled); });
  // Slots run in connection order, and this one was connected after the base's edtNameChange, so
  // OK's enabled state is already updated when it is copied.
  connect(edtName, &QLineEdit::textChanged, this, [this] { btnPutInUnsent->setEnabled(btnOK->isEnabled()); });
  connect(btnBrowse, &QPushButton::clicked, this, [this] {
    std::string address = S(edtName->text());
    if (BrowseContactsDialog(address)) edtName->setText(Q(address));
  });
  // The edit line gets the browse button beside it; the buttons row gets
  // "&Put in unsent" before "&Cancel".
  auto* root = qobject_cast<QVBoxLayout*>(layout());
  int edit_at = root->indexOf(edtName);
  root->removeWidget(edtName);
  auto* edit_row = new QHBoxLayout;
  edit_row->addWidget(edtName, 1);
  edit_row->addWidget(btnBrowse);
  root->insertLayout(edit_at, edit_row);
  if (auto* buttons = qobject_cast<QHBoxLayout*>(root->itemAt(root->count() - 1)->layout()))
    buttons->insertWidget(buttons->indexOf(btnCancel), btnPutInUnsent);
}

bool RedirectDialog(const std::string& message_ref, const std::string& account, QWidget* parent) {
  TfrmRedirectPrompt dialog(parent);
  dialog.edtName->clear();
  dialog.edtNameChange();
  int answer = dialog.exec();
  // A cancelled prompt touches nothing. From here on the result is true whatever happens next,
  // since it reports only that the prompt was not cancelled.
  if (answer == TfrmRedirectPrompt::Cancelled) return false;
  const std::string recipient = S(dialog.edtName->text().trimmed());
  std::string path, key;
  if (!ParseMessageRef(message_ref, path, key)) return true;
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return true;
  cMailMessage msg;
  InitMessage(msg);
  if (GetMessage(*db, msg, true, key)) RedirectMessage(msg, account, recipient, answer == TfrmRedirectPrompt::SendNow);
  // The message is freed and the database released whether or not GetMessage found the key.
  FreeMessage(msg);
  ReleaseQDB(db);
  return true;
}

}  // namespace qm
