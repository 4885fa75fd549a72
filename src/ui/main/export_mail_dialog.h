#pragma once
// "Export..." of the folder tree's pop-up menus: a mailbox, a folder or an
// account taken out as mboxrd, maildir or .eml files by the export task.
#include <QDialog>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

class TfrmExportMail : public QDialog {
  Q_OBJECT
 public:
  // `source`: the mailbox file or the directory (ending in "/") to export;
  // `caption`: its name in the tree.
  TfrmExportMail(const std::string& source, const std::string& caption, QWidget* parent = nullptr);

  QLabel* lblWhat;
  QComboBox* cboFormat;
  QLineEdit* edtDest;
  QPushButton* btnBrowse;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // Queues the export task and closes.
  void btnOKClick();

 private:
  std::string source_;
};

void ShowExportMailDialog(const std::string& source, const std::string& caption, QWidget* parent = nullptr);

}  // namespace qm
