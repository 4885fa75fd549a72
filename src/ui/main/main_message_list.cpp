/*
 * Builds the model behind the message list: rows made from mail records or summaries, the text,
 * pictures and fonts Qt asks for, sorting, and drags. Each row is stored once in rows_ in the
 * order it came, and order_ maps each shown row to its stored place. Sorting, insertion and
 * removal therefore move only integers, and MovePersistentRows carries the persistent indexes
 * along. A mailbox fill holds rows with HoldRow, and ShowHeldRows shows them in batches: it sorts
 * each batch and merges it into the shown order. AddRow inserts a single row by binary search.
 * unread_ counts the unread rows shown and is kept up by every add, change and removal.
 */
#include "ui/main/main_message_list.h"

#include <QFont>
#include <QMimeData>
#include <algorithm>
#include <numeric>

#include "message/address_display.h"
#include "platform/locale_format.h"
#include "shell/text_utils.h"
#include "store/mail_message.h"
#include "store/message_summary.h"
#include "ui/widgets/main_icons.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/size_text.h"


namespace qm {

// The names follow MsgColumn's order. A column out of range gets an empty name.
const char* MsgColumnName(int column) {
  static const char* const names[kMsgColumnCount] = {"clnSubject",  "clnAuthor", "clnTo",     "clnAttachments",
                                                     "clnDateTime", "clnSize",   "clnAccount"};
  return column >= 0 && column < kMsgColumnCount ? names[column] : "";
}

// Copies the record and then moves from the copy, so both overloads share RowOf.
cMsgRow MsgRowOf(const std::string& key, const cMailMessage& msg) {
  cMailMessage copy = msg;
  return MsgRowOf(key, std::move(copy));
}

namespace {

// A record or a summary: the same fields, taken over.
template <class Fields>
cMsgRow RowOf(const std::string& key, Fields&& m) {
  // Text fields are moved out of `m`, which the caller must not read for them afterwards. `To` is
  // moved only when it has no "=?"; otherwise a decoded copy is made and `m.To` stays.
  cMsgRow r;
  r.key = key;
  r.subject = std::move(m.Subject);
  r.from = std::move(m.From);
  r.from_name = std::move(m.FromName);
  // Only encoded words change for display; most lists have none.
  r.to = m.To.find("=?") == std::string::npos ? std::move(m.To) : DecodeAddressesForDisplay(m.To);
  r.account = std::move(m.Account);
  r.size = m.Size;
  r.date = m.Date;
  r.read = m.Read;
  r.answered = m.Answered;
  r.is_html = m.IsHTML;
  r.has_attachments = m.HasAttachments;
  return r;
}

}  // namespace

cMsgRow MsgRowOf(const std::string& key, cMailMessage&& msg) { return RowOf(key, std::move(msg)); }

cMsgRow MsgRowOf(const std::string& key, cMessageSummary&& summary) { return RowOf(key, std::move(summary)); }

TMsgListModel::TMsgListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TMsgListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Count();
}
int TMsgListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kMsgColumnCount; }

namespace {

const std::string& AuthorText(const cMsgRow& r) { return r.full_author ? r.from : r.from_name; }

RowIcon IconOf(const cMsgRow& r) {
  // The checks run in order, so an unread and answered row shows Unread, and a read, answered HTML
  // row shows Answered.
  if (!r.read) return RowIcon::Unread;
  if (r.answered) return RowIcon::Answered;
  if (r.is_html) return RowIcon::Html;
  return RowIcon::Read;
}

QString DateText(TDateTime date) {
  // A date of 0 means none, which leaves the cell empty rather than showing a formatted zero time.
  if (date == 0) return {};
  return Q(FormatShortDate(date) + " " + FormatShortTime(date));
}

}  // namespace

QVariant TMsgListModel::data(const QModelIndex& index, int role) const {
  // Rows are addressed through order_, so index.row() is a shown row, not a stored place.
  if (!index.isValid() || index.row() >= Count()) return {};
  const cMsgRow& r = Row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case clnSubject: return Q(r.subject);
        case clnAuthor: return Q(AuthorText(r));
        case clnTo: return Q(r.to);
        case clnAttachments: return r.has_attachments ? QString(QChar(0x2022)) : QString();
        case clnDateTime: return DateText(r.date);
        case clnSize: return Q(FormatSizeText(r.size));
        case clnAccount: return Q(r.account);
      }
      return {};
    case Qt::DecorationRole: {
      if (index.column() != clnSubject) return {};
      const RowIcon icon = IconOf(r);
      // The picture cache slot is chosen by the RowIcon value and filled on first use, so each
      // picture is built at most once.
      QVariant& picture = pictures_[static_cast<int>(icon)];
      if (!picture.isValid()) picture = RowPicture(icon);
      return picture;
    }
    case Qt::FontRole:
      if (!r.read) {
        // One bold font is shared by all unread rows and made on the first request.
        if (!bold_.isValid()) {
          QFont f;
          f.setBold(true);
          bold_ = f;
        }
        return bold_;
      }
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == clnAttachments) return int(Qt::AlignCenter);
      return {};
    // The row's key is what other code reads back to find the message.
    case Qt::UserRole: return Q(r.key);
  }
  return {};
}

QVariant TMsgListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // The attachments column has no caption; it shows a picture and a tooltip instead.
  static const char* const captions[kMsgColumnCount] = {" Subject", " From", " To", "", " DateTime", " Size",
                                                        " Account"};
  if (role == Qt::DisplayRole && section >= 0 && section < kMsgColumnCount) return QString(captions[section]);
  if (role == Qt::DecorationRole && section == clnAttachments) {
    if (!attachment_picture_.isValid()) attachment_picture_ = AttachmentPicture();
    return attachment_picture_;
  }
  if (role == Qt::ToolTipRole && section == clnAttachments) return QString("Attachments");
  return {};
}

Qt::ItemFlags TMsgListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

bool TMsgListModel::IsNumberColumn(int column) {
  return column == clnDateTime || column == clnSize || column == clnAttachments;
}

double TMsgListModel::NumberKey(const cMsgRow& r, int column) {
  // Attachments sort as 1 or 0, and sizes and dates by their values.
  return column == clnDateTime ? r.date : column == clnSize ? r.size : (r.has_attachments ? 1 : 0);
}

bool TMsgListModel::SortsBefore(const cMsgRow& x, const cMsgRow& y) const {
  const bool ascending = sort_order_ == Qt::AscendingOrder;
  if (IsNumberColumn(sort_column_)) {
    const double a = NumberKey(x, sort_column_), b = NumberKey(y, sort_column_);
    // Equal keys give false in both directions, so stable sorts and merges keep equal rows in
    // their existing order.
    return ascending ? a < b : a > b;
  }
  // Descending text order swaps the arguments instead of negating, which keeps equal rows
  // comparing false.
  return ascending ? TextLess(x, y, sort_column_) : TextLess(y, x, sort_column_);
}

bool TMsgListModel::TextLess(const cMsgRow& x, const cMsgRow& y, int column) const {
  switch (column) {
    case clnSubject: return CompareTextAscii(x.subject, y.subject) < 0;
    case clnAuthor:
      return CompareTextAscii(AuthorText(x), AuthorText(y)) < 0;
    case clnTo: return CompareTextAscii(x.to, y.to) < 0;
    case clnAccount: return CompareTextAscii(x.account, y.account) < 0;
  }
  // Numeric columns are never passed here, and an unknown column makes every row equal.
  return false;
}

void TMsgListModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kMsgColumnCount) return;
  sort_column_ = column;
  sort_order_ = order;
  // Column and order are recorded even for 0 or 1 rows, because AddRow and ShowHeldRows place
  // later rows by them.
  if (order_.size() < 2) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Only the order moves; rows that compare equal keep their order.
  std::vector<int> old_order = order_;
  SortPlaces(order_);
  std::vector<int> row_of_place(rows_.size());
  // Worked example: old_order [2,0,1] sorted to [0,1,2] gives row_of_place [0,1,2]. new_row_of
  // becomes [2,0,1], so old row 0 (place 2) moves to row 2.
  for (size_t i = 0; i < order_.size(); ++i) row_of_place[static_cast<size_t>(order_[i])] = static_cast<int>(i);
  std::vector<int> new_row_of(old_order.size());
  for (size_t i = 0; i < old_order.size(); ++i) new_row_of[i] = row_of_place[static_cast<size_t>(old_order[i])];
  MovePersistentRows(new_row_of);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TMsgListModel::SortPlaces(std::vector<int>& places) const {
  if (!IsNumberColumn(sort_column_)) {
    // Text keys are compared through StoredBefore on each comparison.
    std::stable_sort(places.begin(), places.end(), [this](int a, int b) { return StoredBefore(a, b); });
    return;
  }
  // Numbers sort as (value, place) pairs side by side: no walk over the rows.
  std::vector<std::pair<double, int>> keyed(places.size());
  // Each key is computed once, not on every comparison.
  for (size_t i = 0; i < places.size(); ++i)
    keyed[i] = {NumberKey(rows_[static_cast<size_t>(places[i])], sort_column_), places[i]};
  if (sort_order_ == Qt::AscendingOrder)
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  else
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) places[i] = keyed[i].second;
}

void TMsgListModel::MovePersistentRows(const std::vector<int>& new_row_of) {
  QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  // new_row_of is indexed by the old row, and each persistent index keeps its column.
  for (const QModelIndex& i : from) to.append(index(new_row_of[static_cast<size_t>(i.row())], i.column()));
  changePersistentIndexList(from, to);
}

QStringList TMsgListModel::mimeTypes() const { return {kMessageRowsMime}; }

QMimeData* TMsgListModel::mimeData(const QModelIndexList& indexes) const {
  // The drop works on the list's selection; the data only marks the drag.
  auto* data = new QMimeData;
  QByteArray keys;
  for (const QModelIndex& i : indexes)
    if (i.column() == 0) keys += QByteArray::fromStdString(Row(i.row()).key) + "\n";
  data->setData(kMessageRowsMime, keys);
  return data;
}

void TMsgListModel::Clear() {
  // The fill state is reset even for an empty list. A model reset is sent only when there are rows
  // to drop.
  filling_ = false;
  added_while_filling_.clear();
  held_from_ = 0;
  unread_ = 0;
  if (rows_.empty()) return;
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  order_.clear();
  order_.shrink_to_fit();
  endResetModel();
}

void TMsgListModel::BeginFill(int expected_rows) {
  Clear();
  filling_ = true;
  // A negative estimate reserves nothing.
  rows_.reserve(static_cast<size_t>(std::max(0, expected_rows)));
  order_.reserve(static_cast<size_t>(std::max(0, expected_rows)));
}

void TMsgListModel::EndFill() {
  filling_ = false;
  added_while_filling_.clear();
}

void TMsgListModel::AppendRows(std::vector<cMsgRow>&& rows) {
  for (cMsgRow& r : rows) HoldRow(std::move(r));
  ShowHeldRows();
}

void TMsgListModel::ShowHeldRows() {
  const size_t first_place = held_from_;
  // held_from_ moves past every held row before the loop, so this batch is never shown twice.
  held_from_ = rows_.size();
  std::vector<int> fresh;
  fresh.reserve(rows_.size() - first_place);
  for (size_t place = first_place; place < rows_.size(); ++place) {
    cMsgRow& r = rows_[place];
    // Already in the list as new mail: the place stays empty.
    if (!added_while_filling_.empty() && added_while_filling_.count(r.key)) {
      // The place is blanked but kept, so the stored places of later rows stay valid.
      r = cMsgRow{};
      continue;
    }
    r.full_author = show_full_name_;
    if (IsUnread(r)) ++unread_;
    fresh.push_back(static_cast<int>(place));
  }
  const int added = static_cast<int>(fresh.size());
  if (added == 0) return;
  const bool sorted = sort_column_ >= 0;
  if (sorted) SortPlaces(fresh);
  // old_count is the number of rows shown before this batch.
  const int old_count = Count();
  // The new rows come in at the end, then take their places by the sort in
  // one move of the order (a merge: the rows there keep theirs).
  beginInsertRows({}, old_count, old_count + added - 1);
  order_.insert(order_.end(), fresh.begin(), fresh.end());
  endInsertRows();
  if (!sorted || old_count == 0) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> merged;
  merged.reserve(order_.size());
  std::vector<int> new_row_of(order_.size());
  size_t a = 0, b = static_cast<size_t>(old_count);
  const size_t end = order_.size();
  while (a < static_cast<size_t>(old_count) || b < end) {
    // A new row is taken only when it sorts strictly before the old one. Example (ascending): old
    // rows A(1), C(3) and new row B(2) sit as order_ [A,C,B]. The merge takes A, then B, then C,
    // giving new_row_of [0,2,1].
    const bool take_new = b < end && (a == static_cast<size_t>(old_count) || StoredBefore(order_[b], order_[a]));
    const size_t from = take_new ? b++ : a++;
    new_row_of[from] = static_cast<int>(merged.size());
    merged.push_back(order_[from]);
  }
  order_ = std::move(merged);
  MovePersistentRows(new_row_of);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TMsgListModel::AddRow(cMsgRow row) {
  // Held rows are shown first, so they get their places ahead of this row. Setting held_from_
  // afterwards keeps this row from being held again.
  ShowHeldRows();
  row.full_author = show_full_name_;
  // A later fill piece that holds the same key will blank its copy in ShowHeldRows.
  if (filling_) added_while_filling_.insert(row.key);
  const int place = static_cast<int>(rows_.size());
  if (IsUnread(row)) ++unread_;
  rows_.push_back(std::move(row));
  held_from_ = rows_.size();
  int at = Count();
  if (sort_column_ >= 0) {
    // The first row the new one sorts before: equal rows keep theirs first,
    // as a stable sort of the list with the new row at its end would.
    auto it = std::upper_bound(order_.begin(), order_.end(), place,
                               [this](int x, int y) { return StoredBefore(x, y); });
    at = static_cast<int>(it - order_.begin());
  }
  beginInsertRows({}, at, at);
  order_.insert(order_.begin() + at, place);
  endInsertRows();
  return at;
}

void TMsgListModel::RemoveRowAt(int row) {
  if (row < 0 || row >= Count()) return;
  beginRemoveRows({}, row, row);
  // The stored row is blanked but not reused, so the stored places held in order_ do not shift.
  cMsgRow& gone = rows_[static_cast<size_t>(order_[static_cast<size_t>(row)])];
  if (IsUnread(gone)) --unread_;
  gone = cMsgRow{};
  order_.erase(order_.begin() + row);
  endRemoveRows();
}

void TMsgListModel::SetRow(int row, cMsgRow value) {
  if (row < 0 || row >= Count()) return;
  cMsgRow& r = rows_[static_cast<size_t>(order_[static_cast<size_t>(row)])];
  // The row keeps the author choice it was shown with. It also keeps its shown position even if
  // its sort key changed.
  value.full_author = r.full_author;
  // An unread row marked read adds 0 - 1, so unread_ drops by one.
  unread_ += int(IsUnread(value)) - int(IsUnread(r));
  r = std::move(value);
  emit dataChanged(index(row, 0), index(row, kMsgColumnCount - 1));
}

int TMsgListModel::RowOfKey(const std::string& key) const {
  // A linear scan over the shown rows only, so a held row is not found.
  for (size_t i = 0; i < order_.size(); ++i)
    if (rows_[static_cast<size_t>(order_[i])].key == key) return static_cast<int>(i);
  return -1;
}


// Only rows shown later take the new choice; ShowHeldRows and AddRow copy it into each row.
void TMsgListModel::SetShowFullName(bool on) { show_full_name_ = on; }

}  // namespace qm
