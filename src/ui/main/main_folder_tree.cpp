// lstFolders: the Qt mirror of the store's folder tree, selection of nodes,
// the tree's pop-up menus and its drag and drop.
#include "ui/main/main_folder_tree.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QThread>

#include "shell/report_error.h"
#include "store/folder_tree_scan.h"
#include "store/mailbox_commands.h"
#include "store/mailbox_stats.h"
#include "store/ref_list.h"
#include "store/tree_operations.h"
#include "ui/main/main_message_list.h"
#include "ui/main/main_panes.h"
#include "ui/main/main_window.h"
#include "ui/widgets/qt_text.h"

namespace qm {

namespace {

// The node pointer is kept as an integer under this role in column 0, and NodeOf reads it back.
constexpr int kNodeRole = Qt::UserRole + 1;

// Compares the calling thread with the thread that owns the application object.
bool OnUiThread() { return QThread::currentThread() == qApp->thread(); }

}  // namespace

// Store notifications, made on the UI thread at once; from a task's thread
// they are posted to the UI thread and the node is looked up again there.
class TMainTreeListener : public cFolderTreeListener {
 public:
  explicit TMainTreeListener(TfrmMain* main) : main_(main) {}

  void NodeAdded(cFolderNode& node) override {
    // On the UI thread only this node is mirrored, together with any missing parents; from another
    // thread the whole tree is rebuilt later, because the node may be gone by then.
    if (OnUiThread())
      main_->MirrorNode(node);
    else
      Post([m = main_] { m->MirrorWholeTree(); });
  }
  void NodeAboutToBeRemoved(cFolderNode& node) override {
    if (OnUiThread()) {
      // ForgetItem drops the item and its whole subtree from items_ before deleting them.
      if (QTreeWidgetItem* item = main_->ItemOf(&node)) main_->ForgetItem(item);
    } else {
      Post([m = main_] { m->MirrorWholeTree(); });
    }
  }
  void NodeChanged(cFolderNode& node, bool scroll_into_view) override {
    // Only the node's address is captured; at run time ItemOf and CopyFolderNode must both still
    // find it, otherwise the node was removed and nothing is done.
    const cFolderNode* at = &node;
    auto apply = [m = main_, at, scroll_into_view] {
      QTreeWidgetItem* item = m->ItemOf(at);
      cTreeCopy copy;
      if (!item || !CopyFolderNode(at, copy, false)) return;  // removed meanwhile
      m->RefreshItem(item, copy);
      if (scroll_into_view) m->lstFolders->scrollToItem(item);
    };
    if (OnUiThread())
      apply();
    else
      Post(apply);
  }
  void TreeCleared() override {
    if (OnUiThread()) {
      // selecting_ is raised around the clear, as around every change to lstFolders that this file
      // makes itself.
      main_->selecting_ = true;
      main_->lstFolders->clear();
      main_->items_.clear();
      main_->selecting_ = false;
    } else {
      Post([m = main_] { m->MirrorWholeTree(); });
    }
  }
  void SelectionChanged(cFolderNode* node) override {
    if (!OnUiThread()) {
      Post([m = main_] {
        // The store's selection is read when the posted call runs, not the pointer given;
        // SelectNode hands it back to the store.
        cFolderNode* n = FolderTree().Selected();
        m->SelectNode(n);
      });
      return;
    }
    main_->selecting_ = true;
    QTreeWidgetItem* item = main_->ItemOf(node);
    // A null item clears the current item, and clearSelection then removes any highlight that is
    // left.
    main_->lstFolders->setCurrentItem(item);
    if (!item) main_->lstFolders->clearSelection();
    main_->selecting_ = false;
    // Within the selecting operation's hold of the store lock: a mailbox
    // that needs its password asks for it later, from the event loop.
    main_->lstFoldersChange(node);
  }

 private:
  void Post(std::function<void()> fn) {
    // The queued call is dropped if the main window is destroyed before the event loop reaches it.
    QPointer<TfrmMain> guard(main_);
    QMetaObject::invokeMethod(
        main_, [guard, fn] {
          if (guard) fn();
        },
        Qt::QueuedConnection);
  }
  TfrmMain* main_;
};

std::unique_ptr<cFolderTreeListener> MakeMainTreeListener(TfrmMain* main) {
  return std::make_unique<TMainTreeListener>(main);
}

// --- TFolderTreeWidget -------------------------------------------------------

TFolderTreeWidget::TFolderTreeWidget(TfrmMain* main, QWidget* parent) : QTreeWidget(parent), main_(main) {
  setObjectName("lstFolders");
  // Column 0 holds the name, and RefreshItem fills column 1 with the unread count and column 2
  // with the total.
  setColumnCount(3);
  setHeaderLabels({" Name", " U", " T"});
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  headerItem()->setTextAlignment(1, Qt::AlignCenter);
  headerItem()->setTextAlignment(2, Qt::AlignCenter);
  // The name column takes up all the spare width, while the two count columns start at 30 and 34
  // pixels and keep a minimum of 20.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::Interactive);
  header()->setSectionResizeMode(2, QHeaderView::Interactive);
  header()->setMinimumSectionSize(20);
  header()->resizeSection(1, 30);
  header()->resizeSection(2, 34);
  header()->setSectionsMovable(false);
  setRootIsDecorated(false);
  setIndentation(14);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAcceptDrops(true);
  // Qt's own dragging is off; mouseMoveEvent starts node drags by hand.
  setDragEnabled(false);
  setDragDropMode(QAbstractItemView::DropOnly);
  setDropIndicatorShown(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The root cannot be collapsed.
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    // The root is always topLevelItem(0), because MirrorCopy inserts a parentless node at index 0.
    if (item == topLevelItem(0)) expandItem(item);
  });
}

cFolderNode* TFolderTreeWidget::TargetAt(const QPoint& pos) const { return main_->NodeOf(itemAt(pos)); }

void TFolderTreeWidget::mousePressEvent(QMouseEvent* e) {
  // A new press starts counting from zero and forgets any earlier dragged node.
  mouse_move_counter = 0;
  dragged_ = nullptr;
  QTreeWidget::mousePressEvent(e);
}

void TFolderTreeWidget::mouseReleaseEvent(QMouseEvent* e) {
  mouse_move_counter = 0;
  QTreeWidget::mouseReleaseEvent(e);
}

void TFolderTreeWidget::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) {
    mouse_move_counter = 0;
    QTreeWidget::mouseMoveEvent(e);
    return;
  }
  cFolderNode* node = TargetAt(e->position().toPoint());
  // Moves over empty space return without counting.
  if (!node) return;
  // Move events 1 to 5 over a node only count; the sixth starts the drag and resets the count.
  if (++mouse_move_counter <= 5) return;
  mouse_move_counter = 0;
  // Standard mailboxes stay where their account puts them.
  if (!IsMovableNode(node)) return;
  dragged_ = node;
  auto* drag = new QDrag(this);
  auto* data = new QMimeData;
  // On drop only dragged_ is used, so node drops are accepted only from drags started in this
  // widget.
  data->setData(kFolderNodeMime, QByteArray::number(reinterpret_cast<quintptr>(node)));
  drag->setMimeData(data);
  if (QTreeWidgetItem* item = main_->ItemOf(node)) drag->setPixmap(item->icon(0).pixmap(16, 16));
  // exec blocks until the drop ends, and dragged_ is cleared afterwards.
  drag->exec(Qt::MoveAction, Qt::MoveAction);
  dragged_ = nullptr;
}

bool TFolderTreeWidget::Accepts(const QMimeData* data, cFolderNode* target) const {
  if (!target || !data) return false;
  // Message rows are checked before the node format.
  if (data->hasFormat(kMessageRowsMime)) return main_->CanDropRowsOn(target);
  if (data->hasFormat(kFolderNodeMime) && dragged_) return main_->CanDropNodeOn(dragged_, target);
  return false;
}

void TFolderTreeWidget::dragEnterEvent(QDragEnterEvent* e) {
  // Only the format is checked on entry; dragMoveEvent checks the target under the cursor.
  if (e->mimeData()->hasFormat(kMessageRowsMime) || (e->mimeData()->hasFormat(kFolderNodeMime) && dragged_))
    e->acceptProposedAction();
  else
    e->ignore();
}

void TFolderTreeWidget::dragMoveEvent(QDragMoveEvent* e) {
  cFolderNode* target = TargetAt(e->position().toPoint());
  if (Accepts(e->mimeData(), target)) {
    // Holding Ctrl copies message rows; without it they are moved.
    if (e->mimeData()->hasFormat(kMessageRowsMime))
      e->setDropAction((e->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    else
      e->setDropAction(Qt::MoveAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void TFolderTreeWidget::dropEvent(QDropEvent* e) {
  cFolderNode* target = TargetAt(e->position().toPoint());
  if (!Accepts(e->mimeData(), target)) {
    e->ignore();
    return;
  }
  // The list itself handles what the drop means; the drag source gets no
  // move action back, so it removes nothing on its own.
  e->setDropAction(Qt::CopyAction);
  e->accept();
  if (e->mimeData()->hasFormat(kMessageRowsMime))
    main_->DropRowsOn(target, (e->modifiers() & Qt::ControlModifier) != 0);
  else
    main_->DropNodeOn(dragged_, target);
}

// --- TfrmMain: the mirror ------------------------------------------------------

cFolderNode* TfrmMain::NodeOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  // An item that carries no node data reads back as 0, which gives a null pointer.
  return reinterpret_cast<cFolderNode*>(item->data(0, kNodeRole).value<quintptr>());
}

QTreeWidgetItem* TfrmMain::ItemOf(const cFolderNode* node) const {
  auto it = items_.find(node);
  // Null for a node that has not been mirrored.
  return it == items_.end() ? nullptr : it->second;
}

void TfrmMain::RefreshItem(QTreeWidgetItem* item, const cTreeCopy& node) {
  const bool mailbox = node.kind == fnkMailbox;
  item->setText(0, Q(node.caption));
  item->setIcon(0, TreeNodePicture(node.icon));
  // A mailbox with 3 unread of 40 shows "3" and "40" in bold; any other kind of node shows blank
  // counts in the normal font.
  if (mailbox) {
    item->setText(1, QString::number(node.unread));
    item->setText(2, QString::number(node.total));
  } else {
    item->setText(1, {});
    item->setText(2, {});
  }
  item->setTextAlignment(1, Qt::AlignCenter);
  item->setTextAlignment(2, Qt::AlignCenter);
  QFont f = lstFolders->font();
  f.setBold(mailbox && node.unread > 0);
  for (int c = 0; c < 3; ++c) item->setFont(c, f);
}

QTreeWidgetItem* TfrmMain::MirrorNode(const cFolderNode& node) {
  cTreeCopy copy;
  return CopyFolderNode(&node, copy) ? MirrorCopy(copy) : nullptr;
}

QTreeWidgetItem* TfrmMain::MirrorCopy(const cTreeCopy& node) {
  // Mirroring the same node twice returns the existing item.
  if (QTreeWidgetItem* existing = ItemOf(node.node)) return existing;
  QTreeWidgetItem* parent_item = nullptr;
  if (node.parent) {
    parent_item = ItemOf(node.parent);
    if (!parent_item) {
      parent_item = MirrorNode(*node.parent);
      if (!parent_item) return nullptr;
      // Mirroring the parent mirrored its children too.
      if (QTreeWidgetItem* existing = ItemOf(node.node)) return existing;
    }
  }
  auto* item = new QTreeWidgetItem;
  if (!parent_item) {
    lstFolders->insertTopLevelItem(0, item);
  } else {
    int index = node.index_in_parent;
    // An index of 7 with 3 children, or a negative index, appends the item at position 3.
    if (index < 0 || index > parent_item->childCount()) index = parent_item->childCount();
    parent_item->insertChild(index, item);
  }
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node.node)));
  // The item is registered before its children are mirrored, so that their ItemOf lookup finds
  // this parent.
  items_[node.node] = item;
  RefreshItem(item, node);
  for (const cTreeCopy& child : node.children) MirrorCopy(child);
  // The root is always expanded, and any other node only when the copy says it is expanded.
  if (!parent_item || node.expanded) item->setExpanded(true);
  if (parent_item && node.parent_expanded) parent_item->setExpanded(true);
  return item;
}

void TfrmMain::ForgetItem(QTreeWidgetItem* item) {
  // Children first, then the item itself.
  while (item->childCount() > 0) ForgetItem(item->child(item->childCount() - 1));
  items_.erase(NodeOf(item));
  selecting_ = true;
  // Deleting the current item can move the current item, so selecting_ is raised around the
  // delete.
  delete item;
  selecting_ = false;
}

void TfrmMain::MirrorWholeTree() {
  cTreeCopy root;
  const bool have_tree = CopyFolderTree(root);
  // The tree and the store's selection are both read before the clear, and the current item is
  // restored only if that node was mirrored again.
  const cFolderNode* selected = FolderTree().Selected();
  selecting_ = true;
  lstFolders->clear();
  items_.clear();
  if (have_tree) MirrorCopy(root);
  QTreeWidgetItem* current = ItemOf(selected);
  if (current) lstFolders->setCurrentItem(current);
  selecting_ = false;
}

// --- Selection -----------------------------------------------------------------

cFolderNode* TfrmMain::SelectedNode() const { return NodeOf(lstFolders->currentItem()); }

std::string TfrmMain::CurrentAccount() const { return ViewOfNode(SelectedNode()).account; }

void TfrmMain::SelectNode(cFolderNode* node) {
  // The store's selection drives the handler (through the listener).
  FolderTree().Select(node);
}

void TfrmMain::SetColumnMode(const cNodeView& node) {
  bool show_to, show_account;
  if (node.account.empty()) {
    show_to = show_account = true;
  } else {
    // In a mailbox that belongs to an account, the To column is shown only for "Sent Items",
    // "Unsent" and "Unfinished", and the Account column is hidden; without an account both are
    // shown.
    show_to = node.caption == "Sent Items" || node.caption == "Unsent" || node.caption == "Unfinished";
    show_account = false;
  }
  lstMsgs->header()->setSectionHidden(clnTo, !show_to);
  lstMsgs->header()->setSectionHidden(clnAccount, !show_account);
}

void TfrmMain::lstFoldersChange(cFolderNode* node) {
  // The mailbox shown is released before anything else, whatever kind of node is selected next.
  ReleaseCurrentMailbox();
  if (full_screen_) SetFullScreen(false);
  tmrMarkRead->stop();
  const cNodeView view = ViewOfNode(node);
  const bool is_mailbox = view.IsMailbox();
  if (is_mailbox) SetColumnMode(view);
  if (is_mailbox) {
    FillMessageList(node);
  } else {
    // For a non-mailbox node the list, viewer, counters and title are all reset, so nothing from
    // the old mailbox is left on screen.
    ++fill_generation_;
    msgModel->Clear();
    ClearViewer();
    pnlCounters->clear();
    setWindowTitle("Torvane Quillmar");
  }
  UpdateCommands();
}

void TfrmMain::ReloadMessageList() {
  cFolderNode* node = SelectedNode();
  // Unlike lstFoldersChange, this does not release the current mailbox first.
  if (ViewOfNode(node).IsMailbox()) {
    // The engine stays open across the reload: no second password question.
    FillMessageList(node);
    UpdateCommands();
  }
}

// --- Pop-up menus ----------------------------------------------------------------

void TfrmMain::lstFoldersContextMenu(const QPoint& pos) {
  QTreeWidgetItem* item = lstFolders->itemAt(pos);
  if (!item) return;
  // A right-click makes the item current before its menu opens, so the menu's commands act on it.
  if (item != lstFolders->currentItem()) lstFolders->setCurrentItem(item);
  cFolderNode* node = NodeOf(item);
  if (!node) return;
  const uint8_t kind = ViewOfNode(node).kind;
  // Accounts get the server menu and mailboxes the mailbox menu; every other kind gets the folder
  // menu.
  QMenu* menu = kind == fnkAccount ? ServerPopupMenu : kind == fnkMailbox ? MailboxPopupMenu : FolderPopupMenu;
  menu->popup(lstFolders->viewport()->mapToGlobal(pos));
}

// --- Drag and drop -----------------------------------------------------------------

bool TfrmMain::CanDropRowsOn(const cFolderNode* target) const {
  // The drag's source node is used when one is set, otherwise the selected node, so rows cannot be
  // dropped back onto their own mailbox.
  const cFolderNode* source = drag_source_node ? drag_source_node : SelectedNode();
  return ViewOfNode(target).IsMailbox() && target != source;
}

bool TfrmMain::CanDropNodeOn(const cFolderNode* dragged, const cFolderNode* target) const {
  // Not onto itself, nor into anything below it (the disk move cannot
  // succeed), nor back into the node that already holds it.
  return CanMoveNodeInto(dragged, target);
}

void TfrmMain::DropRowsOn(cFolderNode* target, bool copy) {
  cFolderNode* source = drag_source_node;
  // The source is selected first, so MoveOrCopySelected acts on the messages selected there; copy
  // false means move.
  if (source && source != SelectedNode()) SelectNode(source);
  MoveOrCopySelected(target, !copy);
}

void TfrmMain::DropNodeOn(cFolderNode* dragged, cFolderNode* target) {
  // Checked again here because the tree may have changed since the drag was accepted.
  if (!CanDropNodeOn(dragged, target)) return;
  // Its mailbox file or a mailbox below it may be the one shown.
  ReleaseCurrentMailbox();
  MoveNodeTo(dragged, target);
  // The handler runs again on what is selected now: the mailbox shown was
  // released, and a moved folder has new contents on disk.
  cFolderNode* selected = FolderTree().Selected();
  // When nothing is selected after the move, the first node is selected instead.
  SelectNode(selected ? selected : FolderTree().FirstNode());
}

}  // namespace qm
