// The message list's behaviour in the main window: filling it from the
// mailbox, the focused and selected rows, showing a message, the mark-read
// timer, and the store's row refreshes.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <exception>

#include "store/mailbox_commands.h"
#include "store/message_ref.h"
#include "store/mail_message.h"
#include "store/message_store.h"
#include "store/message_summary.h"
#include "store/ref_list.h"
#include "ui/widgets/html_display.h"
#include "shell/report_error.h"
#include "ui/main/main_error_guard.h"
#include "ui/main/main_message_list.h"
#include "ui/main/main_panes.h"
#include "ui/main/main_window.h"
#include "ui/viewer/message_viewer_frame.h"
#include "ui/widgets/qt_text.h"

namespace qm {

namespace {
// How long one piece of a mailbox's fill may keep the window from the user.
constexpr int kPieceMs = 12;
// How often the rows read meanwhile join the list: each time the list is
// laid out and painted again.
constexpr int kShowEveryMs = 200;
}  // namespace

// A mailbox being read into the list, the window running between pieces.
struct TfrmMain::cListFill {
  int generation = 0;
  std::string path;
  cShownListing listing;
  bool done = false;
  bool progress_shown = false;
  QElapsedTimer since_shown;
  // A reload of the mailbox shown keeps the reader's rows.
  std::string focused_key;
  std::vector<std::string> selected_keys;
};

int TfrmMain::FocusedRow() const {
  QModelIndex i = lstMsgs->selectionModel()->currentIndex();
  return i.isValid() ? i.row() : -1;
}

std::vector<int> TfrmMain::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : lstMsgs->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string TfrmMain::MessageRefOfRow(int row) const {
  if (row < 0 || row >= msgModel->Count()) return {};
  return MessageRefOf(SelectedNode(), msgModel->Row(row).key);
}

void TfrmMain::SelectRow(int row) {
  QItemSelectionModel* sel = lstMsgs->selectionModel();
  if (row < 0 || row >= msgModel->Count()) {
    sel->clear();
    // No row is focused any more: the viewer empties.
    lstMsgsFocusChanged();
    return;
  }
  QModelIndex i = msgModel->index(row, 0);
  bool same = sel->currentIndex() == i;
  sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  lstMsgs->scrollTo(i);
  if (same) lstMsgsFocusChanged();
}

bool TfrmMain::MessageListFilling() const {
  return list_fill_ && !list_fill_->done && list_fill_->generation == fill_generation_;
}

void TfrmMain::FillMessageList(cFolderNode* node, const std::optional<std::string>& password) {
  const int generation = ++fill_generation_;
  auto fill = std::make_shared<cListFill>();
  fill->generation = generation;
  const cNodeView view = ViewOfNode(node);
  fill->path = view.path;
  if (list_fill_ && list_fill_->path == fill->path && !list_fill_->listing.db) {
    // Waited for the password: the rows to keep are still those it kept.
    fill->focused_key = list_fill_->focused_key;
    fill->selected_keys = list_fill_->selected_keys;
  } else if (list_fill_ && list_fill_->path == fill->path) {
    if (int row = FocusedRow(); row >= 0) fill->focused_key = msgModel->Row(row).key;
    for (int row : SelectedRows()) fill->selected_keys.push_back(msgModel->Row(row).key);
  }
  list_fill_.reset();
  msgModel->Clear();
  ClearViewer();
  const QString title = "Torvane Quillmar - [" + Q(view.caption) + "]";
  const ShowResult shown = ShowMailbox(fill->path, password, fill->listing);
  // A refused password selects another node on the way.
  if (generation != fill_generation_) return;
  if (shown != ShowResult::Shown) {
    setWindowTitle(title);
    pnlCounters->clear();
    if (shown == ShowResult::NeedsPassword) {
      // The question comes from the event loop, where no store operation
      // holds the lock; the answer opens the mailbox and lists it at once.
      list_fill_ = fill;
      QTimer::singleShot(0, this, [this, node, generation] {
        RunGuarded([&] { AskPasswordAndFill(node, generation); });
      });
      return;
    }
    // Reported by the store; the list stays empty.
    emit MessageListFilled();
    return;
  }
  list_fill_ = fill;
  msgModel->BeginFill(static_cast<int>(fill->listing.keys.size()));
  // The rows take their places by the list's sort as they come.
  QHeaderView* h = lstMsgs->header();
  msgModel->sort(h->sortIndicatorSection(), h->sortIndicatorOrder());
  setWindowTitle(title);
  lstMsgs->setFocus();
  FillNextPiece(generation, true);
}

void TfrmMain::AskPasswordAndFill(cFolderNode* node, int generation) {
  if (generation != fill_generation_ || closing_ || SelectedNode() != node) return;
  if (StoreBusyOnThisThread()) {
    // Never asked from inside a store operation that lets the window paint.
    QTimer::singleShot(10, this, [this, node, generation] {
      RunGuarded([&] { AskPasswordAndFill(node, generation); });
    });
    return;
  }
  std::string password;
  // Cancelled: no password, which the mailbox refuses as any wrong one.
  AskShownMailboxPassword(password);
  if (generation != fill_generation_ || closing_ || SelectedNode() != node) return;
  FillMessageList(node, password);
  UpdateCommands();
}

void TfrmMain::FillNextPiece(int generation, bool at_once) {
  if (generation != fill_generation_ || closing_ || !list_fill_) return;
  auto later = [this, generation](int ms) {
    QTimer::singleShot(ms, this, [this, generation] { RunGuarded([&] { FillNextPiece(generation); }); });
  };
  if (!at_once && StoreBusyOnThisThread()) {
    // A store operation of this thread lets the window paint while it works
    // (and may hold rows of the list meanwhile): the rows wait for its end.
    later(10);
    return;
  }
  const std::shared_ptr<cListFill> hold = list_fill_;
  cListFill& fill = *hold;
  int read_rows = 0;
  QElapsedTimer took;
  took.start();
  const bool ended = !ReadShownSummaries(fill.listing, [&](const TKey& key, cMessageSummary& summary) {
    msgModel->HoldRow(MsgRowOf(key, std::move(summary)));
    ++read_rows;
    if (fill_piece_rows_ > 0 && read_rows >= fill_piece_rows_) return false;
    return (read_rows & 31) != 0 || took.elapsed() < kPieceMs;
  });
  // The first rows show at once, the rest now and then and at the end.
  if (!ended && fill.since_shown.isValid() && fill.since_shown.elapsed() < kShowEveryMs) {
    later(0);
    return;
  }
  ShowFilledRows();
  if (generation != fill_generation_) return;
  if (ended) {
    EndFill();
    return;
  }
  const size_t keys = fill.listing.keys.size();
  pnlStatusText->setText(QString("Loading %1 %...").arg(100 * fill.listing.next / keys));
  fill.progress_shown = true;
  later(0);
}

void TfrmMain::ShowFilledRows() {
  if (!list_fill_ || list_fill_->done) return;
  const std::shared_ptr<cListFill> hold = list_fill_;
  hold->since_shown.start();
  msgModel->ShowHeldRows();
}

void TfrmMain::EndFill() {
  const std::shared_ptr<cListFill> hold = list_fill_;
  cListFill& fill = *hold;
  fill.done = true;
  msgModel->EndFill();
  if (fill.progress_shown) pnlStatusText->clear();
  // Every row is in: counters that do not match are put right.
  CheckShownCounters(fill.path, msgModel->UnreadCount(), msgModel->Count());
  // A row the reader chose while the list filled stays chosen; a current row
  // the view took by itself on getting the focus (nothing selected) does not.
  QItemSelectionModel* sel = lstMsgs->selectionModel();
  if (FocusedRow() < 0 || !sel->isSelected(sel->currentIndex())) {
    const int focus = fill.focused_key.empty() ? -1 : msgModel->RowOfKey(fill.focused_key);
    SelectRow(focus >= 0 ? focus : msgModel->Count() > 0 ? 0 : -1);
    if (focus >= 0)
      for (const std::string& key : fill.selected_keys)
        if (int row = msgModel->RowOfKey(key); row >= 0 && row != focus)
          lstMsgs->selectionModel()->select(msgModel->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  emit MessageListFilled();
}

void TfrmMain::lstMsgsFocusChanged() {
  tmrMarkRead->stop();
  int row = FocusedRow();
  bool unread_focused = false;
  if (row >= 0) {
    const std::string key = msgModel->Row(row).key;
    cMailMessage msg;
    InitMessage(msg);
    if (ReadShownMessage(key, msg, true)) {
      const bool read = msg.Read;
      ShowInViewer(key, msg);  // the frame owns the lists now
      if (!read && new_mail_count_ > 0) SetTrayState(TrayState::Normal, "Torvane Quillmar", true);
    } else {
      // A message that cannot be read leaves the viewer as it was.
      FreeMessage(msg);
    }
    unread_focused = TMsgListModel::IsUnread(msgModel->Row(row));
  } else {
    ClearViewer();
  }
  if (mark_read_ && row >= 0 && unread_focused) {
    // A timeout of 0 seconds still waits for the event loop once.
    tmrMarkRead->setInterval(shown_mark_read_interval_ > 0 ? shown_mark_read_interval_ : 1);
    tmrMarkRead->start();
  }
  UpdateCommands();
}

namespace {

// What the viewer shows of a message: everything but its flags.
std::string ShownText(const cMailMessage& msg) {
  cMailMessage shown = msg;
  shown.Read = shown.Answered = false;
  return EncodeMessageWithSeed(shown, 0);
}

}  // namespace

void TfrmMain::ShowInViewer(const std::string& key, const cMailMessage& msg) {
  // The same message shown again (its row was refreshed, for example marked
  // read by the timer) keeps the place the user has scrolled to.
  QScrollBar* bar = MsgViewer->MsgViewer->verticalScrollBar();
  const bool same = MsgViewer->HasMessage() && key == viewer_key_;
  const int position = bar->value();
  viewer_text_ = ShownText(msg);
  MsgViewer->DisplayMessage(msg);
  viewer_key_ = key;
  if (same) {
    MsgViewer->MsgViewer->document()->size();  // lays the text out, so the range is known
    bar->setValue(position);
  }
}

void TfrmMain::ClearViewer() {
  MsgViewer->ClearMessage();
  viewer_key_.clear();
}

bool TfrmMain::ViewerShowsRow(int row) const {
  return row >= 0 && row < msgModel->Count() && MsgViewer->HasMessage() && viewer_key_ == msgModel->Row(row).key;
}

void TfrmMain::tmrMarkReadTimer() {
  tmrMarkRead->stop();
  if (FocusedRow() >= 0 && lstMsgs->selectionModel()->selectedRows().size() == 1) MarkSelected(true);
}

void TfrmMain::lstMsgsContextMenu(const QPoint& pos) {
  if (FocusedRow() < 0) return;
  MsgListPopupMenu->popup(lstMsgs->viewport()->mapToGlobal(pos));
}

// --- Refreshes from the store ------------------------------------------------------

void TfrmMain::ListAddRow(const std::string& key, const cMailMessage& msg) {
  // A change meets the rows already read in the list, not behind it.
  ShowFilledRows();
  if (msgModel->RowOfKey(key) >= 0) return;
  int row = msgModel->AddRow(MsgRowOf(key, msg));
  if (msgModel->Count() == 1)
    SelectRow(row);
  else
    lstMsgs->scrollTo(msgModel->index(row, 0));
}

void TfrmMain::ListRefreshRow(const std::string& key, const cMailMessage& msg) {
  ShowFilledRows();
  int row = msgModel->RowOfKey(key);
  if (row < 0) return;
  msgModel->SetRow(row, MsgRowOf(key, msg));
  if (row != FocusedRow()) return;
  // Only its flags changed (marked read or unread): the viewer keeps the
  // reader's selection and the mark-read timer is not armed again.
  if (ViewerShowsRow(row)) {
    cMailMessage whole;
    InitMessage(whole);
    const bool same = ReadShownMessage(key, whole, true) && ShownText(whole) == viewer_text_;
    FreeMessage(whole);
    if (same) {
      UpdateCommands();
      return;
    }
  }
  lstMsgsFocusChanged();
}

void TfrmMain::ListRemoveRow(const std::string& key) {
  ShowFilledRows();
  int row = msgModel->RowOfKey(key);
  if (row < 0) return;
  bool was_focused = row == FocusedRow();
  msgModel->RemoveRowAt(row);
  if (was_focused) SelectRow(std::min(row, msgModel->Count() - 1));
}

}  // namespace qm
