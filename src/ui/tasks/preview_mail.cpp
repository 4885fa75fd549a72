/*
 * Shows the messages waiting on a server as a sortable list with a tick per row, and turns ticked
 * rows into fetch or erase tasks. The preview task drives it through the cPreviewWindowView
 * methods: BeginUpdate, any number of AddRow calls, EndUpdate, then SetStats and ShowAndFocus.
 * Each row keeps its message number, its key (unique-id or number), its size and its date in item
 * data roles. The buttons hand the ticked keys to StartFetch or StartDelete. The column layout and
 * window size are read from OptionsIni when the window is built and written back when the user
 * closes it.
 */
#include "ui/tasks/preview_mail.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "accounts/account_settings.h"
#include "shell/app_paths.h"
#include "shell/column_settings.h"
#include "transport/pop3_task.h"
#include "transport/preview_mail_task.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {

// These roles are stored on column 0 of each item; they must stay distinct from each other and
// from the roles Qt uses below Qt::UserRole.
constexpr int kNumberRole = Qt::UserRole + 1;
// What the tasks are given: the row's unique-id entry, or its number.
constexpr int kKeyRole = Qt::UserRole + 9;
constexpr int kSizeRole = Qt::UserRole + 2;
constexpr int kDateRole = Qt::UserRole + 3;
constexpr const char* kColumnsSection = "PreviewFrmColumns";
// The names are in Column enum order: index i is logical column i, and the name is the key under
// which that column's layout is saved.
const char* const kColumnNames[] = {"Tick", "Subject", "From", "To", "DateTime", "Size"};

class TPreviewItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Sorts on stored values where the shown text would mislead: DateTime by the date number, Size
  // by the byte count (so 900 sorts before 1200), and the tick column by check state. Every other
  // column sorts case-insensitively by text. Column 0 is used when the item is not in a tree.
  bool operator<(const QTreeWidgetItem& other) const override {
    int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    switch (column) {
      case TfrmPreviewMail::clnDateTime:
        return data(0, kDateRole).toDouble() < other.data(0, kDateRole).toDouble();
      case TfrmPreviewMail::clnSize:
        return data(0, kSizeRole).toLongLong() < other.data(0, kSizeRole).toLongLong();
      case TfrmPreviewMail::clnTick:
        return checkState(0) < other.checkState(0);
      default:
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }
  }
};

}  // namespace

TfrmPreviewMail::TfrmPreviewMail(QWidget* parent) : QWidget(parent) {
  setObjectName("TfrmPreviewMail");
  setWindowFlags(Qt::Window);
  setAttribute(Qt::WA_DeleteOnClose);
  StartFetch = QueueFetchSelected;
  StartDelete = QueueDeleteSelected;

  lstMsgs = new QTreeWidget(this);
  lstMsgs->setObjectName("lstMsgs");
  lstMsgs->setColumnCount(kColumnCount);
  lstMsgs->setHeaderLabels({"", " Subject", " From", " To", " DateTime", " Size"});
  lstMsgs->setRootIsDecorated(false);
  lstMsgs->setAllColumnsShowFocus(true);
  lstMsgs->setSortingEnabled(true);
  lstMsgs->header()->setSectionsMovable(true);
  lstMsgs->setColumnWidth(clnTick, 28);
  lstMsgs->setColumnWidth(clnSubject, 180);
  lstMsgs->setColumnWidth(clnFrom, 140);
  lstMsgs->setColumnWidth(clnTo, 120);
  lstMsgs->setColumnWidth(clnDateTime, 120);
  lstMsgs->setColumnWidth(clnSize, 70);
  lstMsgs->sortByColumn(clnDateTime, Qt::DescendingOrder);
  // A click anywhere on a row flips its tick.
  connect(lstMsgs, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item, int) { ToggleTick(lstMsgs->indexOfTopLevelItem(item)); });

  lblStats = new QLabel(this);
  lblStats->setObjectName("lblStats");
  auto* buttons = new QWidget(this);
  buttons->setObjectName("pnlButtons");
  buttons->setFixedHeight(34);
  btnErase = new QPushButton("&Erase selected", buttons);
  btnErase->setObjectName("btnErase");
  btnDownload = new QPushButton("&Download selected", buttons);
  btnDownload->setObjectName("btnDownload");
  btnClose = new QPushButton("&Close", buttons);
  btnClose->setObjectName("btnClose");
  // The button panel has no layout. Each button gets a fixed size here, at least 110 wide and 26
  // high, and resizeEvent places it.
  for (QPushButton* b : {btnErase, btnDownload, btnClose}) b->resize(std::max(b->sizeHint().width(), 110), 26);
  connect(btnErase, &QPushButton::clicked, this, &TfrmPreviewMail::btnEraseClick);
  connect(btnDownload, &QPushButton::clicked, this, &TfrmPreviewMail::btnDownloadClick);
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

  auto* root = new QVBoxLayout(this);
  root->addWidget(lstMsgs, 1);
  root->addWidget(lblStats);
  root->addWidget(buttons);

  // Centring comes after LoadLayout so that it uses the restored size.
  LoadLayout();
  if (QScreen* screen = QApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

TfrmPreviewMail::~TfrmPreviewMail() = default;

void TfrmPreviewMail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  QWidget* panel = btnErase->parentWidget();
  // With the panel 34 high and the buttons 26 high, top is 4. Subtracting panel->x() turns window
  // coordinates into panel ones: a window 700 wide, a button 110 wide and the panel at x 11 give
  // 284.
  int top = (panel->height() - btnErase->height()) / 2;
  // "Erase" stays centred on the window; the other two keep to the sides.
  btnErase->move((width() - btnErase->width()) / 2 - panel->x(), top);
  btnDownload->move(0, top);
  btnClose->move(panel->width() - btnClose->width(), top);
}

void TfrmPreviewMail::SetAccount(const std::string& account) { account_ = account; }
void TfrmPreviewMail::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void TfrmPreviewMail::BeginUpdate() {
  lstMsgs->setUpdatesEnabled(false);
  // Sorting is off while rows are added, so each insert does not trigger a re-sort. EndUpdate must
  // follow to sort once and turn painting back on.
  lstMsgs->setSortingEnabled(false);
}

void TfrmPreviewMail::EndUpdate() {
  lstMsgs->setSortingEnabled(true);
  // Re-sorts by whatever column and order the header shows now, which LoadLayout or the user may
  // have changed.
  lstMsgs->sortByColumn(lstMsgs->header()->sortIndicatorSection(), lstMsgs->header()->sortIndicatorOrder());
  lstMsgs->setUpdatesEnabled(true);
}

void TfrmPreviewMail::AddRow(const cPreviewRow& row) {
  auto* item = new TPreviewItem(QStringList{"", Q(row.Subject), Q(row.FromName), Q(row.To), Q(row.DateText),
                                            Q(row.SizeText)});
  // Without Qt::ItemIsUserCheckable the box is shown but does not react by itself; the itemClicked
  // handler does the toggling.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setCheckState(clnTick, Qt::Unchecked);
  item->setData(0, kNumberRole, row.Number);
  // Without a unique-id, the key is the message number as text: number 7 gives the key "7".
  item->setData(0, kKeyRole, Q(row.Key.empty() ? std::to_string(row.Number) : row.Key));
  // Size and date are kept as numbers so that TPreviewItem sorts them numerically.
  item->setData(0, kSizeRole, static_cast<qlonglong>(row.Size));
  item->setData(0, kDateRole, row.Date);
  item->setTextAlignment(clnSize, Qt::AlignRight | Qt::AlignVCenter);
  lstMsgs->addTopLevelItem(item);
}

void TfrmPreviewMail::SetStats(const std::string& text) { lblStats->setText(Q(text)); }

void TfrmPreviewMail::ShowAndFocus() {
  show();
  raise();
  activateWindow();
}

int TfrmPreviewMail::RowCount() const { return lstMsgs->topLevelItemCount(); }

bool TfrmPreviewMail::RowTicked(int row) const {
  QTreeWidgetItem* item = lstMsgs->topLevelItem(row);
  return item && item->checkState(clnTick) == Qt::Checked;
}

int TfrmPreviewMail::RowNumber(int row) const {
  QTreeWidgetItem* item = lstMsgs->topLevelItem(row);
  return item ? item->data(0, kNumberRole).toInt() : -1;
}

void TfrmPreviewMail::ToggleTick(int row) {
  QTreeWidgetItem* item = lstMsgs->topLevelItem(row);
  if (!item) return;
  item->setCheckState(clnTick, item->checkState(clnTick) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

StringList TfrmPreviewMail::TakeTickedRows(bool leaves_server) {
  StringList numbers;
  std::vector<int> taken;
  // Walks from the last row down, so taking a row out does not shift the rows still to be visited.
  // Only rows whose key gives a positive MessageNumberOf are recorded for renumbering, because
  // unique-id keys stay valid.
  for (int row = lstMsgs->topLevelItemCount() - 1; row >= 0; --row) {
    if (!RowTicked(row)) continue;
    const std::string key = S(lstMsgs->topLevelItem(row)->data(0, kKeyRole).toString());
    numbers.push_back(key);
    if (MessageNumberOf(key) > 0) taken.push_back(RowNumber(row));
    delete lstMsgs->takeTopLevelItem(row);
  }
  // The server numbers its messages afresh once these are gone, so a later
  // erase or download from this window must name the new numbers, not
  // someone else's message.
  if (leaves_server && !taken.empty()) {
    // Each numbered row that is left drops by the count of taken numbers below its own. With 2 and
    // 5 taken, number 7 becomes 5, number 3 becomes 2 and number 1 stays 1.
    std::sort(taken.begin(), taken.end());
    for (int row = 0; row < lstMsgs->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = lstMsgs->topLevelItem(row);
      const int number = item->data(0, kNumberRole).toInt();
      if (MessageNumberOf(S(item->data(0, kKeyRole).toString())) <= 0) continue;  // named by unique-id
      const auto below = std::lower_bound(taken.begin(), taken.end(), number) - taken.begin();
      item->setData(0, kNumberRole, number - static_cast<int>(below));
      // The key is renumbered too, since the key is what the tasks receive for numbered rows.
      item->setData(0, kKeyRole, number - static_cast<int>(below));
    }
  }
  return numbers;
}

void TfrmPreviewMail::btnDownloadClick() {
  // Messages leave the server only when the account does not leave mail there, so only then are
  // the remaining rows renumbered. With nothing ticked, no task starts.
  StringList numbers = TakeTickedRows(!LoadAccount(account_, false).LeaveMailOnServer);
  if (numbers.empty()) return;
  if (StartFetch) StartFetch(account_, numbers);
  ShowAndFocus();
}

void TfrmPreviewMail::btnEraseClick() {
  if (QMessageBox::question(this, "Delete selected msgs", "Are you sure you want to erase the selected messages?",
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // Erased messages always leave the server, so the rows that are left are always renumbered.
  StringList numbers = TakeTickedRows(true);
  if (StartDelete) StartDelete(account_, numbers);
  ShowAndFocus();
}

void TfrmPreviewMail::LoadLayout() {
  int width = OptionsIni ? OptionsIni->ReadInteger("PreviewForm", "Width", 700) : 700;
  int height = OptionsIni ? OptionsIni->ReadInteger("PreviewForm", "Height", 400) : 400;
  resize(width, height);
  // Without a saved column section, the designed widths, order and DateTime-descending sort stay
  // as built.
  if (!OptionsIni || !OptionsIni->SectionExists(kColumnsSection)) return;
  std::vector<ColumnDesc> columns;
  QHeaderView* header = lstMsgs->header();
  // The current header state is the starting value handed to LoadColumns for each column.
  for (int i = 0; i < kColumnCount; ++i) {
    ColumnDesc c;
    c.name = kColumnNames[i];
    c.width = header->sectionSize(i);
    c.position = header->visualIndex(i);
    c.visible = !header->isSectionHidden(i);
    columns.push_back(c);
  }
  LoadColumns(*OptionsIni, columns, kColumnsSection);
  // Moving the columns in ascending order of target position puts each one in place without a
  // later move displacing it, provided the saved positions are distinct. Positions are clamped to
  // 0..5, and names not in kColumnNames are skipped.
  std::sort(columns.begin(), columns.end(),
            [](const ColumnDesc& a, const ColumnDesc& b) { return a.position < b.position; });
  int sort_column = clnDateTime;
  Qt::SortOrder sort_order = Qt::DescendingOrder;
  for (int pos = 0; pos < static_cast<int>(columns.size()); ++pos) {
    const ColumnDesc& c = columns[static_cast<size_t>(pos)];
    int logical = -1;
    for (int i = 0; i < kColumnCount; ++i)
      if (c.name == kColumnNames[i]) logical = i;
    if (logical < 0) continue;
    header->moveSection(header->visualIndex(logical), std::clamp(c.position, 0, kColumnCount - 1));
    header->setSectionHidden(logical, !c.visible);
    // A width of 0 or less keeps the current width. The last column saved with a sort order
    // decides the sort.
    if (c.width > 0) header->resizeSection(logical, c.width);
    if (c.sort != ColumnSort::None) {
      sort_column = logical;
      sort_order = c.sort == ColumnSort::Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
  }
  lstMsgs->sortByColumn(sort_column, sort_order);
}

void TfrmPreviewMail::SaveLayout() {
  if (!OptionsIni) return;
  OptionsIni->WriteInteger("PreviewForm", "Height", height());
  OptionsIni->WriteInteger("PreviewForm", "Width", width());
  QHeaderView* header = lstMsgs->header();
  std::vector<ColumnDesc> columns;
  // Walks the visual positions, so each saved position is where the user sees the column. Only the
  // header's sort column gets a sort value.
  for (int pos = 0; pos < kColumnCount; ++pos) {
    int logical = header->logicalIndex(pos);
    ColumnDesc c;
    c.name = kColumnNames[logical];
    c.visible = !header->isSectionHidden(logical);
    c.width = header->sectionSize(logical);
    c.position = pos;
    if (header->sortIndicatorSection() == logical)
      c.sort = header->sortIndicatorOrder() == Qt::DescendingOrder ? ColumnSort::Descending : ColumnSort::Ascending;
    columns.push_back(c);
  }
  SaveColumns(*OptionsIni, columns, kColumnsSection);
}

// The window has no parent. It is freed by DestroyPreviewWindowView or, once shown, by closing it
// through WA_DeleteOnClose.
cPreviewWindowView* CreatePreviewWindowView() { return new TfrmPreviewMail; }

void DestroyPreviewWindowView(cPreviewWindowView* window) {
  if (auto* preview = dynamic_cast<TfrmPreviewMail*>(window)) {
    // Gone without asking: the partly filled window never becomes the user's.
    preview->setAttribute(Qt::WA_DeleteOnClose, false);
    // hide() sends no close event, so closeEvent and SaveLayout do not run and the stored layout
    // is left untouched. deleteLater frees the window from the event loop. Views of any other type
    // are ignored.
    preview->hide();
    preview->deleteLater();
  }
}

void TfrmPreviewMail::closeEvent(QCloseEvent* event) {
  // The layout is saved on every user close, just before WA_DeleteOnClose deletes the window.
  SaveLayout();
  event->accept();
}

}  // namespace qm
