#pragma once
// File > Import...: picks another client's mail (an mbox file, a maildir,
// MH or .eml folders, a Thunderbird mail directory) and the place in the
// tree it goes to, then queues the import task, whose progress the task
// window shows.
#include <QDialog>
#include <QString>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

class TfrmImportMail : public QDialog {
  Q_OBJECT
 public:
  // `into_dir`: the directory of the tree preselected as the target.
  explicit TfrmImportMail(const std::string& into_dir, QWidget* parent = nullptr);

  QLineEdit* edtSource;
  QPushButton* btnBrowseFile;
  QPushButton* btnBrowseFolder;
  QLabel* lblFound;
  QComboBox* cboInto;
  QComboBox* cboMboxForm;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  // What the source holds, shown under it; OK only when it holds mail.
  void edtSourceChange();
  // Queues the import task and closes.
  void btnOKClick();
};

// A form label whose mnemonic moves the focus to `buddy`.
QLabel* BuddyLabel(const QString& text, QWidget* buddy);

void ShowImportMailDialog(const std::string& into_dir, QWidget* parent = nullptr);

}  // namespace qm
