/*
 * The address book window. On the left is a list of books, where row 0 is the main book and later
 * rows are groups. On the right are a sortable contact tree and two read-only detail panes. One
 * window exists at a time; g_address_book is set and cleared by its lifetime, and the free entry
 * points at the end use it. Each command is a QAction kept in commands_ by name and runs under
 * Guarded. kOldNameRole keeps each item's stored name so edits can be compared and undone.
 * QSignalBlocker and filling_ keep rebuilds from re-entering the change handlers. Layout comes
 * from OptionsIni and a toolbar ini, and is saved on close.
 */
#include "ui/contacts/address_book.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "contacts/contact_actions.h"
#include "contacts/contact_groups.h"
#include "contacts/contact_store.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/column_settings.h"
#include "shell/ini_file.h"
#include "shell/report_error.h"
#include "shell/text_utils.h"
#include "ui/contacts/add_contact_group.h"
#include "ui/contacts/contacts_ui_qt.h"
#include "ui/widgets/main_icons.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"
#include "ui/widgets/window_entry_points_trace.h"

namespace qm {

namespace {

// The open window, or null. Set by the constructor and cleared by the destructor only while it
// still points at that window.
TfrmAddressBook* g_address_book = nullptr;

constexpr int kColumnCount = 3;
// These three arrays are indexed by logical column: ini key names, header captions and default
// widths.
const char* const kColumnNames[kColumnCount] = {"Name", "Email", "HomePage"};
const char* const kColumnCaptions[kColumnCount] = {" Name", " Email", " Home Page"};
const int kDesignColumnWidths[kColumnCount] = {160, 200, 180};
constexpr int kDesignWidth = 680;
constexpr int kDesignHeight = 460;
constexpr int kDesignLeftPanelWidth = 160;
const char kColumnsSection[] = "AddrBookColumns";
constexpr int kNameColumn = 0;
// Holds the name as last stored. Item text can differ from it during an in-place edit, so lookups
// and rename checks use this role.
constexpr int kOldNameRole = Qt::UserRole + 1;

// Skips empty strings and joins the rest with newlines; for example, {"a", "", "c"} gives "a\nc".
QString JoinNonEmpty(std::initializer_list<const std::string*> values) {
  QStringList lines;
  for (const std::string* v : values)
    if (!v->empty()) lines << Q(*v);
  return lines.join("\n");
}

// Calls a window operation so that an error it throws is reported, not passed on.
template <class Fn>
void Guarded(const char* where, Fn&& fn) {
  // Only std::exception is caught. The failing operation is named in the report, and the caller
  // carries on.
  try {
    fn();
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured in " + where + " ()");
  }
}

}  // namespace

// --- TBookListWidget ---------------------------------------------------------

TBookListWidget::TBookListWidget(TfrmAddressBook* owner, QWidget* parent) : QListWidget(parent), owner_(owner) {
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  // The list is only a drop target, for contacts dragged out of lstContacts.
  setDragDropMode(QAbstractItemView::DropOnly);
}

bool TBookListWidget::Accepts(QDropEvent* event) const {
  // Drops are accepted only from this window's contact list, and only onto an existing book other
  // than the one shown.
  if (event->source() != owner_->lstContacts) return false;
  QListWidgetItem* target = itemAt(event->position().toPoint());
  return target && row(target) != currentRow();
}

void TBookListWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Entering only checks the source; the position check waits for dragMoveEvent, since the cursor
  // may still be over blank space.
  if (event->source() == owner_->lstContacts)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TBookListWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!Accepts(event)) {
    event->ignore();
    return;
  }
  // Holding Ctrl copies; otherwise the contacts are moved.
  event->setDropAction(event->modifiers() & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
}

void TBookListWidget::dropEvent(QDropEvent* event) {
  if (!Accepts(event)) {
    event->ignore();
    return;
  }
  const bool copy = event->modifiers() & Qt::ControlModifier;
  // Accepts already proved an item lies under the cursor, so row() gets a real item.
  const int target = row(itemAt(event->position().toPoint()));
  // The list itself moves nothing: the contacts are moved by the owner.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  owner_->DropContactsOn(target, copy);
}

// --- TfrmAddressBook -----------------------------------------------------------

TfrmAddressBook::TfrmAddressBook(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<TQtContactsUi>(this)) {
  g_address_book = this;
  setObjectName("frmAddressBook");
  setWindowTitle("Address Book - Quillmar");
  setWindowIcon(CommandPicture("x-office-address-book"));
  // Order matters. CreateCommands needs the controls, RestoreLayout needs the toolbar and sets the
  // sort column, and FillBooks ends in UpdateCommands, which dereferences the actions.
  CreateControls();
  CreateCommands();
  RestoreLayout();
  FillBooks();
}

TfrmAddressBook::~TfrmAddressBook() {
  if (g_address_book == this) g_address_book = nullptr;
}

TfrmAddressBook* TfrmAddressBook::Instance() { return g_address_book; }

QAction* TfrmAddressBook::Command(const char* name) const {
  auto it = commands_.find(name);
  // Null for an unknown name. UpdateCommands calls setEnabled on the result directly, so its names
  // must match those registered.
  return it == commands_.end() ? nullptr : it->second;
}

void TfrmAddressBook::CreateControls() {
  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("splitter");
  splitter->setChildrenCollapsible(false);

  LeftPanel = new QWidget(splitter);
  LeftPanel->setObjectName("LeftPanel");
  auto* left = new QVBoxLayout(LeftPanel);
  left->setContentsMargins(2, 2, 0, 2);
  left->setSpacing(2);
  lblGroups = new QLabel(" Groups", LeftPanel);
  lblGroups->setObjectName("lblGroups");
  lblGroups->setFrameShape(QFrame::StyledPanel);
  lstGroups = new TBookListWidget(this, LeftPanel);
  lstGroups->setObjectName("lstGroups");
  // Book names are edited only by the edit key or mnuRename. FillBooks makes every row but the
  // main book editable.
  lstGroups->setEditTriggers(QAbstractItemView::EditKeyPressed);
  lstGroups->setContextMenuPolicy(Qt::CustomContextMenu);
  left->addWidget(lblGroups);
  left->addWidget(lstGroups, 1);

  auto* right = new QSplitter(Qt::Vertical, splitter);
  right->setObjectName("RightPanel");
  right->setChildrenCollapsible(false);
  lstContacts = new QTreeWidget(right);
  lstContacts->setObjectName("lstContacts");
  lstContacts->setRootIsDecorated(false);
  lstContacts->setUniformRowHeights(true);
  lstContacts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A contact is renamed in place with the edit key or by clicking an item that is already
  // selected. Only the name column is acted on.
  lstContacts->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  lstContacts->setDragEnabled(true);
  lstContacts->setDragDropMode(QAbstractItemView::DragOnly);
  // Contacts only leave by drag; TBookListWidget::dropEvent hands the actual move or copy to
  // DropContactsOn.
  lstContacts->setDefaultDropAction(Qt::MoveAction);
  lstContacts->setContextMenuPolicy(Qt::CustomContextMenu);
  lstContacts->setColumnCount(kColumnCount);
  QStringList captions;
  for (const char* c : kColumnCaptions) captions << c;
  lstContacts->setHeaderLabels(captions);
  lstContacts->header()->setSectionsMovable(true);
  lstContacts->header()->setSectionsClickable(true);
  for (int c = 0; c < kColumnCount; ++c) lstContacts->header()->resizeSection(c, kDesignColumnWidths[c]);

  auto* details = new QWidget(right);
  details->setObjectName("DetailsPanel");
  auto* grid = new QHBoxLayout(details);
  grid->setContentsMargins(0, 2, 2, 2);
  // Builds one caption label over a read-only, unwrapped text box. It returns the column layout
  // and sets the member pointers through the reference arguments.
  auto box = [details](QLabel*& label, QPlainTextEdit*& edit, const char* label_name, const char* caption,
                       const char* edit_name) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    label = new QLabel(caption, details);
    label->setObjectName(label_name);
    label->setFrameShape(QFrame::StyledPanel);
    edit = new QPlainTextEdit(details);
    edit->setObjectName(edit_name);
    edit->setReadOnly(true);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    column->addWidget(label);
    column->addWidget(edit, 1);
    return column;
  };
  grid->addLayout(box(lblHome, edtHome, "lblHome", " Home", "edtHome"));
  grid->addLayout(box(lblContactInfo, edtContactInfo, "lblContactInfo", " Contact info", "edtContactInfo"));
  right->addWidget(lstContacts);
  right->addWidget(details);
  // The contact list gets three parts of the height and the details one.
  right->setStretchFactor(0, 3);
  right->setStretchFactor(1, 1);

  splitter->addWidget(LeftPanel);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 1);
  setCentralWidget(splitter);

  connect(lstGroups, &QListWidget::currentRowChanged, this, [this] { lstGroupsChange(); });
  connect(lstGroups, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { lstGroupsEdited(item); });
  connect(lstContacts, &QTreeWidget::itemSelectionChanged, this, [this] { lstContactsChange(); });
  // Details and commands depend on both the current item and whether it is selected, so both
  // signals lead to the same handler.
  connect(lstContacts, &QTreeWidget::currentItemChanged, this, [this] { lstContactsChange(); });
  connect(lstContacts, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { lstContactsEdited(item, column); });
  connect(lstContacts, &QTreeWidget::itemDoubleClicked, this, [this] { lstContactsDblClick(); });
  // Clicking the sorted column flips its order; another column starts ascending. For example,
  // Email clicked twice gives ascending, then descending.
  connect(lstContacts->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (sort_column_ == column)
      sort_order_ = sort_order_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
      sort_order_ = Qt::AscendingOrder;
    sort_column_ = column;
    SortContacts();
  });
  connect(lstGroups, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Right-clicking a book makes it current, so the menu acts on it. Blank space keeps the
    // current book.
    if (QListWidgetItem* item = lstGroups->itemAt(pos)) lstGroups->setCurrentItem(item);
    popGroups->popup(lstGroups->viewport()->mapToGlobal(pos));
  });
  connect(lstContacts, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QTreeWidgetItem* item = lstContacts->itemAt(pos);
    // No menu opens over blank space. Right-clicking a selected item keeps the whole selection, so
    // Delete applies to all of it.
    if (!item) return;
    if (!item->isSelected()) lstContacts->setCurrentItem(item);
    popContacts->popup(lstContacts->viewport()->mapToGlobal(pos));
  });
}

QAction* TfrmAddressBook::AddCommand(const char* name, const QString& caption, const char* icon,
                                     const QKeySequence& keys, void (TfrmAddressBook::*handler)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  if (icon) action->setIcon(CommandPicture(icon));
  if (!keys.isEmpty()) {
    action->setShortcut(keys);
    // Window context lets the shortcut fire from any widget in this window.
    action->setShortcutContext(Qt::WindowShortcut);
  }
  // The command name doubles as the error location, so a thrown handler error names the menu item.
  connect(action, &QAction::triggered, this, [this, handler, name] { Guarded(name, [&] { (this->*handler)(); }); });
  // Added to the window itself so its shortcut works whether or not a menu or toolbar shows it.
  addAction(action);
  commands_[name] = action;
  return action;
}

void TfrmAddressBook::CreateCommands() {
  AddCommand("mnuNewContact", "New contact", "contact-new", QKeySequence(Qt::CTRL | Qt::Key_N),
             &TfrmAddressBook::mnuNewContactClick);
  AddCommand("mnuProperties", "Properties", "document-properties", QKeySequence(Qt::ALT | Qt::Key_Return),
             &TfrmAddressBook::mnuPropertiesClick);
  AddCommand("mnuDelete", "Delete", "edit-delete", {}, &TfrmAddressBook::mnuDeleteClick);
  AddCommand("mnuSendMail", "Send Mail", "mail-message-new", QKeySequence(Qt::CTRL | Qt::Key_M),
             &TfrmAddressBook::mnuSendMailClick);
  AddCommand("mnuVisitHomePage", "Visit Home Page", "internet-web-browser", QKeySequence(Qt::CTRL | Qt::Key_H),
             &TfrmAddressBook::mnuVisitHomePageClick);
  AddCommand("mnuAbout", "About...", "help-about", {}, &TfrmAddressBook::mnuAboutClick);
  AddCommand("mnuNewGroup", "New group", "folder-new", QKeySequence(Qt::CTRL | Qt::Key_G),
             &TfrmAddressBook::mnuNewGroupClick);
  AddCommand("mnuRename", "Rename", nullptr, QKeySequence(Qt::CTRL | Qt::Key_R), &TfrmAddressBook::mnuRenameClick);
  AddCommand("mnuDeleteGroup", "Delete group", "user-trash", {}, &TfrmAddressBook::mnuDeleteGroupClick);
  AddCommand("mnuSendMailToGroup", "Send mail to group", "mail-reply-all", QKeySequence(Qt::CTRL | Qt::Key_Return),
             &TfrmAddressBook::mnuSendMailToGroupClick);
  // Close is built by hand: no icon, no shortcut and no Guarded wrapper. It is still registered so
  // menus can fetch it by name.
  QAction* close_action = new QAction("&Close", this);
  close_action->setObjectName("mnuClose");
  connect(close_action, &QAction::triggered, this, &QWidget::close);
  commands_["mnuClose"] = close_action;

  // "|" in a name list stands for a separator; every other entry must be a registered command.
  auto fill = [this](QMenu* menu, std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (std::string(n) == "|")
        menu->addSeparator();
      else
        menu->addAction(Command(n));
    }
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  fill(file, {"mnuClose"});
  QMenu* group = menuBar()->addMenu("&Group");
  group->setObjectName("mnuGroup");
  fill(group, {"mnuNewGroup", "mnuRename", "mnuDeleteGroup", "|", "mnuSendMailToGroup"});
  QMenu* contact = menuBar()->addMenu("&Contact");
  contact->setObjectName("mnuContact");
  fill(contact, {"mnuNewContact", "mnuProperties", "mnuDelete", "|", "mnuSendMail", "mnuVisitHomePage"});
  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("mnuHelp");
  fill(help, {"mnuAbout"});

  popGroups = new QMenu(this);
  popGroups->setObjectName("popGroups");
  fill(popGroups, {"mnuSendMailToGroup", "|", "mnuNewGroup", "mnuRename", "mnuDeleteGroup"});
  popContacts = new QMenu(this);
  popContacts->setObjectName("popContacts");
  fill(popContacts, {"mnuProperties", "mnuSendMail", "mnuVisitHomePage", "mnuDelete", "|", "mnuNewContact"});

  AddressBookToolbar = addToolBar("Address book toolbar");
  AddressBookToolbar->setObjectName("AddressBookToolbar");
  AddressBookToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  AddressBookToolbar->setIconSize(QSize(24, 24));
  for (const char* n : {"mnuNewContact", "mnuProperties", "mnuDelete", "|", "mnuSendMail", "mnuVisitHomePage", "|",
                        "mnuNewGroup", "mnuSendMailToGroup"}) {
    if (std::string(n) == "|")
      AddressBookToolbar->addSeparator();
    else
      AddressBookToolbar->addAction(Command(n));
  }
}

void TfrmAddressBook::RestoreLayout() {
  // Design sizes are used when no options ini is loaded or a key is missing.
  int width = kDesignWidth, height = kDesignHeight, left = kDesignLeftPanelWidth;
  if (OptionsIni) {
    width = OptionsIni->ReadInteger("AddrBook", "Width", width);
    height = OptionsIni->ReadInteger("AddrBook", "Height", height);
    left = OptionsIni->ReadInteger("AddrBook", "LeftPanelWidth", left);
  }
  // Clamped so a damaged ini cannot shrink the window below 200 by 150.
  resize(std::max(width, 200), std::max(height, 150));
  // The right side gets the rest of the width; for example, 680 wide with 160 on the left gives
  // 160 and 520.
  splitter->setSizes({std::max(left, 40), std::max(width - left, 100)});

  QHeaderView* header = lstContacts->header();
  if (OptionsIni && OptionsIni->SectionExists(kColumnsSection)) {
    // Defaults are filled first, so a column missing from the section keeps its design width and
    // place.
    std::vector<ColumnDesc> columns(kColumnCount);
    for (int c = 0; c < kColumnCount; ++c) {
      columns[c].name = kColumnNames[c];
      columns[c].width = kDesignColumnWidths[c];
      columns[c].position = c;
    }
    LoadColumns(*OptionsIni, columns, kColumnsSection);
    std::vector<int> order(kColumnCount);
    for (int c = 0; c < kColumnCount; ++c) order[c] = c;
    // Sorts logical columns by saved position; for example, positions {2,0,1} give order {1,2,0}.
    // stable_sort keeps logical order on ties.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return columns[a].position < columns[b].position; });
    // Slots 0 to visual-1 are already settled, so moving the wanted column from wherever it now
    // sits into slot `visual` puts each one in place.
    for (int visual = 0; visual < kColumnCount; ++visual) header->moveSection(header->visualIndex(order[visual]), visual);
    for (int c = 0; c < kColumnCount; ++c) {
      header->resizeSection(c, std::max(20, columns[c].width));
      header->setSectionHidden(c, !columns[c].visible);
      // If more than one column carries a sort, the last one wins.
      if (columns[c].sort != ColumnSort::None) {
        sort_column_ = c;
        sort_order_ = columns[c].sort == ColumnSort::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
      }
    }
  }
  header->setSortIndicatorShown(sort_column_ >= 0);
  if (sort_column_ >= 0) header->setSortIndicator(sort_column_, sort_order_);

  if (FileExists(AddressBookToolbarFile)) {
    IniFile ini(AddressBookToolbarFile);
    // The toolbar state is stored base64 in its own ini. An empty or undecodable value leaves the
    // default layout.
    QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(ini.ReadString("Layout", "State", "")));
    if (!state.isEmpty()) restoreState(state);
  }
  // Taken after restoreState, so SaveLayout writes the toolbar file only when the user changed
  // visibility, dock area or line break.
  toolbar_layout_at_start_ = ToolbarLayoutKey();
}

// What the user can change of the toolbar. The saved state itself also holds
// pixel geometry that differs before and after the first show.
QString TfrmAddressBook::ToolbarLayoutKey() const {
  return QString("%1|%2|%3")
      .arg(AddressBookToolbar->isVisibleTo(this))
      .arg(static_cast<int>(toolBarArea(AddressBookToolbar)))
      .arg(toolBarBreak(AddressBookToolbar));
}

void TfrmAddressBook::SaveLayout() {
  // The saved state's pixel geometry shifts after the first show. Comparing only this key avoids
  // rewriting the file when nothing the user controls changed.
  if (ToolbarLayoutKey() != toolbar_layout_at_start_) {
    Guarded("SaveLayout", [&] {
      IniFile ini(AddressBookToolbarFile);
      ini.WriteString("Layout", "State", saveState().toBase64().toStdString());
    });
  }
  if (!OptionsIni) return;
  Guarded("SaveLayout", [&] {
    OptionsIni->WriteInteger("AddrBook", "Width", width());
    OptionsIni->WriteInteger("AddrBook", "Height", height());
    OptionsIni->WriteInteger("AddrBook", "LeftPanelWidth", splitter->sizes().value(0, kDesignLeftPanelWidth));
    QHeaderView* header = lstContacts->header();
    std::vector<ColumnDesc> columns;
    // Walks visual positions. Position is saved as the visual index, so RestoreLayout's sort
    // rebuilds the same order.
    for (int visual = 0; visual < kColumnCount; ++visual) {
      const int c = header->logicalIndex(visual);
      ColumnDesc d;
      d.name = kColumnNames[c];
      d.position = visual;
      d.visible = !header->isSectionHidden(c);
      // A section size of 0 falls back to the design width, so the column is not saved collapsed.
      d.width = header->sectionSize(c) > 0 ? header->sectionSize(c) : kDesignColumnWidths[c];
      if (c == sort_column_) d.sort = sort_order_ == Qt::AscendingOrder ? ColumnSort::Ascending : ColumnSort::Descending;
      columns.push_back(d);
    }
    SaveColumns(*OptionsIni, columns, kColumnsSection);
  });
}

void TfrmAddressBook::closeEvent(QCloseEvent* event) {
  SaveLayout();
  event->accept();
}

// --- Books ---------------------------------------------------------------------

void TfrmAddressBook::FillBooks() {
  // Read before clearing, because the current item disappears with clear().
  const std::string wanted = SelectedBook();
  {
    // Blocked so clearing and refilling do not run lstGroupsChange for each item. It runs once,
    // below, after the blocker ends.
    const QSignalBlocker block(lstGroups);
    lstGroups->clear();
    StringList books = GetBookList();
    for (size_t i = 0; i < books.size(); ++i) {
      auto* item = new QListWidgetItem(ContactGroupPicture(i == 0), Q(books[i]), lstGroups);
      item->setData(kOldNameRole, Q(books[i]));
      // The main book keeps its name.
      if (i > 0) item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    int at = 0;
    // Exact match on the stored name. The last match wins, and with no match row 0, the main book,
    // is chosen.
    for (int r = 0; r < lstGroups->count(); ++r)
      if (S(lstGroups->item(r)->text()) == wanted) at = r;
    lstGroups->setCurrentRow(at);
  }
  lstGroupsChange();
}

std::string TfrmAddressBook::SelectedBook() const {
  // The stored name, not the text, so a name being typed does not count as the book yet.
  QListWidgetItem* item = lstGroups ? lstGroups->currentItem() : nullptr;
  return item ? S(item->data(kOldNameRole).toString()) : std::string();
}

std::string TfrmAddressBook::SelectedBookFile() const {
  if (!lstGroups || lstGroups->currentRow() < 0) return "";
  // Row 0 maps to the main contacts file; other rows map to their group's file. No current row
  // gives "", which ShowsFile never matches.
  return lstGroups->currentRow() == 0 ? ContactsFile() : GetGroupFile(SelectedBook());
}

bool TfrmAddressBook::ShowsFile(const std::string& book_file) const {
  return !book_file.empty() && SelectedBookFile() == book_file;
}

void TfrmAddressBook::SelectBook(const std::string& book) {
  // Compares case-insensitively in ASCII. Signals are not blocked, so switching books reloads the
  // contacts.
  for (int r = 0; r < lstGroups->count(); ++r)
    if (SameTextAscii(S(lstGroups->item(r)->text()), book)) lstGroups->setCurrentRow(r);
}

void TfrmAddressBook::GroupAdded(const std::string& group) {
  auto* item = new QListWidgetItem(ContactGroupPicture(false), Q(group));
  item->setData(kOldNameRole, Q(group));
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  const QSignalBlocker block(lstGroups);
  // The new book is appended, editable and unselected, without triggering a contact reload.
  lstGroups->addItem(item);
}

void TfrmAddressBook::GroupRenamed(const std::string& old_group, const std::string& new_group) {
  const QSignalBlocker block(lstGroups);
  // Starts at 1 because the main book is never renamed. Both text and stored name take the new
  // value.
  for (int r = 1; r < lstGroups->count(); ++r) {
    QListWidgetItem* item = lstGroups->item(r);
    if (S(item->data(kOldNameRole).toString()) == old_group) {
      item->setText(Q(new_group));
      item->setData(kOldNameRole, Q(new_group));
    }
  }
}

void TfrmAddressBook::GroupRemoved(const std::string& group) {
  for (int r = 1; r < lstGroups->count(); ++r) {
    if (S(lstGroups->item(r)->data(kOldNameRole).toString()) == group) {
      const bool was_current = lstGroups->currentRow() == r;
      {
        const QSignalBlocker block(lstGroups);
        // Signals stay blocked while the row is removed and the current row reset, so no handler
        // sees the gap.
        delete lstGroups->takeItem(r);
        // The next row takes the removed row's place, or the last row if it was at the end; for
        // example, removing row 3 of rows 0 to 3 selects row 2.
        if (was_current) lstGroups->setCurrentRow(std::min(r, lstGroups->count() - 1));
      }
      // Runs after the blocker ends so the contacts and commands follow the new current book.
      if (was_current) lstGroupsChange();
      return;
    }
  }
}

void TfrmAddressBook::lstGroupsChange() {
  RefreshContacts();
  // Focus goes to the first contact with nothing selected. The details stay empty until the user
  // selects something.
  if (lstContacts->topLevelItemCount() > 0) {
    lstContacts->clearSelection();
    lstContacts->setCurrentItem(lstContacts->topLevelItem(0));
  }
  UpdateCommands();
}

void TfrmAddressBook::lstGroupsEdited(QListWidgetItem* item) {
  const std::string old_name = S(item->data(kOldNameRole).toString());
  const std::string new_name = TrimBlanks(S(item->text()));
  if (new_name == old_name) return;
  bool renamed = false;
  // An empty name is refused without calling RenameGroup.
  Guarded("RenameGroup", [&] { renamed = !new_name.empty() && RenameGroup(old_name, new_name, *ui_); });
  const QSignalBlocker block(lstGroups);
  // On success the list already follows through GroupRenamed; otherwise undo the edit.
  if (!renamed) item->setText(Q(old_name));
  // Reloads contacts, because the selected book's file can change with its name.
  RefreshContacts();
}

// --- Contacts ------------------------------------------------------------------

void TfrmAddressBook::RefreshContacts() {
  // The focused contact's stored name is kept so focus can return to it after the rebuild.
  const std::string focused = FocusedContact();
  // filling_ makes lstContactsChange and lstContactsEdited ignore signals while the list is
  // rebuilt. The blocker covers the tree's own signals.
  filling_ = true;
  {
    const QSignalBlocker block(lstContacts);
    lstContacts->clear();
    const std::string file = SelectedBookFile();
    if (!file.empty()) {
      for (const cContact& c : ReadContactsQuick(file)) {
        auto* item = new QTreeWidgetItem(lstContacts, {Q(c.Name), Q(c.Email), Q(c.HomePage)});
        item->setIcon(0, ContactPicture());
        item->setData(0, kOldNameRole, Q(c.Name));
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
      }
    }
    // Sorted before the blocker ends, so the new rows never show unsorted.
    SortContacts();
  }
  filling_ = false;
  if (!focused.empty()) SelectContact(focused);
  // Called once after the rebuild, so details and command states match the final focus.
  lstContactsChange();
}

void TfrmAddressBook::SortContacts() {
  // A sort column of -1 keeps the order in which contacts were read.
  if (sort_column_ < 0) return;
  lstContacts->header()->setSortIndicatorShown(true);
  lstContacts->header()->setSortIndicator(sort_column_, sort_order_);
  lstContacts->sortItems(sort_column_, sort_order_);
}

std::vector<std::string> TfrmAddressBook::SelectedContacts() const {
  std::vector<std::string> names;
  for (int r = 0; r < lstContacts->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = lstContacts->topLevelItem(r);
    // Stored names are returned, so a row in mid-edit still names the contact on disk.
    if (item->isSelected()) names.push_back(S(item->data(0, kOldNameRole).toString()));
  }
  return names;
}

std::string TfrmAddressBook::FocusedContact() const {
  QTreeWidgetItem* item = lstContacts ? lstContacts->currentItem() : nullptr;
  return item ? S(item->data(0, kOldNameRole).toString()) : std::string();
}

void TfrmAddressBook::SelectContact(const std::string& name) {
  for (int r = 0; r < lstContacts->topLevelItemCount(); ++r) {
    QTreeWidgetItem* item = lstContacts->topLevelItem(r);
    if (S(item->data(0, kOldNameRole).toString()) == name) {
      // The selection is cleared first, so only the found contact ends up selected.
      lstContacts->clearSelection();
      lstContacts->setCurrentItem(item);
      return;
    }
  }
}

void TfrmAddressBook::lstContactsChange() {
  if (filling_) return;
  ShowDetails();
  UpdateCommands();
}

void TfrmAddressBook::ShowDetails() {
  QTreeWidgetItem* item = lstContacts->currentItem();
  // Details show only for a current item that is also selected. A focused but unselected row
  // clears both panes.
  if (!item || !item->isSelected()) {
    edtHome->clear();
    edtContactInfo->clear();
    return;
  }
  cContact c;
  InitContact(c);
  ReadContact(SelectedBookFile(), FocusedContact(), false, c);
  QString home = JoinNonEmpty({&c.HomeAddress, &c.HomeStateOrProvince, &c.HomeCountry});
  QString info = JoinNonEmpty({&c.HomePhone, &c.HomeFax, &c.HomeMobile});
  // An empty result shows a placeholder line instead of a blank box.
  edtHome->setPlainText(home.isEmpty() ? "(No Home Info avaliable)" : home);
  edtContactInfo->setPlainText(info.isEmpty() ? "(No Contacting Info avaliable)" : info);
}

void TfrmAddressBook::UpdateCommands() {
  // The main book, row 0, cannot be renamed or deleted. Mail to the book and new contacts still
  // work there.
  const bool group = lstGroups->currentRow() > 0;
  Command("mnuRename")->setEnabled(group);
  Command("mnuDeleteGroup")->setEnabled(group);
  Command("mnuSendMailToGroup")->setEnabled(lstGroups->currentRow() >= 0);
  QTreeWidgetItem* item = lstContacts->currentItem();
  const bool selected = !lstContacts->selectedItems().isEmpty();
  const bool focused = item && item->isSelected();
  Command("mnuProperties")->setEnabled(focused);
  Command("mnuDelete")->setEnabled(selected);
  // Column 1 is the email and column 2 the home page, so Send Mail and Visit Home Page need
  // non-empty text there.
  Command("mnuSendMail")->setEnabled(focused && !item->text(1).isEmpty());
  Command("mnuVisitHomePage")->setEnabled(focused && !item->text(2).isEmpty());
  Command("mnuNewContact")->setEnabled(lstGroups->currentRow() >= 0);
}

void TfrmAddressBook::lstContactsEdited(QTreeWidgetItem* item, int column) {
  // Only the name column is acted on. Edits fired during a rebuild are ignored.
  if (filling_ || column != kNameColumn) return;
  const std::string old_name = S(item->data(0, kOldNameRole).toString());
  const std::string new_name = TrimBlanks(S(item->text(0)));
  const std::string file = SelectedBookFile();
  bool renamed = false;
  // An unchanged trimmed name skips the rename. The else branch then resets the text, which also
  // strips blanks typed around the old name.
  if (new_name != old_name) Guarded("RenameContact", [&] { renamed = RenameContact(file, old_name, new_name); });
  const QSignalBlocker block(lstContacts);
  if (renamed) {
    // The stored name is updated too, so later lookups find the renamed contact.
    item->setData(0, kOldNameRole, Q(new_name));
    item->setText(0, Q(new_name));
    RefreshMainPaneFor(file);
  } else {
    item->setText(0, Q(old_name));
  }
}

void TfrmAddressBook::lstContactsDblClick() {
  // A double-click sends mail only when Send Mail is enabled, that is, on a selected item with an
  // email.
  if (Command("mnuSendMail")->isEnabled()) Command("mnuSendMail")->trigger();
}

// --- Commands ------------------------------------------------------------------

void TfrmAddressBook::mnuNewContactClick() { AddContactDialog(SelectedBookFile(), "", ""); }

void TfrmAddressBook::mnuPropertiesClick() {
  const std::string name = FocusedContact();
  // An empty name means no current contact, so no dialog opens.
  if (!name.empty()) EditContactDialog(SelectedBookFile(), name);
}

void TfrmAddressBook::mnuDeleteClick() {
  const std::vector<std::string> names = SelectedContacts();
  if (names.empty()) return;
  // The focused row is taken before deletion so focus can land near it afterwards.
  const int focused_row = lstContacts->indexOfTopLevelItem(lstContacts->currentItem());
  const std::string file = SelectedBookFile();
  for (const std::string& name : names) DeleteContact(file, name);
  RefreshMainPaneFor(file);
  filling_ = true;
  {
    const QSignalBlocker block(lstContacts);
    // Rows are removed bottom-up so earlier indexes stay valid while deleting.
    for (int r = lstContacts->topLevelItemCount() - 1; r >= 0; --r)
      if (lstContacts->topLevelItem(r)->isSelected()) delete lstContacts->takeTopLevelItem(r);
    lstContacts->clearSelection();
    const int count = lstContacts->topLevelItemCount();
    // Focus returns to the same row, clamped to the list; for example, focus on row 4 of 5 with
    // rows 3 and 4 deleted goes to row 2.
    if (count > 0) lstContacts->setCurrentItem(lstContacts->topLevelItem(std::clamp(focused_row, 0, count - 1)));
  }
  filling_ = false;
  // Run by hand after filling_ clears, since the removals did not reach it.
  lstContactsChange();
}

void TfrmAddressBook::mnuSendMailClick() {
  const std::string name = FocusedContact();
  if (!name.empty()) WriteToContact(name, SelectedBookFile(), "", *ui_);
}

void TfrmAddressBook::mnuVisitHomePageClick() {
  const std::string name = FocusedContact();
  if (!name.empty()) VisitHomePage(name, SelectedBookFile(), *ui_);
}

void TfrmAddressBook::mnuAboutClick() { ShowAbout(this); }

void TfrmAddressBook::mnuNewGroupClick() { AddGroupDialog(this); }

void TfrmAddressBook::mnuRenameClick() {
  // Refused on the main book or with no current book.
  if (lstGroups->currentRow() <= 0) return;
  lstGroups->editItem(lstGroups->currentItem());
}

void TfrmAddressBook::mnuDeleteGroupClick() {
  if (lstGroups->currentRow() <= 0) return;
  DeleteGroup(SelectedBook(), *ui_);
}

void TfrmAddressBook::mnuSendMailToGroupClick() {
  // Works on the main book too, since only an empty file is refused.
  const std::string file = SelectedBookFile();
  if (!file.empty()) WriteToGroup(file, *ui_);
}

bool TfrmAddressBook::DropContactsOn(int book_row, bool copy) {
  // Rejects rows outside the list and the book already shown.
  if (book_row < 0 || book_row >= lstGroups->count() || book_row == lstGroups->currentRow()) return false;
  const std::vector<std::string> names = SelectedContacts();
  if (names.empty()) return false;
  const std::string from = SelectedBookFile();
  const std::string target_name = S(lstGroups->item(book_row)->data(kOldNameRole).toString());
  const std::string to = book_row == 0 ? ContactsFile() : GetGroupFile(target_name);
  // Two rows that resolve to the same file would move contacts onto themselves.
  if (from == to) return false;
  // One Guarded call covers the loop, so an exception stops the remaining names while rows already
  // moved stay removed.
  Guarded(copy ? "CopyContact" : "MoveContact", [&] {
    for (const std::string& name : names) {
      const bool done = copy ? CopyContact(from, to, name) : MoveContact(from, to, name);
      // Only a successful move removes the row; copies and failed moves leave it.
      if (done && !copy) {
        const QSignalBlocker block(lstContacts);
        // The first row whose stored name matches is removed.
        for (int r = 0; r < lstContacts->topLevelItemCount(); ++r)
          if (S(lstContacts->topLevelItem(r)->data(0, kOldNameRole).toString()) == name) {
            delete lstContacts->takeTopLevelItem(r);
            break;
          }
      }
    }
  });
  // The source book changes only on a move; the target always gets new contacts.
  if (!copy) RefreshMainPaneFor(from);
  RefreshMainPaneFor(to);
  lstContactsChange();
  return true;
}

// --- Entry points --------------------------------------------------------------

void OpenAddressBook() {
  if (TraceWindowEntryPoint("OpenAddressBook")) return;
  TfrmAddressBook* book = TfrmAddressBook::Instance();
  // Built on demand and deleted when closed. The destructor then clears the instance, so the next
  // call builds a fresh window.
  if (!book) {
    book = new TfrmAddressBook;
    book->setAttribute(Qt::WA_DeleteOnClose);
  }
  book->show();
  // Raising and activating also bring an existing window to the front.
  book->raise();
  book->activateWindow();
}

bool AddressBookShowsFile(const std::string& book_file) {
  TfrmAddressBook* book = TfrmAddressBook::Instance();
  // False when no address book window is open.
  return book && book->ShowsFile(book_file);
}

void RefreshAddressBook() {
  // Does nothing when the address book is not open.
  if (TfrmAddressBook* book = TfrmAddressBook::Instance()) book->RefreshContacts();
}

}  // namespace qm
