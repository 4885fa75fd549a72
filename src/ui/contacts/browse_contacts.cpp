/*
 * A picker dialog for filling one address field from the contact books. The constructor builds a
 * book list, a contact list and a list of chosen entries, restores the saved sizes and loads the
 * first book; changing the book refills the contact list from that book's file. SetAddresses loads
 * the field's current text into the chosen list, the Add and Remove buttons move rows between the
 * two lists, and Addresses turns the chosen rows back into field text. BrowseContactsDialog ties
 * these together in that order, and done stores the window and pane sizes whenever the dialog
 * closes.
 */
#include "ui/contacts/browse_contacts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "contacts/contact_store.h"
#include "message/address_list.h"
#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "shell/text_utils.h"
#include "ui/widgets/main_icons.h"
#include "ui/widgets/ok_cancel_dialog.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"
#include "ui/widgets/window_entry_points_trace.h"

namespace qm {

namespace {

// Default sizes, used when OptionsIni is missing or holds no value for a key, and as fallbacks
// when the splitters report no sizes at close.
constexpr int kDesignWidth = 560;
constexpr int kDesignHeight = 420;
constexpr int kDesignLeftPaneWidth = 150;
constexpr int kDesignTopPaneHeight = 220;

// Column 0 holds the name and column 1 the address; the rest of the file reads rows through
// text(0) and text(1).
QTreeWidget* NameEmailList(QWidget* parent, const char* name) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setColumnCount(2);
  list->setHeaderLabels({" Name", " Email"});
  list->header()->resizeSection(0, 160);
  return list;
}

}  // namespace

TfrmBrowseContacts::TfrmBrowseContacts(QWidget* parent) : QDialog(parent) {
  splLeft = new QSplitter(Qt::Horizontal, this);
  splLeft->setObjectName("splLeft");
  splLeft->setChildrenCollapsible(false);
  lstGroups = new QListWidget(splLeft);
  lstGroups->setObjectName("lstGroups");
  splTop = new QSplitter(Qt::Vertical, splLeft);
  splTop->setObjectName("splTop");
  splTop->setChildrenCollapsible(false);

  auto* top = new QWidget(splTop);
  auto* top_layout = new QVBoxLayout(top);
  top_layout->setContentsMargins(0, 0, 0, 0);
  lstContacts = NameEmailList(top, "lstContacts");
  lstContacts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  btnAdd = new QPushButton("&Add", top);
  btnAdd->setObjectName("btnAdd");
  btnAddAll = new QPushButton("&Add all", top);
  btnAddAll->setObjectName("btnAddAll");
  auto* add_row = new QHBoxLayout;
  add_row->addStretch();
  add_row->addWidget(btnAdd);
  add_row->addWidget(btnAddAll);
  top_layout->addWidget(lstContacts, 1);
  top_layout->addLayout(add_row);

  auto* bottom = new QWidget(splTop);
  auto* bottom_layout = new QVBoxLayout(bottom);
  bottom_layout->setContentsMargins(0, 0, 0, 0);
  lstSelected = NameEmailList(bottom, "lstSelected");
  btnRemove = new QPushButton("&Remove", bottom);
  btnRemove->setObjectName("btnRemove");
  btnRemoveAll = new QPushButton("Remove all", bottom);
  btnRemoveAll->setObjectName("btnRemoveAll");
  auto* remove_row = new QHBoxLayout;
  remove_row->addStretch();
  remove_row->addWidget(btnRemove);
  remove_row->addWidget(btnRemoveAll);
  bottom_layout->addWidget(lstSelected, 1);
  bottom_layout->addLayout(remove_row);

  OkCancelButtons b = SetUpOkCancelDialog(this, "frmBrowseContacts", "Browse contacts", {{splLeft, 1}});
  btnOK = b.ok;
  btnCancel = b.cancel;

  // Stored values are clamped before use, so a bad entry cannot shrink the dialog below 300 by
  // 200. With the defaults the book list gets 150 and the right side 560 - 150 = 410.
  int width = kDesignWidth, height = kDesignHeight, left = kDesignLeftPaneWidth, top_height = kDesignTopPaneHeight;
  if (OptionsIni) {
    width = OptionsIni->ReadInteger("BrowseContacts", "Width", width);
    height = OptionsIni->ReadInteger("BrowseContacts", "Height", height);
    left = OptionsIni->ReadInteger("BrowseContacts", "LeftPaneWidth", left);
    top_height = OptionsIni->ReadInteger("BrowseContacts", "TopPaneHeight", top_height);
  }
  resize(std::max(width, 300), std::max(height, 200));
  splLeft->setSizes({std::max(left, 40), std::max(width - left, 100)});
  splTop->setSizes({std::max(top_height, 40), std::max(height - top_height, 60)});

  const StringList books = GetBookList();
  // Row 0 is always the main contacts book: lstGroupsChange reads ContactsFile() for it and a
  // group file by name for every other row.
  for (size_t i = 0; i < books.size(); ++i) new QListWidgetItem(ContactGroupPicture(i == 0), Q(books[i]), lstGroups);

  // The connections come before setCurrentRow(0) so that selecting the first row triggers
  // lstGroupsChange and fills the contact list; with no books the row stays -1 and the lists stay
  // empty.
  connect(lstGroups, &QListWidget::currentRowChanged, this, [this] { lstGroupsChange(); });
  connect(lstContacts, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  connect(lstContacts, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(lstSelected, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  connect(lstContacts, &QTreeWidget::itemDoubleClicked, this, [this] { btnAddClick(); });
  connect(lstSelected, &QTreeWidget::itemDoubleClicked, this, [this] { btnRemoveClick(); });
  connect(btnAdd, &QPushButton::clicked, this, &TfrmBrowseContacts::btnAddClick);
  connect(btnAddAll, &QPushButton::clicked, this, &TfrmBrowseContacts::btnAddAllClick);
  connect(btnRemove, &QPushButton::clicked, this, &TfrmBrowseContacts::btnRemoveClick);
  connect(btnRemoveAll, &QPushButton::clicked, this, &TfrmBrowseContacts::btnRemoveAllClick);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  lstGroups->setCurrentRow(0);
  UpdateButtons();
}

// Clearing first means an invalid row (-1) leaves an empty contact list. Making the first contact
// current lets Add and Add all become enabled right away.
void TfrmBrowseContacts::lstGroupsChange() {
  lstContacts->clear();
  const int row = lstGroups->currentRow();
  if (row < 0) return;
  const std::string file = row == 0 ? ContactsFile() : GetGroupFile(S(lstGroups->item(row)->text()));
  for (const cContact& c : ReadContactsQuickByName(file)) {
    auto* item = new QTreeWidgetItem(lstContacts, {Q(c.Name), Q(c.Email)});
    item->setIcon(0, ContactPicture());
  }
  if (lstContacts->topLevelItemCount() > 0) lstContacts->setCurrentItem(lstContacts->topLevelItem(0));
  UpdateButtons();
}

void TfrmBrowseContacts::AddChosen(const QString& name, const QString& address) {
  new QTreeWidgetItem(lstSelected, {name, address});
}

void TfrmBrowseContacts::SetAddresses(const std::string& text) {
  lstSelected->clear();
  // A bare address shows itself as its name.
  for (const MailAddress& a : ParseAddressList(text)) AddChosen(Q(a.name.empty() ? a.address : a.name), Q(a.address));
  if (lstSelected->topLevelItemCount() > 0) lstSelected->setCurrentItem(lstSelected->topLevelItem(0));
  UpdateButtons();
}

// Inverse of SetAddresses: a row whose name equals its address gets an empty name, so "bob@host"
// shown as name and address comes back as the bare "bob@host".
std::string TfrmBrowseContacts::Addresses() const {
  QStringList entries;
  for (int r = 0; r < lstSelected->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = lstSelected->topLevelItem(r);
    const QString name = item->text(0), address = item->text(1);
    entries << Q(FormatAddress({name == address ? std::string() : S(name), S(address)}));
  }
  return S(entries.join(", "));
}

// Rows are removed while iterating, so r only advances when the row stays: taking row 0 shifts row
// 1 into row 0, which is then checked next. Rows without an address are left in the contact list.
void TfrmBrowseContacts::MoveContacts(bool all) {
  for (int r = 0; r < lstContacts->topLevelItemCount();) {
    QTreeWidgetItem* item = lstContacts->topLevelItem(r);
    // A contact without an address would become the empty recipient "Name <>".
    if ((all || item->isSelected()) && !item->text(1).trimmed().isEmpty()) {
      AddChosen(item->text(0), item->text(1).trimmed());
      delete lstContacts->takeTopLevelItem(r);
    } else {
      ++r;
    }
  }
  // The first chosen entry becomes current only when none was, so Remove is ready without moving
  // an existing current entry.
  if (lstSelected->currentItem() == nullptr && lstSelected->topLevelItemCount() > 0)
    lstSelected->setCurrentItem(lstSelected->topLevelItem(0));
  UpdateButtons();
}

// Also reached by a double click on a contact.
void TfrmBrowseContacts::btnAddClick() {
  if (QTreeWidgetItem* item = lstContacts->currentItem()) {
    // A double click on an unselected row adds that row.
    if (lstContacts->selectedItems().isEmpty()) item->setSelected(true);
  }
  MoveContacts(false);
}

void TfrmBrowseContacts::btnAddAllClick() { MoveContacts(true); }

// After removing, the entry now at the same row becomes current, or the last one: removing row 2
// of three leaves two rows and selects row min(2, 1) = 1.
void TfrmBrowseContacts::btnRemoveClick() {
  QTreeWidgetItem* item = lstSelected->currentItem();
  if (!item) return;
  const int row = lstSelected->indexOfTopLevelItem(item);
  delete lstSelected->takeTopLevelItem(row);
  const int count = lstSelected->topLevelItemCount();
  if (count > 0) lstSelected->setCurrentItem(lstSelected->topLevelItem(std::min(row, count - 1)));
  UpdateButtons();
}

void TfrmBrowseContacts::btnRemoveAllClick() {
  lstSelected->clear();
  UpdateButtons();
}

// OK needs at least one chosen entry.
void TfrmBrowseContacts::UpdateButtons() {
  const bool contact = lstContacts->currentItem() != nullptr;
  btnAdd->setEnabled(contact);
  btnAddAll->setEnabled(contact);
  btnRemove->setEnabled(lstSelected->currentItem() != nullptr);
  btnRemoveAll->setEnabled(lstSelected->topLevelItemCount() > 0);
  btnOK->setEnabled(lstSelected->topLevelItemCount() > 0);
}

// Runs for both OK and Cancel, so pane sizes are kept either way; value(0, ...) falls back to the
// design size when a splitter reports no panes.
void TfrmBrowseContacts::done(int result) {
  if (OptionsIni) {
    OptionsIni->WriteInteger("BrowseContacts", "Width", width());
    OptionsIni->WriteInteger("BrowseContacts", "Height", height());
    OptionsIni->WriteInteger("BrowseContacts", "LeftPaneWidth", splLeft->sizes().value(0, kDesignLeftPaneWidth));
    OptionsIni->WriteInteger("BrowseContacts", "TopPaneHeight", splTop->sizes().value(0, kDesignTopPaneHeight));
  }
  QDialog::done(result);
}

// The field text is changed only on OK. When TraceWindowEntryPoint returns true the dialog is not
// shown and false is returned.
bool BrowseContactsDialog(std::string& address) {
  if (TraceWindowEntryPoint("BrowseContactsDialog")) return false;
  TfrmBrowseContacts dialog(QApplication::activeWindow());
  dialog.SetAddresses(address);
  if (dialog.exec() != QDialog::Accepted) return false;
  address = dialog.Addresses();
  return true;
}

}  // namespace qm
