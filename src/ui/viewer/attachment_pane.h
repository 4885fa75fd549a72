#pragma once
// The viewer's attachment pane: the message's attachment files with their
// system icons and sizes, and what can be done with them.
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/text_lines.h"
#include "ui/widgets/size_text.h"

class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;

namespace qm {

// "name (size)" for an attachment file; a missing file counts as 0 bytes.
std::string AttachmentCaption(const std::string& path);

class TAttachmentPane : public QWidget {
  Q_OBJECT
 public:
  explicit TAttachmentPane(QWidget* parent = nullptr);

  void Fill(const StringList& files);
  void Clear();
  // The full path of the selected attachment, "" when none is selected.
  std::string SelectedFile() const;

  QListWidget* lstAttachments;
  QMenu* popAttachments;
  QAction* popOpen;
  QAction* popSaveAs;
  QAction* popOpenFolder;

  void popOpenClick();
  // True unless the file can run something and the user, asked, says no.
  bool ConfirmOpenRunnable(const std::string& file);
  void popSaveAsClick();
  void popOpenFolderClick();
  // Copies the file over `target` (replacing it); false when it cannot.
  static bool CopyAttachment(const std::string& from, const std::string& target);

 private:
  StringList files_;
};

}  // namespace qm
