/*
 * Builds the OK and Cancel buttons of a dialog and places them in a right-aligned row under a
 * column of the caller's controls. SetUpOkCancelDialog does both steps in one call and leaves
 * connecting OK to the caller.
 */
#include "ui/widgets/ok_cancel_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

OkCancelButtons MakeOkCancelButtons(QDialog* dialog) {
  OkCancelButtons b;
  b.ok = new QPushButton("&OK", dialog);
  b.ok->setObjectName("btnOK");
  b.ok->setDefault(true);
  b.cancel = new QPushButton("&Cancel", dialog);
  b.cancel->setObjectName("btnCancel");
  // Only Cancel is wired here; OK does nothing until the caller connects it.
  QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return b;
}

QHBoxLayout* OkCancelRow(const OkCancelButtons& buttons) {
  auto* row = new QHBoxLayout;
  // The stretch comes first and takes the spare width, pushing both buttons to the right.
  row->addStretch();
  row->addWidget(buttons.ok);
  row->addWidget(buttons.cancel);
  return row;
}

OkCancelButtons SetUpOkCancelDialog(QDialog* dialog, const char* object_name, const QString& caption,
                                    std::initializer_list<DialogPart> body) {
  dialog->setObjectName(object_name);
  dialog->setWindowTitle(caption);
  dialog->setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  const OkCancelButtons b = MakeOkCancelButtons(dialog);
  auto* root = new QVBoxLayout(dialog);
  for (const DialogPart& part : body) {
    // A part holds either a widget or a layout; the widget is checked first.
    if (part.widget)
      root->addWidget(part.widget, part.stretch);
    else if (part.layout)
      root->addLayout(part.layout, part.stretch);
  }
  root->addLayout(OkCancelRow(b));
  return b;
}

}  // namespace qm
