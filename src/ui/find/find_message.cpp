/*
 * Non-modal find window that searches stored messages on a worker thread and lists the hits.
 * Starting a search copies the criteria and the chosen folder. A std::thread then runs
 * cMessageSearch and posts hits back to the GUI thread in batches of 64, where AddHit builds the
 * rows, and finally posts SearchDone. stop_ is the shared flag the search reads to end early, and
 * together with a joinable worker_, finished_ gives Searching. Column layout, geometry and the
 * three checkboxes are read from OptionsIni when the window is built and written on close.
 */
#include "ui/find/find_message.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/date_time.h"
#include "platform/locale_format.h"
#include "shell/app_paths.h"
#include "shell/column_settings.h"
#include "store/folder_tree.h"
#include "store/tree_operations.h"
#include "ui/widgets/main_icons.h"
#include "ui/widgets/main_window_link.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {

// Set by the constructor and cleared on close or destruction, so that ShowFindMessage reuses an
// open window.
TfrmFindMessage* g_find = nullptr;

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kRefRole = Qt::UserRole + 2;
// Holds the date as a number, so the date column sorts by value rather than by its formatted text.
constexpr int kSortRole = Qt::UserRole + 3;
// Default top panel height, window width and window height, used when no saved value exists.
constexpr int kDesignTopPanel = 257;
constexpr int kDesignWidth = 400;
constexpr int kDesignHeight = 447;
const char* const kColumnNames[4] = {"clnFolder", "clnSubject", "clnAuthor", "clnDate"};
const int kDesignWidths[4] = {120, 90, 90, 110};
const char* const kColumnsSection = "FindWindowColumns";

// Dates sort by their value, the other columns by their text.
class TResultItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Compares by the tree's current sort column. Column 3 compares kSortRole numbers, so 45000.5
  // sorts before 45001.0 whatever the date text shows; the other columns compare text without
  // regard to case.
  bool operator<(const QTreeWidgetItem& other) const override {
    int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    if (column == 3) return data(3, kSortRole).toDouble() < other.data(3, kSortRole).toDouble();
    return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
  }
};

std::string DateText(TDateTime dt) {
  // A zero date shows as an empty cell, but its sort value stays 0, so it sorts before every real
  // date in ascending order.
  if (dt == 0) return {};
  return FormatShortDate(dt) + " " + FormatLongTime(dt);
}

}  // namespace

TfrmFindMessage* TfrmFindMessage::Instance() { return g_find; }

TfrmFindMessage::TfrmFindMessage(QWidget* parent) : QDialog(parent) {
  // The window registers itself, and ShowFindMessage creates a new one only when none is
  // registered.
  g_find = this;
  setObjectName("TfrmFindMessage");
  setWindowTitle("Find Message");
  // Closing without a running search deletes the window, and its destructor releases the worker
  // thread.
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("splitter");
  splitter->setChildrenCollapsible(false);
  outer->addWidget(splitter);

  TopPanel = new QWidget(splitter);
  TopPanel->setObjectName("TopPanel");
  auto* top = new QVBoxLayout(TopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel("Please enter the search criteria and options here below", TopPanel);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  top->addWidget(title);
  auto* row = new QHBoxLayout;
  auto* lblSearch = new QLabel("&Search for", TopPanel);
  edtCriteria = new QLineEdit(TopPanel);
  edtCriteria->setObjectName("edtCriteria");
  lblSearch->setBuddy(edtCriteria);
  row->addWidget(lblSearch);
  row->addWidget(edtCriteria, 1);
  top->addLayout(row);
  top->addWidget(new QLabel("In the following fields:", TopPanel));
  auto* boxes = new QHBoxLayout;
  chkSearchSubject = new QCheckBox("Subject", TopPanel);
  chkSearchSubject->setObjectName("chkSearchSubject");
  chkSearchAuthor = new QCheckBox("Message author", TopPanel);
  chkSearchAuthor->setObjectName("chkSearchAuthor");
  chkSearchBody = new QCheckBox("Body of the email", TopPanel);
  chkSearchBody->setObjectName("chkSearchBody");
  boxes->addWidget(chkSearchSubject);
  boxes->addWidget(chkSearchAuthor);
  boxes->addWidget(chkSearchBody);
  boxes->addStretch(1);
  top->addLayout(boxes);
  top->addWidget(new QLabel("Start in folder:", TopPanel));
  auto* tree_row = new QHBoxLayout;
  lstFolders = new QTreeWidget(TopPanel);
  lstFolders->setObjectName("lstFolders");
  lstFolders->setColumnCount(3);
  lstFolders->setHeaderLabels({" Name", " U", " T"});
  lstFolders->header()->setStretchLastSection(false);
  lstFolders->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lstFolders->setColumnWidth(1, 36);
  lstFolders->setColumnWidth(2, 36);
  tree_row->addWidget(lstFolders, 1);
  auto* buttons = new QVBoxLayout;
  btnBeginSearch = new QPushButton("&Begin search", TopPanel);
  btnBeginSearch->setObjectName("btnBeginSearch");
  btnBeginSearch->setDefault(true);
  btnBeginSearch->setEnabled(false);
  btnStop = new QPushButton("S&top", TopPanel);
  btnStop->setObjectName("btnStop");
  btnStop->setEnabled(false);
  btnClose = new QPushButton("&Close", TopPanel);
  btnClose->setObjectName("btnClose");
  buttons->addWidget(btnBeginSearch);
  buttons->addWidget(btnStop);
  buttons->addWidget(btnClose);
  buttons->addStretch(1);
  tree_row->addLayout(buttons);
  top->addLayout(tree_row, 1);

  auto* bottom = new QWidget(splitter);
  auto* bottom_layout = new QVBoxLayout(bottom);
  bottom_layout->setContentsMargins(0, 0, 0, 0);
  bottom_layout->addWidget(new QLabel("Results:", bottom));
  ResultsList = new QTreeWidget(bottom);
  ResultsList->setObjectName("ResultsList");
  ResultsList->setColumnCount(4);
  ResultsList->setHeaderLabels({" Folder", " Subject", " Author", " Date"});
  ResultsList->setRootIsDecorated(false);
  ResultsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ResultsList->setSortingEnabled(true);
  // The default sort, replaced below by a saved sort if there is one.
  ResultsList->sortByColumn(0, Qt::DescendingOrder);
  ResultsList->setUniformRowHeights(true);
  for (int c = 0; c < 4; ++c) ResultsList->setColumnWidth(c, kDesignWidths[c]);
  bottom_layout->addWidget(ResultsList, 1);
  // Only the results pane grows when the splitter is resized.
  splitter->setStretchFactor(1, 1);

  connect(edtCriteria, &QLineEdit::textChanged, this, &TfrmFindMessage::UpdateEnabled);
  for (QCheckBox* box : {chkSearchSubject, chkSearchAuthor, chkSearchBody})
    connect(box, &QCheckBox::clicked, this, &TfrmFindMessage::UpdateEnabled);
  connect(btnBeginSearch, &QPushButton::clicked, this, &TfrmFindMessage::btnBeginSearchClick);
  connect(btnStop, &QPushButton::clicked, this, &TfrmFindMessage::btnStopClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
  connect(ResultsList, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { ResultsListDblClick(item); });

  // Column layout, the tree, geometry and the three boxes.
  if (OptionsIni && OptionsIni->SectionExists(kColumnsSection)) {
    // Defaults are the design widths and order; LoadColumns overwrites the values found in the
    // section.
    std::vector<ColumnDesc> columns(4);
    for (int c = 0; c < 4; ++c) {
      columns[c].name = kColumnNames[c];
      columns[c].width = kDesignWidths[c];
      columns[c].position = c;
    }
    LoadColumns(*OptionsIni, columns, kColumnsSection);
    std::vector<int> order{0, 1, 2, 3};
    // stable_sort keeps logical order for equal positions. E.g. saved positions {2,0,1,3} give
    // order {1,2,0,3}: Subject first, then Author, Folder and Date.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return columns[a].position < columns[b].position; });
    QHeaderView* header = ResultsList->header();
    // Each logical column is moved to its visual slot in turn; visualIndex is looked up afresh
    // because earlier moves shift the sections.
    for (int visual = 0; visual < 4; ++visual) header->moveSection(header->visualIndex(order[visual]), visual);
    for (int c = 0; c < 4; ++c) {
      // Widths below 20 are raised to 20.
      header->resizeSection(c, std::max(20, columns[c].width));
      header->setSectionHidden(c, !columns[c].visible);
      // If several columns carry a sort, the last one in logical order wins, since each call
      // replaces the one before.
      if (columns[c].sort != ColumnSort::None)
        ResultsList->sortByColumn(c, columns[c].sort == ColumnSort::Ascending ? Qt::AscendingOrder
                                                                             : Qt::DescendingOrder);
    }
  }
  FillFolders();
  // A left and top of -1 mean no saved position, and the window keeps its default placement.
  int w = kDesignWidth, h = kDesignHeight, top_height = kDesignTopPanel, left = -1, top_pos = -1;
  if (OptionsIni) {
    w = OptionsIni->ReadInteger("FindWnd", "Width", w);
    h = OptionsIni->ReadInteger("FindWnd", "Height", h);
    left = OptionsIni->ReadInteger("FindWnd", "Left", -1);
    top_pos = OptionsIni->ReadInteger("FindWnd", "Top", -1);
    top_height = OptionsIni->ReadInteger("FindWnd", "TopPanelHeight", top_height);
    chkSearchSubject->setChecked(OptionsIni->ReadBool("FindWnd", "CheckSubject", false));
    // Author is the only field checked by default, both here and when there is no options file.
    chkSearchAuthor->setChecked(OptionsIni->ReadBool("FindWnd", "CheckAuthor", true));
    chkSearchBody->setChecked(OptionsIni->ReadBool("FindWnd", "CheckBody", false));
  } else {
    chkSearchAuthor->setChecked(true);
  }
  resize(std::max(w, 300), std::max(h, 300));
  if (left >= 0 && top_pos >= 0) move(left, top_pos);
  // The top pane gets at least 120 and the results at least 80. E.g. a saved height of 447 with a
  // top of 257 gives 257 and 190.
  splitter->setSizes({std::max(top_height, 120), std::max(h - top_height, 80)});
  UpdateEnabled();
}

TfrmFindMessage::~TfrmFindMessage() {
  StopWorker();
  // Cleared only if it still points at this window.
  if (g_find == this) g_find = nullptr;
}

void TfrmFindMessage::FillFolders() {
  lstFolders->clear();
  cTreeCopy root;
  // If the folder tree cannot be copied, the tree stays empty and a search starts from MailDir.
  if (!CopyFolderTree(root)) return;
  std::function<void(const cTreeCopy&, QTreeWidgetItem*)> add = [&](const cTreeCopy& node, QTreeWidgetItem* parent) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(lstFolders);
    item->setText(0, Q(node.caption));
    item->setIcon(0, TreeNodePicture(node.icon));
    // Only mailboxes show unread and total counts, and the flag stored in Qt::UserRole tells the
    // search to treat the path as a mailbox.
    const bool mailbox = node.kind == fnkMailbox;
    if (mailbox) {
      item->setText(1, QString::number(node.unread));
      item->setText(2, QString::number(node.total));
    }
    item->setData(0, kPathRole, Q(node.path));
    item->setData(0, Qt::UserRole, mailbox);
    for (const cTreeCopy& child : node.children) add(child, item);
  };
  add(root, nullptr);
  if (QFont font; MainFolderTreeFont(font)) lstFolders->setFont(font);
  // The first top-level folder is made current, so a search starts there unless another folder is
  // picked.
  if (QTreeWidgetItem* first = lstFolders->topLevelItem(0)) {
    lstFolders->setCurrentItem(first);
    first->setExpanded(true);
  }
}

void TfrmFindMessage::UpdateEnabled() {
  bool any = chkSearchSubject->isChecked() || chkSearchAuthor->isChecked() || chkSearchBody->isChecked();
  // Also disabled while a search runs, so a second search cannot start over the first.
  btnBeginSearch->setEnabled(!edtCriteria->text().isEmpty() && any && !Searching());
}

void TfrmFindMessage::StopWorker() {
  // Sets stop_ and waits for the thread; a thread that has already finished is simply joined.
  if (!worker_.joinable()) return;
  stop_ = true;
  worker_.join();
}

void TfrmFindMessage::btnBeginSearchClick() {
  if (edtCriteria->text().isEmpty() || Searching()) return;
  // Joins a thread that has ended but whose SearchDone has not yet run, so that worker_ can be
  // reassigned; assigning to a joinable std::thread terminates the program.
  StopWorker();
  cSearchOptions options;
  options.text = S(edtCriteria->text());
  options.subject = chkSearchSubject->isChecked();
  options.author = chkSearchAuthor->isChecked();
  options.body = chkSearchBody->isChecked();
  // Returns with no field chosen; the button is disabled in that state anyway.
  if (!options.subject && !options.author && !options.body) return;

  setWindowTitle("Find Message - Search in progress...");
  ResultsList->clear();
  std::string path = MailDir;
  bool mailbox = false;
  if (QTreeWidgetItem* item = lstFolders->currentItem()) {
    path = S(item->data(0, kPathRole).toString());
    mailbox = item->data(0, Qt::UserRole).toBool();
  }
  // An item with no stored path falls back to the mail directory.
  if (path.empty()) path = MailDir;

  // Reset before the thread starts, so Searching reports true as soon as worker_ is joinable.
  stop_ = false;
  finished_ = false;
  btnStop->setEnabled(true);
  UpdateEnabled();
  QPointer<TfrmFindMessage> self(this);
  // The lambda captures copies of the options and path, so the worker never reads the widgets.
  worker_ = std::thread([this, options, path, mailbox] {
    // Rows are handed over in small batches so a large result list does not
    // flood the event queue.
    std::vector<cSearchHit> batch;
    auto flush = [&] {
      if (batch.empty()) return;
      QMetaObject::invokeMethod(
          this, [this, hits = std::move(batch)] {
            // Sorting is turned off while the batch is inserted and on again afterwards, so the
            // list is sorted once per batch rather than once per row.
            ResultsList->setSortingEnabled(false);
            for (const cSearchHit& h : hits) AddHit(h);
            ResultsList->setSortingEnabled(true);
          },
          Qt::QueuedConnection);
      batch.clear();
    };
    cMessageSearch search(options, [&](const cSearchHit& hit) {
      batch.push_back(hit);
      // A batch is flushed at 64 hits; e.g. 150 hits arrive as 64, 64 and a final 22 from the
      // flush below.
      if (batch.size() >= 64) flush();
    }, &stop_);
    if (mailbox)
      search.SearchMailbox(path);
    else
      search.SearchFolder(path);
    flush();
    // Posted after the last batch, so queued order makes SearchDone run after every row has been
    // added.
    QMetaObject::invokeMethod(this, [this] { SearchDone(); }, Qt::QueuedConnection);
  });
}

void TfrmFindMessage::AddHit(const cSearchHit& hit) {
  auto* item = new TResultItem(ResultsList);
  item->setText(0, Q(hit.folder_caption));
  item->setIcon(0, TreeNodePicture(hit.folder_icon));
  item->setText(1, Q(hit.subject));
  item->setText(2, Q(hit.from_name));
  item->setText(3, Q(DateText(hit.date)));
  // The raw date value feeds TResultItem's sort for column 3.
  item->setData(3, kSortRole, hit.date);
  // The message reference is kept on column 0 for double click and RowRef.
  item->setData(0, kRefRole, Q(hit.message_ref));
}

void TfrmFindMessage::SearchDone() {
  // By now the worker has posted its last call, so the join returns promptly.
  if (worker_.joinable()) worker_.join();
  finished_ = true;
  btnStop->setEnabled(false);
  setWindowTitle("Find Message - Search Done");
  UpdateEnabled();
  // A window closed during a search was only hidden, and it is deleted now that the thread has
  // been joined.
  if (close_when_done_) deleteLater();
}

// Pumps events for up to 20 ms at a time so that queued batches and SearchDone run. Searching
// turns false only in SearchDone, so every row is listed on return.
void TfrmFindMessage::WaitForSearch() {
  while (Searching()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Only sets the flag; the button and title are updated when the worker ends and SearchDone runs.
void TfrmFindMessage::btnStopClick() { stop_ = true; }

// row counts top-level items in their current sorted order; a row out of range gives an empty
// string.
std::string TfrmFindMessage::RowRef(int row) const {
  QTreeWidgetItem* item = ResultsList->topLevelItem(row);
  return item ? S(item->data(0, kRefRole).toString()) : std::string();
}

void TfrmFindMessage::ResultsListDblClick(QTreeWidgetItem* item) {
  if (!item) return;
  std::string ref = S(item->data(0, kRefRole).toString());
  // Rows without a reference do nothing.
  if (!ref.empty()) OpenMessageWindow(ref);
}

void TfrmFindMessage::SaveLayout() {
  // Writes at most once per window, because closeEvent can run more than once when a search delays
  // the close.
  if (saved_ || !OptionsIni) return;
  saved_ = true;
  QHeaderView* header = ResultsList->header();
  std::vector<ColumnDesc> columns;
  for (int visual = 0; visual < 4; ++visual) {
    int c = header->logicalIndex(visual);
    ColumnDesc d;
    d.name = kColumnNames[c];
    d.position = visual;
    d.visible = !header->isSectionHidden(c);
    // A zero size, as for a column never laid out, saves the design width instead.
    d.width = header->sectionSize(c) > 0 ? header->sectionSize(c) : kDesignWidths[c];
    // Only the sort column records a sort; the other columns keep the ColumnDesc default.
    if (c == ResultsList->sortColumn())
      d.sort = ResultsList->header()->sortIndicatorOrder() == Qt::AscendingOrder ? ColumnSort::Ascending
                                                                                 : ColumnSort::Descending;
    columns.push_back(d);
  }
  SaveColumns(*OptionsIni, columns, kColumnsSection);
  OptionsIni->WriteInteger("FindWnd", "Height", height());
  OptionsIni->WriteInteger("FindWnd", "Width", width());
  OptionsIni->WriteInteger("FindWnd", "Left", x());
  OptionsIni->WriteInteger("FindWnd", "Top", y());
  // Saves the height of the first splitter pane, or the design value if there is none.
  OptionsIni->WriteInteger("FindWnd", "TopPanelHeight", splitter->sizes().value(0, kDesignTopPanel));
  OptionsIni->WriteBool("FindWnd", "CheckSubject", chkSearchSubject->isChecked());
  OptionsIni->WriteBool("FindWnd", "CheckAuthor", chkSearchAuthor->isChecked());
  OptionsIni->WriteBool("FindWnd", "CheckBody", chkSearchBody->isChecked());
}

void TfrmFindMessage::closeEvent(QCloseEvent* event) {
  SaveLayout();
  if (g_find == this) g_find = nullptr;
  if (Searching()) {
    // The search may be waiting for this thread (a mailbox password): it is
    // told to stop and the window goes when it has.
    stop_ = true;
    close_when_done_ = true;
    hide();
    event->ignore();
    return;
  }
  // No search is running, but a finished thread may not yet have been joined.
  StopWorker();
  event->accept();
}

// Escape goes through close, so the layout is saved and a running search is handled as it is for
// the close button.
void TfrmFindMessage::reject() { close(); }

// Brings an existing window forward rather than opening a second one.
void ShowFindMessage() {
  if (TfrmFindMessage* open = TfrmFindMessage::Instance()) {
    open->show();
    open->raise();
    open->activateWindow();
    return;
  }
  auto* window = new TfrmFindMessage(MainWindowWidget());
  // Made a separate top-level window over the main window rather than a child widget, so it stays
  // non-modal and can be moved on its own.
  window->setWindowFlag(Qt::Window);
  window->show();
}

}  // namespace qm
