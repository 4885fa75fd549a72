#pragma once
// The fixed, centred dialog frame most small windows share.
#include <QDialog>
#include <QLayout>
#include <QString>
#include <algorithm>

namespace qm {

// Caption, a fixed single border with only the system menu, and a fixed client size.
inline void SetFixedDialogFrame(QDialog* dialog, const QString& caption, int width, int height) {
  dialog->setWindowTitle(caption);
  dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
  dialog->setFixedSize(width, height);
}

// Call once the layout is built. The designed size grows where the texts
// need more (a larger font or a 2x scale): to the layout's least width, then
// to the height its wrapped texts take at that width. A fixed frame stays
// fixed at the new size; a sizeable one gets it as its least size too.
inline void FitDialogToTexts(QDialog* dialog) {
  QLayout* layout = dialog->layout();
  if (!layout) return;
  layout->activate();
  const bool fixed = dialog->minimumSize() == dialog->maximumSize();
  const QSize least = layout->totalMinimumSize();
  QSize size = dialog->size().expandedTo(least);
  const int tall = layout->hasHeightForWidth() ? layout->totalHeightForWidth(size.width()) : least.height();
  size.setHeight(std::max(size.height(), tall));
  if (fixed) {
    dialog->setFixedSize(size);
  } else {
    dialog->setMinimumSize(dialog->minimumSize().expandedTo(least));
    dialog->resize(size);
  }
}

}  // namespace qm
