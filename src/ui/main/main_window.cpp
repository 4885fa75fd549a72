// TfrmMain: creation, layout and its saving, the status bar, offline mode,
// keyboard, minimising and the close sequence.
#include "ui/main/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "contacts/contacts_ui.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/column_settings.h"
#include "shell/font_settings.h"
#include "shell/hand_off.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_stats.h"
#include "store/ref_list.h"
#include "store/store_ui.h"
#include "transport/task_queue.h"
#include "transport/task_starter.h"
#include "ui/compose/compose_entry.h"
#include "ui/widgets/html_display.h"
#include "ui/main/main_error_guard.h"
#include "ui/main/main_folder_tree.h"
#include "ui/main/main_message_list.h"
#include "ui/main/main_panes.h"
#include "ui/main/main_task_host.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/widgets/font_setting.h"
#include "ui/widgets/qt_text.h"
#include "ui/main/ui_store_bridge.h"
#include "ui/widgets/window_entry_points.h"

namespace qm {

namespace {

// The single live main window: the constructor sets it, and the destructor clears it only if it
// still points at that window; Instance returns it and can return null.
TfrmMain* g_main = nullptr;

// Designed sizes.
constexpr int kDesignLeft = 8, kDesignTop = 13, kDesignWidth = 792, kDesignHeight = 547;
constexpr int kDesignLeftPaneWidth = 200, kDesignContactsHeight = 145, kDesignMsgBodyHeight = 226;
// Indexed by logical column, with kMsgColumnCount entries; DesignColumnWidth overrides the
// attachments entry with 20.
const int kDesignColumnWidths[kMsgColumnCount] = {148, 83, 71, 20, 101, 52, 97};

// The designed widths fit an 8-point font 13 pixels high; larger desktop
// fonts widen them so that sizes and dates are not cut.
int DesignColumnWidth(int column, const QFontMetrics& fm) {
  // A 16-pixel font gives a scale of 16/13 ≈ 1.23, so the first column's 148 becomes 182; fonts
  // under 13 pixels keep a scale of 1, so widths never go below the design.
  double scale = std::max(1.0, fm.height() / 13.0);
  int width = static_cast<int>(kDesignColumnWidths[column] * scale);
  // Attachments stays 20 whatever the font, in line with its Fixed resize mode.
  if (column == clnAttachments) return 20;
  // Size and date get at least the width of a wide sample string plus 12 pixels, so the scaled
  // width is raised when the text measures wider.
  if (column == clnSize) width = std::max(width, fm.horizontalAdvance("1,023.99 KB") + 12);
  if (column == clnDateTime) width = std::max(width, fm.horizontalAdvance("12/31/2026 23:59") + 12);
  return width;
}

}  // namespace

TfrmMain* TfrmMain::Instance() { return g_main; }

// Commands are created before ApplyStandardShortcuts, ApplyViewToggles and SetTrayIconShown look
// them up through Command, and the status bar exists before SetWorkingOffline sets its picture;
// the folder tree is built last, after the listener, store bridge, task starter and task host are
// in place.
TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  g_main = this;
  setObjectName("frmMain");
  setWindowTitle("Torvane Quillmar");

  // 1. Fields.
  show_full_name_ = OptionsIni && OptionsIni->ReadBool("Options", "ShowFullName", false);

  CreatePanes();
  CreateCommands();
  ApplyStandardShortcuts();
  CreateMenusAndToolbar();
  CreateStatusBar();
  CreateTray();
  ConnectCommands();
  ConnectContactCommands();

  // 2. Toolbar and menu layout.
  toolbar_state_at_start_ = saveState();
  if (FileExists(MainToolbarFile)) {
    IniFile ini(MainToolbarFile);
    // The state is stored as base64; a missing or empty key decodes to nothing, and restoreState
    // is then skipped.
    QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(ini.ReadString("Layout", "State", "")));
    if (!state.isEmpty()) restoreState(state);
  }
  // Captured again after the restore, so closeEvent writes the toolbar file only when the layout
  // has changed since start.
  toolbar_state_at_start_ = saveState();

  // 3. Timers.
  tmrMarkRead = new QTimer(this);
  tmrMarkRead->setObjectName("tmrMarkRead");
  // Repeating timer; its interval comes from SetMarkRead below.
  tmrMarkRead->setSingleShot(false);
  connect(tmrMarkRead, &QTimer::timeout, this, Guarded([this] { tmrMarkReadTimer(); }));
  tmrCheckMail = new QTimer(this);
  tmrCheckMail->setObjectName("tmrCheckMail");
  connect(tmrCheckMail, &QTimer::timeout, this, Guarded([this] { tmrCheckMailTimer(); }));
  // Without an options file, mark-read is on at 3 seconds and the periodic check is off with a
  // 5-minute interval.
  SetMarkRead(!OptionsIni || OptionsIni->ReadBool("Options", "MarkMsgRead", true),
              OptionsIni ? OptionsIni->ReadInteger("Options", "MarkMsgReadTimeout", 3) : 3);
  SetCheckMailTimer(OptionsIni && OptionsIni->ReadBool("Options", "VerifyMail", false),
                    OptionsIni ? OptionsIni->ReadInteger("Options", "VerifyMailInterval", 5) : 5);

  // 4. Geometry, 5. columns, 6. view toggles.
  RestoreLayout();
  RestoreColumns();
  ApplyViewToggles();

  // 7. Tray.
  SetTrayState(TrayState::Normal, "Torvane Quillmar", true);
  SetTrayIconShown(!OptionsIni || OptionsIni->ReadBool("Options", "ShowTrayIcon", true));

  // 8. Contact pane, 9. offline, 10. fonts.
  ReloadContactPane();
  SetWorkingOffline(OptionsIni && OptionsIni->ReadBool("MainWnd", "WorkingOffline", false));
  ApplyFonts();

  // Application-wide, so eventFilter sees key presses for every widget; it keeps only those aimed
  // at this window.
  qApp->installEventFilter(this);

  // 11. The tree (which may ask for the first account and selects a node).
  tree_listener_ = MakeMainTreeListener(this);
  FolderTree().AddListener(tree_listener_.get());
  InstallUiStoreBridge(this);
  // A starter installed earlier is kept; the window installs one only when none exists.
  if (!GetMailTaskStarter()) InstallTaskStarter();
  task_host_ = InstallMainTaskHost(this);
  RunGuarded([] { BuildFolderTree(); });
  // The root is expanded only if building the tree produced one.
  if (QTreeWidgetItem* root = lstFolders->topLevelItem(0)) root->setExpanded(true);
  lstMsgs->setFocus();
  UpdateCommands();
}

// Unregisters what the constructor registered; the global task host is cleared only while it still
// points at this window's host, so a host installed elsewhere stays.
TfrmMain::~TfrmMain() {
  qApp->removeEventFilter(this);
  ++fill_generation_;
  RemoveUiStoreBridge(this);
  if (tree_listener_) FolderTree().RemoveListener(tree_listener_.get());
  if (task_host_ && GetTaskHost() == task_host_.get()) SetTaskHost(nullptr);
  if (g_main == this) g_main = nullptr;
}

// --- Panes ----------------------------------------------------------------------

void TfrmMain::CreatePanes() {
  LeftPane = new QWidget(this);
  LeftPane->setObjectName("LeftPane");
  // Left side: the folder tree above the contact pane (group combo over contact list), split
  // vertically.
  lstFolders = new TFolderTreeWidget(this, LeftPane);
  ContactPanePanel = new QWidget(LeftPane);
  ContactPanePanel->setObjectName("ContactPanePanel");
  cboContactGroups = new QComboBox(ContactPanePanel);
  cboContactGroups->setObjectName("cboContactGroups");
  lstContacts = new QListWidget(ContactPanePanel);
  lstContacts->setObjectName("lstContacts");
  lstContacts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstContacts->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* contact_layout = new QVBoxLayout(ContactPanePanel);
  contact_layout->setContentsMargins(0, 2, 0, 0);
  contact_layout->setSpacing(2);
  contact_layout->addWidget(cboContactGroups);
  contact_layout->addWidget(lstContacts, 1);
  leftSplitter = new QSplitter(Qt::Vertical, LeftPane);
  leftSplitter->setObjectName("leftSplitter");
  leftSplitter->addWidget(lstFolders);
  leftSplitter->addWidget(ContactPanePanel);
  // When the left pane resizes, the folder tree takes the change and the contact pane keeps its
  // height.
  leftSplitter->setStretchFactor(0, 1);
  leftSplitter->setStretchFactor(1, 0);
  // Dragging a handle can never shrink either pane to nothing.
  leftSplitter->setChildrenCollapsible(false);
  auto* left_layout = new QVBoxLayout(LeftPane);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->addWidget(leftSplitter);

  RightPanel = new QWidget(this);
  RightPanel->setObjectName("RightPanel");
  auto* list_view = new TMsgListView(this, RightPanel);
  lstMsgs = list_view;
  lstMsgs->setObjectName("lstMsgs");
  msgModel = new TMsgListModel(this);
  msgModel->SetShowFullName(show_full_name_);
  lstMsgs->setModel(msgModel);
  lstMsgs->setRootIsDecorated(false);
  lstMsgs->setUniformRowHeights(true);
  lstMsgs->setItemsExpandable(false);
  lstMsgs->setAllColumnsShowFocus(true);
  lstMsgs->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lstMsgs->setSelectionBehavior(QAbstractItemView::SelectRows);
  lstMsgs->setSortingEnabled(true);
  lstMsgs->setDragEnabled(true);
  lstMsgs->setDragDropMode(QAbstractItemView::DragOnly);
  lstMsgs->setContextMenuPolicy(Qt::CustomContextMenu);
  lstMsgs->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstMsgs->header()->setSectionsMovable(true);
  // With no stretching of the last section, Subject alone (set to Stretch below) takes the spare
  // width.
  lstMsgs->header()->setStretchLastSection(false);
  // The attachments column stays at its width; the user cannot resize it.
  lstMsgs->header()->setSectionResizeMode(clnAttachments, QHeaderView::Fixed);
  // Subject takes what the other columns leave; its stored width no longer rules.
  lstMsgs->header()->setSectionResizeMode(clnSubject, QHeaderView::Stretch);
  lstMsgs->header()->setMinimumSectionSize(20);
  // Initial widths; RestoreColumns later replaces them with the stored ones.
  for (int c = 0; c < kMsgColumnCount; ++c)
    lstMsgs->header()->resizeSection(c, DesignColumnWidth(c, lstMsgs->fontMetrics()));
  // Default sort: date, newest first.
  lstMsgs->header()->setSortIndicator(clnDateTime, Qt::DescendingOrder);

  MsgBodyPanel = new QWidget(RightPanel);
  MsgBodyPanel->setObjectName("MsgBodyPanel");
  // The frame reads its own settings (colours, fonts, header pane) here.
  MsgViewer = new TfraMessageViewer(MsgBodyPanel, true);
  auto* body_layout = new QVBoxLayout(MsgBodyPanel);
  body_layout->setContentsMargins(0, 0, 0, 0);
  body_layout->addWidget(MsgViewer);
  msgPaneSplitter = new QSplitter(Qt::Vertical, RightPanel);
  msgPaneSplitter->setObjectName("msgPaneSplitter");
  msgPaneSplitter->addWidget(lstMsgs);
  msgPaneSplitter->addWidget(MsgBodyPanel);
  msgPaneSplitter->setStretchFactor(0, 1);
  msgPaneSplitter->setChildrenCollapsible(false);
  auto* right_layout = new QVBoxLayout(RightPanel);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->addWidget(msgPaneSplitter);

  mainSplitter = new QSplitter(Qt::Horizontal, this);
  mainSplitter->setObjectName("mainSplitter");
  mainSplitter->addWidget(LeftPane);
  mainSplitter->addWidget(RightPanel);
  // Extra width goes to the right panel; the left pane keeps its width.
  mainSplitter->setStretchFactor(1, 1);
  mainSplitter->setChildrenCollapsible(false);

  // Full-screen viewing puts the body pane on a page of its own.
  auto* stack = new QStackedWidget(this);
  stack->setObjectName("pnlClient");
  // Page 0 holds the splitter layout and page 1 the full-screen page; SetFullScreen reaches the
  // latter as widget(1), so this order must stay.
  stack->addWidget(mainSplitter);
  auto* full_page = new QWidget(stack);
  full_page->setObjectName("pnlFullScreen");
  auto* full_layout = new QVBoxLayout(full_page);
  full_layout->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(full_page);
  setCentralWidget(stack);

  connect(lstFolders, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    // Changes made while selecting_ is set, or to no item, do not select a node.
    if (selecting_ || !item) return;
    RunGuarded([&] { SelectNode(NodeOf(item)); });
  });
  connect(lstFolders, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { RunGuarded([&] { lstFoldersContextMenu(p); }); });
  connect(lstMsgs->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { RunGuarded([&] { lstMsgsFocusChanged(); }); });
  // Selection changes only refresh command states; current-row changes go through
  // lstMsgsFocusChanged above.
  connect(lstMsgs->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateCommands(); });
  connect(lstMsgs, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { RunGuarded([&] { lstMsgsContextMenu(p); }); });
  connect(lstMsgs, &QAbstractItemView::doubleClicked, this, Guarded([this] {
            // An unfinished message is opened to be finished, not read.
            const std::string account = AccountOfNode(SelectedNode());
            // True only when the selected node is its account's Unfinished mailbox; a node with no
            // account always opens the message in a window.
            const bool unfinished = !account.empty() && SelectedNode() == FindStandardMailbox(account, "Unfinished");
            if (QAction* a = Command(unfinished ? "popMsgs_ContinueEditing" : "mnuMessage_OpenInWindow")) a->trigger();
          }));
  connect(lstMsgs->header(), &QHeaderView::sectionMoved, this, [this] { UpdateCommands(); });
  connect(cboContactGroups, &QComboBox::currentIndexChanged, this, Guarded([this] { cboContactGroupsChange(); }));
  connect(lstContacts, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { RunGuarded([&] { lstContactsContextMenu(p); }); });
  connect(lstContacts, &QListWidget::itemDoubleClicked, this, Guarded([this] { ContactSendMail(); }));
}

// Four panels from left to right: the tasks picture, the status text (which takes spare width),
// the online picture and the counters.
void TfrmMain::CreateStatusBar() {
  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(true);
  pnlTasks = new TStatusPanel(20, bar);
  pnlTasks->setObjectName("pnlTasks");
  pnlStatusText = new QLabel(bar);
  pnlStatusText->setObjectName("pnlStatusText");
  pnlStatusText->setMinimumWidth(280);
  pnlOnline = new TStatusPanel(22, bar);
  pnlOnline->setObjectName("pnlOnline");
  pnlCounters = new QLabel(bar);
  pnlCounters->setObjectName("pnlCounters");
  pnlCounters->setMinimumWidth(50);
  bar->addWidget(pnlTasks);
  bar->addWidget(pnlStatusText, 1);
  bar->addWidget(pnlOnline);
  bar->addWidget(pnlCounters);
  setStatusBar(bar);
  // Double-clicking the online picture switches offline mode on or off.
  pnlOnline->OnDoubleClick = [this] { RunGuarded([&] { SetWorkingOffline(!working_offline_); }); };
  // Shows the existing tasks window, or opens one only while tasks are running; otherwise the
  // click does nothing.
  pnlTasks->OnClick = [this] {
    if (TasksWindow)
      TasksWindow->View().ShowWindow(true);
    else if (TasksRunning())
      ShowTaskWindow();
  };
}

// --- Layout -------------------------------------------------------------------

void TfrmMain::RestoreLayout() {
  // ini may be null; every read then falls back to the designed value.
  IniFile* ini = OptionsIni.get();
  auto read = [&](const char* key, int def) { return ini ? ini->ReadInteger("MainWnd", key, def) : def; };
  QRect r(read("Left", kDesignLeft), read("Top", kDesignTop), read("Width", kDesignWidth),
          read("Height", kDesignHeight));
  // A layout saved on a larger screen must not leave the window out of reach.
  if (QScreen* screen = QApplication::primaryScreen()) {
    QRect avail = screen->availableGeometry();
    // First start: the designed size is tiny on today's screens.
    if (!ini || !ini->ValueExists("MainWnd", "Width")) {
      // On a 1920×1040 available area this gives max(min(792, 1920), 1280) = 1280 by max(min(547,
      // 1040), 693) = 693, centred on the screen.
      r.setSize(QSize(std::max(std::min(kDesignWidth, avail.width()), avail.width() * 2 / 3),
                      std::max(std::min(kDesignHeight, avail.height()), avail.height() * 2 / 3)));
      r.moveCenter(avail.center());
    }
    // The size is clamped first so that the position clamps below always have a valid range.
    r.setWidth(std::min(r.width(), avail.width()));
    r.setHeight(std::min(r.height(), avail.height()));
    // Wholly on the screen, not just touching it: a window reaching past the
    // edge hides its own right-hand columns.
    r.moveLeft(std::clamp(r.left(), avail.left(), avail.left() + avail.width() - r.width()));
    // With 1920 pixels available and a width of 1280, a saved left of 1500 becomes 640 and one of
    // -50 becomes 0; the top is treated the same way.
    r.moveTop(std::clamp(r.top(), avail.top(), avail.top() + avail.height() - r.height()));
  }
  setGeometry(r);
  int left = read("LeftPaneWidth", kDesignLeftPaneWidth);
  // The right side gets the rest of the width but at least 100 pixels: a width of 1280 with a left
  // pane of 200 gives {200, 1080}.
  mainSplitter->setSizes({left, std::max(100, r.width() - left)});
  int contacts = read("ContactsPaneHeight", kDesignContactsHeight);
  // The setting is the lower pane's height; the upper part gets the rest of the window height, at
  // least 50.
  leftSplitter->setSizes({std::max(50, r.height() - contacts), contacts});
  int body = read("MsgBodyHeight", kDesignMsgBodyHeight);
  msgPaneSplitter->setSizes({std::max(50, r.height() - body), body});
  // Maximising is applied after the normal geometry is set, so un-maximising returns to the
  // restored rectangle.
  if (ini && ini->ReadBool("MainWnd", "Maximized", false)) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::SaveLayout() {
  if (!OptionsIni) return;
  IniFile& ini = *OptionsIni;
  ini.WriteBool("MainWnd", "WorkingOffline", working_offline_);
  ini.WriteString("MainWnd", "LastSelGroup", S(cboContactGroups->currentText()));
  bool maximised = isMaximized();
  // While maximised, the normal geometry is stored, so the next start gets a usable rectangle plus
  // the Maximized flag.
  QRect r = maximised ? normalGeometry() : geometry();
  ini.WriteInteger("MainWnd", "Left", r.left());
  ini.WriteInteger("MainWnd", "Top", r.top());
  ini.WriteInteger("MainWnd", "Height", r.height());
  ini.WriteInteger("MainWnd", "Width", r.width());
  // Pane sizes are written only while the pane is shown, because a hidden pane's splitter size is
  // not the user's choice; the left pane is also saved while the whole window is hidden.
  if (LeftPane->isVisible() || !isVisible()) ini.WriteInteger("MainWnd", "LeftPaneWidth", mainSplitter->sizes().value(0));
  if (ContactPanePanel->isVisible())
    ini.WriteInteger("MainWnd", "ContactsPaneHeight", leftSplitter->sizes().value(1));
  if (MsgBodyPanel->isVisible()) ini.WriteInteger("MainWnd", "MsgBodyHeight", msgPaneSplitter->sizes().value(1));
  ini.WriteBool("MainWnd", "Maximized", maximised);
  ini.WriteBool("View", "ContactsPaneVisible", Command("mnuView_ContactPane")->isChecked());
  ini.WriteBool("View", "StatusBarVisible", Command("mnuView_Statusbar")->isChecked());
  ini.WriteBool("View", "MsgBodyVisible", Command("mnuView_MsgBody")->isChecked());
  ini.WriteBool("View", "MailboxStatsVisible", Command("mnuView_MailboxStats")->isChecked());
  SaveColumnLayout();
}

void TfrmMain::RestoreColumns() {
  // Defaults are set first (design widths, identity order, date descending), so LoadColumns only
  // overrides what the section holds.
  std::vector<ColumnDesc> cols(kMsgColumnCount);
  for (int c = 0; c < kMsgColumnCount; ++c) {
    cols[c].name = MsgColumnName(c);
    cols[c].width = DesignColumnWidth(c, lstMsgs->fontMetrics());
    cols[c].position = c;
    cols[c].sort = c == clnDateTime ? ColumnSort::Descending : ColumnSort::None;
  }
  if (OptionsIni && OptionsIni->SectionExists("MainWndColumns")) LoadColumns(*OptionsIni, cols, "MainWndColumns");
  QHeaderView* h = lstMsgs->header();
  // Positions: place columns in display order.
  std::vector<int> order(kMsgColumnCount);
  for (int c = 0; c < kMsgColumnCount; ++c) order[c] = c;
  // A stable sort keeps logical order among equal positions: positions {2, 0, 1, …} give order {1,
  // 2, 0, …}, so logical column 1 is shown first.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cols[a].position < cols[b].position; });
  for (int visual = 0; visual < kMsgColumnCount; ++visual) {
    int logical = order[visual];
    int from = h->visualIndex(logical);
    // Slots are filled left to right, so the wanted column always sits at or after the current
    // slot, and each move settles one slot.
    if (from != visual) h->moveSection(from, visual);
  }
  user_column_visible_.assign(kMsgColumnCount, true);
  for (int c = 0; c < kMsgColumnCount; ++c) {
    // Stored widths under 20 are raised to 20; attachments keeps its fixed width.
    if (c != clnAttachments) h->resizeSection(c, std::max(20, cols[c].width));
    h->setSectionHidden(c, !cols[c].visible);
    // The user's choice is kept apart from the header's hidden state so that SaveColumnLayout can
    // write it for To and Account.
    user_column_visible_[c] = cols[c].visible;
    if (cols[c].sort != ColumnSort::None)
      h->setSortIndicator(c, cols[c].sort == ColumnSort::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
}

void TfrmMain::SaveColumnLayout() {
  if (!OptionsIni) return;
  QHeaderView* h = lstMsgs->header();
  std::vector<ColumnDesc> cols(kMsgColumnCount);
  for (int visual = 0; visual < kMsgColumnCount; ++visual) {
    // Entries are written in display order, one per visual slot, under the logical column's name;
    // RestoreColumns reads their positions back.
    int c = h->logicalIndex(visual);
    ColumnDesc& d = cols[visual];
    d.name = MsgColumnName(c);
    d.position = visual;
    // To and Account follow the column mode; their own setting is kept.
    d.visible = (c == clnTo || c == clnAccount) ? user_column_visible_[c] : !h->isSectionHidden(c);
    d.width = h->isSectionHidden(c) ? h->defaultSectionSize() : h->sectionSize(c);
    // A hidden column's stored width is its section size, at least 20.
    if (h->isSectionHidden(c)) d.width = std::max(20, h->sectionSize(c));
    // Only the column with the sort indicator gets a direction; every other column stores None.
    d.sort = h->sortIndicatorSection() == c
                 ? (h->sortIndicatorOrder() == Qt::AscendingOrder ? ColumnSort::Ascending : ColumnSort::Descending)
                 : ColumnSort::None;
  }
  SaveColumns(*OptionsIni, cols, "MainWndColumns");
}

void TfrmMain::ApplyViewToggles() {
  // Each toggle defaults to shown when the key or the options file is missing.
  auto read = [](const char* key) { return !OptionsIni || OptionsIni->ReadBool("View", key, true); };
  Command("mnuView_ContactPane")->setChecked(read("ContactsPaneVisible"));
  Command("mnuView_MessageHeaders")->setChecked(read("MessageHeadersVisible"));
  Command("mnuView_Statusbar")->setChecked(read("StatusBarVisible"));
  Command("mnuView_MsgBody")->setChecked(read("MsgBodyVisible"));
  Command("mnuView_MailboxStats")->setChecked(read("MailboxStatsVisible"));
  ContactPanePanel->setVisible(Command("mnuView_ContactPane")->isChecked());
  statusBar()->setVisible(Command("mnuView_Statusbar")->isChecked());
  MsgBodyPanel->setVisible(Command("mnuView_MsgBody")->isChecked());
  bool stats = Command("mnuView_MailboxStats")->isChecked();
  // Folder tree columns 1 and 2 follow the mailbox statistics toggle together.
  lstFolders->setColumnHidden(1, !stats);
  lstFolders->setColumnHidden(2, !stats);
}

void TfrmMain::ApplyFonts() {
  FontDesc desc;
  if (!OptionsIni || !OptionsIni->SectionExists("MainWindowFont")) return;  // the desktop's own
  LoadFont(*OptionsIni, desc, "MainWindowFont");
  // Only these four widgets get the chosen font; the viewer and the status bar keep theirs.
  for (QWidget* w : std::initializer_list<QWidget*>{cboContactGroups, lstFolders, lstContacts, lstMsgs})
    ApplyFontSetting(w, desc);
}

// --- Switches the Options dialog sets --------------------------------------------

void TfrmMain::SetCheckMailTimer(bool enabled, int minutes) {
  // Converts minutes to milliseconds, with a minimum of one minute: 0 or a negative value gives
  // 60000.
  tmrCheckMail->setInterval(std::max(1, minutes) * 60000);
  if (enabled)
    tmrCheckMail->start();
  else
    tmrCheckMail->stop();
}

void TfrmMain::SetMarkRead(bool on, int seconds) {
  mark_read_ = on;
  // Negative seconds become 0; 3 seconds gives 3000 ms.
  shown_mark_read_interval_ = std::max(0, seconds) * 1000;
  tmrMarkRead->setInterval(shown_mark_read_interval_);
}

void TfrmMain::SetShowFullName(bool on) {
  show_full_name_ = on;
  // The model is told as well, so the list shows names in the new form.
  msgModel->SetShowFullName(on);
}

// --- Offline and status ---------------------------------------------------------

void TfrmMain::SetWorkingOffline(bool offline) {
  working_offline_ = offline;
  // The setting is written at once, so the file holds it even if SaveLayout is never reached.
  if (OptionsIni) OptionsIni->WriteBool("MainWnd", "WorkingOffline", offline);
  pnlOnline->SetPicture(OnlinePicture(offline));
  pnlOnline->setToolTip(offline ? "Working offline" : "Online");
  if (QAction* a = Command("mnuFile_WorkOffline")) a->setChecked(offline);
}

// Returns true when online. When offline it returns false without asking unless ask is set; on Yes
// it goes online and returns true.
bool TfrmMain::AskToGoOnline(bool ask) {
  if (!working_offline_) return true;
  if (!ask) return false;
  if (QMessageBox::question(this, "Working offline", "You are now working offline. Return to online mode?",
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return false;
  SetWorkingOffline(false);
  return true;
}

void TfrmMain::SetTasksRunning(bool running) {
  tasks_running_ = running;
  pnlTasks->SetPicture(running ? TasksRunningPicture() : QIcon());
  pnlTasks->setToolTip(running ? "Tasks running" : "");
}

// Still true while the tasks window exists after its run has ended, and this is what leads
// closeEvent to deal with that window.
bool TfrmMain::TasksRunning() const { return tasks_running_ || TasksWindow != nullptr; }

void TfrmMain::SetStatusText(const QString& text) { pnlStatusText->setText(text); }

// --- Keyboard and minimising ------------------------------------------------------

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    // Keys are taken only for this window's widgets, and never while a modal dialog is open.
    if (w && w->window() == this && !QApplication::activeModalWidget()) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The keypad flag is dropped so the checks below see the same modifiers whether or not a key
      // came from the keypad.
      Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
      if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier && full_screen_) {
        SetFullScreen(false);
        return true;
      }
      // Space scrolls the viewer down 80 pixels from anywhere in the window and is consumed, so
      // the focused widget never receives it.
      if (key->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        QScrollBar* bar = MsgViewer->MsgViewer->verticalScrollBar();
        bar->setValue(bar->value() + 80);
        return true;
      }
      // Ctrl+A selects every message only while the list has focus; anywhere else it passes
      // through.
      if (key->key() == Qt::Key_A && mods == Qt::ControlModifier && lstMsgs->hasFocus()) {
        lstMsgs->selectAll();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized()) {
    bool to_tray = OptionsIni && OptionsIni->ReadBool("Options", "MinToTray", false);
    // Queued rather than direct, so the hide runs from the event loop after this state change has
    // been delivered.
    if (to_tray && TrayUsable()) QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
  }
}

// --- Full screen ---------------------------------------------------------------

void TfrmMain::SetFullScreen(bool on) {
  auto* stack = static_cast<QStackedWidget*>(centralWidget());
  QWidget* full_page = stack->widget(1);
  // Sets the check state again so the toolbar button matches even when the request repeats the
  // current mode.
  if (on == full_screen_) {
    Command("tbViewFullScreen")->setChecked(on);
    return;
  }
  if (on && !MsgBodyPanel->isVisible()) {
    // No body pane to enlarge: the message gets its own window.
    Command("tbViewFullScreen")->setChecked(false);
    int row = FocusedRow();
    // A negative row means no message has focus, so nothing opens.
    if (row >= 0) OpenMessageWindow(MessageRefOfRow(row));
    return;
  }
  full_screen_ = on;
  Command("tbViewFullScreen")->setChecked(on);
  if (on) {
    // addWidget re-parents the single viewer onto the full-screen page; there is no second viewer.
    full_page->layout()->addWidget(MsgViewer);
    // A moved widget would only be shown by a later event; focus wants it now.
    MsgViewer->show();
    stack->setCurrentIndex(1);
    if (isVisible()) MsgViewer->setFocus();
  } else {
    // Back into the body panel's layout, below the list.
    MsgBodyPanel->layout()->addWidget(MsgViewer);
    MsgViewer->show();
    stack->setCurrentIndex(0);
    if (isVisible()) lstMsgs->setFocus();
  }
}

// --- Closing ---------------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Two stages: checks that can refuse the close by ignoring the event, then the shutdown steps,
  // which run only once both checks pass.
  RunGuarded([&] {
    // The close query.
    if (TasksRunning() && !StopRunForExit()) {
      if (TasksWindow)
        TasksWindow->View().ShowWindow(true);
      else
        ShowTaskWindow();
      event->ignore();
      return;
    }
    // A compose window that does not close also refuses the close.
    if (!CloseAllComposeWindows(exit_unasked_)) {
      event->ignore();
      return;
    }
    // The close.
    closing_ = true;
    ++fill_generation_;
    tmrMarkRead->stop();
    tmrCheckMail->stop();
    // The toolbar file is written only when the layout differs from the one captured at start.
    if (saveState() != toolbar_state_at_start_) {
      IniFile ini(MainToolbarFile);
      ini.WriteString("Layout", "State", saveState().toBase64().toStdString());
    }
    if (OptionsIni && OptionsIni->ReadBool("Options", "EmptyTrashOnQuit", false)) EmptyTrashOfEveryAccount();
    SaveMailboxStats();
    ReleaseCurrentMailbox();
    MsgViewer->SaveAttachPaneHeight();
    SaveLayout();
    ClearViewer();
    if (TrayIcon) TrayIcon->hide();
    event->accept();
  });
}

// Returns true only when no tasks remain afterwards; false makes the close wait.
// stopping_for_exit_ makes a second call during the wait return false at once instead of starting
// another stop.
bool TfrmMain::StopRunForExit() {
  if (!TasksWindow || stopping_for_exit_) return false;
  if (TasksWindow->CurrentRow < 0) {
    // The run has ended and its window only shows what went wrong. The user's
    // Exit shows it first; a signal or the logout has nobody to show it to,
    // and a program that stays would be killed without its close.
    if (!exit_unasked_) return false;
    TasksWindow->Close();
    // True only if closing the window left nothing else running.
    return !TasksRunning();
  }
  // The socket sees the stop within a second or so; the events that end the
  // run keep coming meanwhile.
  stopping_for_exit_ = true;
  TasksWindow->StopAtThisTask();
  // A local event loop keeps events flowing so the run can end while this waits; every 20 ms the
  // poll quits once the tasks window is gone, its row is below 0 or kExitWaitMs has passed.
  QEventLoop loop;
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!TasksWindow || TasksWindow->CurrentRow < 0 || waited.elapsed() > kExitWaitMs) loop.quit();
  });
  poll.start(20);
  loop.exec();
  stopping_for_exit_ = false;
  // Still on a row after the wait means the stop took too long, and the close is refused.
  if (TasksWindow && TasksWindow->CurrentRow >= 0) return false;
  // The stopped run's window goes with the program.
  if (TasksWindow) TasksWindow->Close();
  return !TasksRunning();
}

void TfrmMain::ExitWithoutQuestions() {
  // close() runs closeEvent before it returns, so the flag is set for that one pass only and is
  // reset right after.
  exit_unasked_ = true;
  close();
  exit_unasked_ = false;
}

// --- Hand-off -------------------------------------------------------------------

void TfrmMain::ReceiveHandOff() {
  // Taking the request removes it from the file; when there is one, a compose window opens for it
  // and the main window is not raised.
  RunGuarded([this] {
    // A start without a request (or one whose file another notice took)
    // brings the window up.
    if (auto request = TakeHandOffFile(HandOffFile()))
      OpenComposeForRequest(*request);
    else
      ShowMainWindowFromTray();
  });
}

}  // namespace qm
