/*
 * Builds the fixed-size confirmation window shown before the Trash is emptied and runs it modally
 * through AskEmptyTrash. The constructor puts an icon beside a bold title and the question, with
 * the check box and the Yes and No buttons on one row below. Yes accepts and No rejects; closing
 * the window also rejects. AskEmptyTrash reads the check box after exec returns, whichever way the
 * window closed, so the caller gets the "do not ask" choice even with a No answer.
 */
#include "ui/prompts/empty_trash_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/widgets/main_icons.h"

namespace qm {

TfrmEmptyTrash::TfrmEmptyTrash(QWidget* parent) : QDialog(parent) {
  setObjectName("frmEmptyTrash");
  setWindowTitle("Empty trash");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  auto* picture = new QLabel(this);
  picture->setPixmap(NodePicture(NodeIcon::Trash).pixmap(32, 32));
  auto* title = new QLabel("Empty Trash", this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* text = new QLabel("Are you certain you wish to permenantly empty the trash folder?", this);
  text->setWordWrap(true);
  btnYes = new QPushButton("&Yes", this);
  btnYes->setObjectName("btnYes");
  // Yes is the default button, so pressing Enter confirms emptying the trash.
  btnYes->setDefault(true);
  btnNo = new QPushButton("&No", this);
  btnNo->setObjectName("btnNo");
  chkDontAskAgain = new QCheckBox("&Do not ask me again", this);
  chkDontAskAgain->setObjectName("chkDontAskAgain");
  connect(btnYes, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);

  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(text);
  auto* head = new QHBoxLayout;
  head->addWidget(picture, 0, Qt::AlignTop);
  head->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(chkDontAskAgain);
  buttons->addStretch();
  buttons->addWidget(btnYes);
  buttons->addWidget(btnNo);
  auto* root = new QVBoxLayout(this);
  root->addLayout(head);
  root->addLayout(buttons);
  // The window is fixed at its layout's preferred size, but never smaller than 330 by 110.
  setFixedSize(sizeHint().expandedTo(QSize(330, 110)));
}

bool AskEmptyTrash(bool& dont_ask_again, QWidget* parent) {
  TfrmEmptyTrash dialog(parent);
  bool yes = dialog.exec() == QDialog::Accepted;
  dont_ask_again = dialog.chkDontAskAgain->isChecked();
  return yes;
}

}  // namespace qm
