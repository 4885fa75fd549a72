// TfrmCompose: the attachment pane, its menu, and files added by dialog or drop.
#include "ui/compose/compose_attachments.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QListWidget>
#include <QSplitter>
#include <algorithm>

#include "platform/file_system.h"
#include "ui/compose/compose_window.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/size_text.h"

namespace qm {

std::string AttachmentSizeText(int64_t bytes) { return FormatSizeText(bytes); }

std::string AttachmentItemCaption(const std::string& path) {
  return ExtractFileName(path) + " (" + AttachmentSizeText(std::max<int64_t>(0, FileSizeOf(path))) + ")";
}

void TfrmCompose::AddAttachmentFile(const std::string& path) {
  // The attachment goes into msg_ first, so row i of the list matches entry i of msg_;
  // popRemoveAttachmentClick deletes by that shared index.
  AddAttachment(msg_, path);
  // One icon provider is made on first use and kept for every later call.
  static QFileIconProvider icons;
  auto* item = new QListWidgetItem(icons.icon(QFileInfo(Q(path))), Q(AttachmentItemCaption(path)));
  item->setToolTip(Q(path));
  // Not editable, so the caption cannot be renamed in place.
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  lstAttachments->addItem(item);
  // The pane shows with the first attachment; popRemoveAttachmentClick hides it again when the
  // list empties.
  if (!lstAttachments->isVisible()) lstAttachments->setVisible(true);
  SetModified();
}

void TfrmCompose::popRemoveAttachmentClick() {
  // From the last item to the first, so the indexes left stay right.
  for (int i = lstAttachments->count() - 1; i >= 0; --i) {
    if (!lstAttachments->item(i)->isSelected()) continue;
    DeleteAttachmentEntry(msg_, i);
    delete lstAttachments->takeItem(i);
    SetModified();
  }
  if (lstAttachments->count() == 0) lstAttachments->hide();
}

void TfrmCompose::mnuInsertAttachmentClick() {
  QStringList files = QFileDialog::getOpenFileNames(this, "Attach files", QString(), "All files (*.*)");
  // A cancelled dialog returns no files and adds nothing.
  for (const QString& f : files) AddAttachmentFile(S(f));
}

}  // namespace qm
