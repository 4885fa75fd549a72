#pragma once
// The main window's message list: one row per message of the shown mailbox,
// seven columns, the state picture and bold unread rows, sorting by any column.
#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/date_time.h"

namespace qm {

struct cMailMessage;
struct cMessageSummary;

enum MsgColumn { clnSubject = 0, clnAuthor, clnTo, clnAttachments, clnDateTime, clnSize, clnAccount, kMsgColumnCount };

// Internal names of the columns in the saved layout.
const char* MsgColumnName(int column);

// What a row keeps of its message: the key and the first-part fields shown
// (as bytes: only the rows painted are turned into display text).
struct cMsgRow {
  std::string key;
  std::string subject, from, from_name, to, account;
  int32_t size = 0;
  TDateTime date = 0;
  bool read = false, answered = false, is_html = false, has_attachments = false;
  // The author column shows `from` rather than `from_name`: the list's
  // choice when the row came, kept until the mailbox is loaded again.
  bool full_author = false;
};

cMsgRow MsgRowOf(const std::string& key, const cMailMessage& msg);
// The same, taking the texts over from a record that is read again next.
cMsgRow MsgRowOf(const std::string& key, cMailMessage&& msg);
cMsgRow MsgRowOf(const std::string& key, cMessageSummary&& summary);

class TMsgListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TMsgListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;

  void Clear();
  // A mailbox fills the list in pieces from here to EndFill; rows added on
  // their own meanwhile (new mail) are not taken again from a piece.
  void BeginFill(int expected_rows);
  void EndFill();
  bool Filling() const { return filling_; }
  // Adds many rows at once, each where the sort puts it after the rows
  // already there that compare equal.
  void AppendRows(std::vector<cMsgRow>&& rows);
  // A row read by the fill, kept out of sight until ShowHeldRows adds every
  // row held as AppendRows does (each layout of the list costs).
  void HoldRow(cMsgRow&& row) { rows_.push_back(std::move(row)); }
  void ShowHeldRows();
  // Adds one row where the list's sort puts it (after rows that compare
  // equal), or at the end while the list is unsorted; returns its row.
  int AddRow(cMsgRow row);
  void RemoveRowAt(int row);
  void SetRow(int row, cMsgRow value);
  const cMsgRow& Row(int row) const { return rows_[static_cast<size_t>(order_[static_cast<size_t>(row)])]; }
  int RowOfKey(const std::string& key) const;
  int Count() const { return static_cast<int>(order_.size()); }
  int UnreadCount() const { return unread_; }

  // For rows added from now on; the rows in the list keep their text.
  void SetShowFullName(bool on);
  bool ShowFullName() const { return show_full_name_; }

  static bool IsUnread(const cMsgRow& row) { return !row.read; }

 private:
  static bool IsNumberColumn(int column);
  static double NumberKey(const cMsgRow& r, int column);
  // The ascending order of a text column.
  bool TextLess(const cMsgRow& x, const cMsgRow& y, int column) const;
  // Whether `x` comes before `y` in the last sort (sort_column_ >= 0).
  bool SortsBefore(const cMsgRow& x, const cMsgRow& y) const;
  bool StoredBefore(int x, int y) const { return SortsBefore(rows_[size_t(x)], rows_[size_t(y)]); }
  // Sorts stored places by the last sort, equal ones keeping their order.
  void SortPlaces(std::vector<int>& places) const;
  // Moves the persistent indexes from their old rows to `new_row_of[old]`.
  void MovePersistentRows(const std::vector<int>& new_row_of);

  // The rows in the order they came; a removed row leaves an empty place.
  // Sorting moves only `order_`, the stored places in the order shown.
  std::vector<cMsgRow> rows_;
  std::vector<int> order_;
  size_t held_from_ = 0;  // rows_ from here on are held, not shown
  int unread_ = 0;        // of the rows shown
  // Made once: building a picture reads its image files.
  mutable QVariant pictures_[4];
  mutable QVariant attachment_picture_;
  mutable QVariant bold_;
  bool filling_ = false;
  std::unordered_set<std::string> added_while_filling_;
  bool show_full_name_ = false;
  int sort_column_ = -1;  // the last sort; -1: none yet
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

// The mime type of dragged message rows.
inline constexpr const char* kMessageRowsMime = "application/x-quillmar-message-rows";

}  // namespace qm
