/*
 * Shows a message's attachment files as a wrapping row of icon-and-caption items, and acts on the
 * selected one. Fill stores the paths and tags each item with its index into them, so SelectedFile
 * can map the current item back to a full path. The context menu, double-click and the three
 * actions all start from SelectedFile and do nothing when it is empty. Opening asks first when
 * ClassifyRunnableFile marks the file runnable, and saving copies the file through CopyAttachment.
 */
#include "ui/viewer/attachment_pane.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>

#include "message/runnable_file.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "ui/widgets/open_link.h"
#include "ui/widgets/qt_text.h"

namespace qm {

std::string AttachmentCaption(const std::string& path) {
  int64_t size = FileSizeOf(path);
  // A negative size is shown as 0 bytes rather than as a negative count.
  if (size < 0) size = 0;
  return ExtractFileName(path) + " (" + FormatSizeText(size) + ")";
}

TAttachmentPane::TAttachmentPane(QWidget* parent) : QWidget(parent) {
  setObjectName("pnlAttachments");
  setMinimumHeight(46);
  lstAttachments = new QListWidget(this);
  lstAttachments->setObjectName("lstAttachments");
  // List mode flowing left to right with wrapping lays the items out as lines of small icons, each
  // on the next line when the row is full.
  lstAttachments->setViewMode(QListView::ListMode);
  lstAttachments->setFlow(QListView::LeftToRight);
  lstAttachments->setWrapping(true);
  lstAttachments->setResizeMode(QListView::Adjust);
  lstAttachments->setIconSize(QSize(16, 16));
  lstAttachments->setSpacing(2);
  lstAttachments->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The menu is shown from the lambda below, so a right-click can first select the item under it.
  lstAttachments->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(lstAttachments);

  popAttachments = new QMenu(this);
  popAttachments->setObjectName("popAttachments");
  popOpen = popAttachments->addAction("&Open", this, &TAttachmentPane::popOpenClick);
  popOpen->setObjectName("popOpen");
  popAttachments->setDefaultAction(popOpen);
  popSaveAs = popAttachments->addAction("&Save as...", this, &TAttachmentPane::popSaveAsClick);
  popSaveAs->setObjectName("popSaveAs");
  popOpenFolder = popAttachments->addAction("Open &attachments folder", this, &TAttachmentPane::popOpenFolderClick);
  popOpenFolder->setObjectName("popOpenFolder");

  connect(lstAttachments, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QListWidgetItem* item = lstAttachments->itemAt(pos);
    if (item) lstAttachments->setCurrentItem(item);
    // Clicking empty space keeps any earlier selection; with nothing selected no menu appears at
    // all.
    if (!SelectedFile().empty()) popAttachments->popup(lstAttachments->viewport()->mapToGlobal(pos));
  });
  connect(lstAttachments, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { popOpenClick(); });
}

void TAttachmentPane::Fill(const StringList& files) {
  files_ = files;
  lstAttachments->clear();
  QFileIconProvider icons;
  for (size_t i = 0; i < files.size(); ++i) {
    auto* item = new QListWidgetItem(icons.icon(QFileInfo(Q(files[i]))), Q(AttachmentCaption(files[i])));
    // The item keeps its index into files_, because the caption is only the name and size and
    // cannot give back the full path.
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setToolTip(Q(files[i]));
    lstAttachments->addItem(item);
  }
}

void TAttachmentPane::Clear() {
  files_.clear();
  lstAttachments->clear();
}

std::string TAttachmentPane::SelectedFile() const {
  QListWidgetItem* item = lstAttachments->currentItem();
  // A current item can remain after the user deselects it, so selection is checked too.
  if (!item || !item->isSelected()) return "";
  int index = item->data(Qt::UserRole).toInt();
  // Guards against an index from an older fill that no longer fits files_.
  if (index < 0 || index >= static_cast<int>(files_.size())) return "";
  return files_[static_cast<size_t>(index)];
}

void TAttachmentPane::popOpenClick() {
  std::string file = SelectedFile();
  if (file.empty()) return;
  // A missing file is left to the desktop, which says so.
  if (ConfirmOpenRunnable(file)) OpenWithShell(file);
}

bool TAttachmentPane::ConfirmOpenRunnable(const std::string& file) {
  // Files that cannot run anything open without a question.
  RunnableFile runnable = ClassifyRunnableFile(file);
  if (!runnable.runnable) return true;
  QMessageBox ask(QMessageBox::Warning, "Open attachment",
                  QString("This attachment is a %1 (%2):\n\n%3\n\nOpening it can run a program on this computer. "
                          "Open it anyway?")
                      .arg(Q(runnable.kind), Q(runnable.mime_type), Q(VisibleFileName(ExtractFileName(file)))),
                  QMessageBox::Yes | QMessageBox::No, this);
  ask.setObjectName("dlgAskOpenAttachment");
  // No is the default, so pressing Enter does not open a runnable file.
  ask.setDefaultButton(QMessageBox::No);
  return ask.exec() == QMessageBox::Yes;
}

bool TAttachmentPane::CopyAttachment(const std::string& from, const std::string& target) {
  // Saving a file onto itself writes nothing; it succeeds only if the file is there.
  if (from == target) return FileExists(from);
  // The whole file is read into memory before anything is written.
  auto data = TryReadFileBytes(from);
  if (!data) return false;
  try {
    WriteFileAtomically(target, *data);
  } catch (...) {
    return false;
  }
  return true;
}

void TAttachmentPane::popSaveAsClick() {
  std::string file = SelectedFile();
  if (file.empty()) return;
  // The dialog starts on the attachment's own path, so by default it offers its name in the
  // attachments folder.
  QFileDialog dialog(this, "Save as", Q(file), "All files (*.*)");
  dialog.setObjectName("dlgSaveAttachment");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Overwriting is what the user asked for by picking the file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.selectFile(Q(file));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The chosen path may be the file itself; CopyAttachment then leaves it as it is.
  CopyAttachment(file, S(dialog.selectedFiles().first()));
}

void TAttachmentPane::popOpenFolderClick() { OpenWithShell(AttachmentsDir); }

}  // namespace qm
