/*
 * Lets the user pick the mailbox that messages are moved or copied to. A copy of the folder tree
 * is turned by CopyNode into tree items that each carry the node's path and kind in custom data
 * roles. lstFoldersChange enables OK only for a mailbox node whose path differs from the source,
 * and runs on each change of the current item and once at the end of the constructor. SelectedPath
 * and SelectPath read and search the path role, and BrowseForMailbox wraps the modal run.
 */
#include "ui/prompts/browse_folders_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "store/folder_tree.h"
#include "store/tree_operations.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/main_icons.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"

namespace qm {

namespace {

// Roles above Qt::UserRole keep this data apart from the text and icon roles; SelectedPath,
// SelectPath and lstFoldersChange all read it back from column 0.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;

// Each child item is created with item as its parent, so the whole subtree is owned by the root
// item; recursion depth equals the tree depth.
void CopyNode(const cTreeCopy& node, QTreeWidgetItem* item) {
  item->setText(0, Q(node.caption));
  item->setIcon(0, TreeNodePicture(node.icon));
  item->setData(0, kPathRole, Q(node.path));
  item->setData(0, kKindRole, int(node.kind));
  for (const cTreeCopy& child : node.children) CopyNode(child, new QTreeWidgetItem(item));
}

}  // namespace

TfrmBrowseFolders::TfrmBrowseFolders(const std::string& source_path, QWidget* parent)
    : QDialog(parent), source_path_(source_path) {
  setObjectName("frmBrowseFolders");
  setWindowTitle("Browse for folder");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  auto* text = new QLabel("Please select the destination folder:", this);
  lstFolders = new QTreeWidget(this);
  lstFolders->setObjectName("lstFolders");
  lstFolders->setHeaderHidden(true);
  lstFolders->setColumnCount(1);
  lstFolders->setRootIsDecorated(true);
  const OkCancelButtons ok_cancel = MakeOkCancelButtons(this);
  btnOK = ok_cancel.ok;
  btnCancel = ok_cancel.cancel;
  btnOK->setEnabled(false);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(lstFolders, &QTreeWidget::currentItemChanged, this, [this] { lstFoldersChange(); });
  // Double-click only accepts when OK is enabled, so it cannot bypass the mailbox and source
  // rules.
  connect(lstFolders, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (btnOK->isEnabled()) accept();
  });

  // If CopyFolderTree fails, no item is added: the tree stays empty, OK stays disabled and
  // SelectedPath returns an empty string.
  if (cTreeCopy root; CopyFolderTree(root)) CopyNode(root, new QTreeWidgetItem(lstFolders));
  // Sorting by caption applies at every level, so children appear in descending order too.
  lstFolders->sortItems(0, Qt::DescendingOrder);
  if (QTreeWidgetItem* root = lstFolders->topLevelItem(0)) {
    root->setExpanded(true);
    lstFolders->setCurrentItem(root);
  }

  QHBoxLayout* buttons = OkCancelRow(ok_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(lstFolders, 1);
  layout->addLayout(buttons);
  setFixedSize(300, 360);
  FitDialogToTexts(this);
  // Applies the OK rule once more for the initial state, including an empty tree where no change
  // signal fired.
  lstFoldersChange();
}

std::string TfrmBrowseFolders::SelectedPath() const {
  QTreeWidgetItem* item = lstFolders->currentItem();
  return item ? S(item->data(0, kPathRole).toString()) : std::string();
}

// Depth-first, parent before children, so the first match in tree order wins; std::function is
// needed because the lambda calls itself.
bool TfrmBrowseFolders::SelectPath(const std::string& path) {
  std::function<QTreeWidgetItem*(QTreeWidgetItem*)> find = [&](QTreeWidgetItem* item) -> QTreeWidgetItem* {
    if (S(item->data(0, kPathRole).toString()) == path) return item;
    for (int i = 0; i < item->childCount(); ++i)
      if (QTreeWidgetItem* hit = find(item->child(i))) return hit;
    return nullptr;
  };
  for (int i = 0; i < lstFolders->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* hit = find(lstFolders->topLevelItem(i))) {
      lstFolders->setCurrentItem(hit);
      return true;
    }
  return false;
}

void TfrmBrowseFolders::lstFoldersChange() {
  QTreeWidgetItem* item = lstFolders->currentItem();
  // For example, with source_path_ "Inbox", selecting the mailbox "Inbox" leaves OK disabled,
  // while a non-mailbox node disables it whatever its path.
  btnOK->setEnabled(item && item->data(0, kKindRole).toInt() == fnkMailbox &&
                    S(item->data(0, kPathRole).toString()) != source_path_);
}

// chosen is only written after acceptance, and an accepted empty path still yields false.
bool BrowseForMailbox(const std::string& start_path, std::string& chosen, QWidget* parent) {
  TfrmBrowseFolders dialog(start_path, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  chosen = dialog.SelectedPath();
  return !chosen.empty();
}

}  // namespace qm
