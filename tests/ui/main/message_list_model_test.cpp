// The main window's message list model: sorting by every kind of column,
// equal values keeping their order, and the selection following its rows.
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <algorithm>
#include <string>
#include <vector>

#include "ui/main/main_message_list.h"

namespace qm {
namespace {

cMsgRow Row(const std::string& key, const std::string& subject, double date, int size, bool attached) {
  cMsgRow r;
  r.key = key;
  r.subject = subject;
  r.from = r.from_name = "Person " + key;
  r.to = "me@example.invalid";
  r.account = key == "c" ? "work" : "Home";
  r.date = date;
  r.size = size;
  r.has_attachments = attached;
  return r;
}

std::vector<cMsgRow> Rows() {
  return {Row("a", "banana", 3, 500, false), Row("b", "Apple", 1, 200, true), Row("c", "cherry", 2, 500, false),
          Row("d", "apple", 5, 100, true), Row("e", "Date", 4, 300, false)};
}

std::string Keys(const TMsgListModel& m) {
  std::string out;
  for (int i = 0; i < m.Count(); ++i) out += m.Row(i).key;
  return out;
}

TEST(MessageListModel, SortsEveryKindOfColumnKeepingEqualRowsInOrder) {
  struct Case {
    int column;
    Qt::SortOrder order;
    const char* keys;
  } cases[] = {
      {clnSubject, Qt::AscendingOrder, "bdace"},   // case-insensitive; "Apple" before "apple" as they came
      {clnSubject, Qt::DescendingOrder, "ecabd"},
      {clnDateTime, Qt::AscendingOrder, "bcaed"},
      {clnDateTime, Qt::DescendingOrder, "deacb"},
      {clnSize, Qt::AscendingOrder, "dbeac"},      // a and c are equal: a stays first
      {clnSize, Qt::DescendingOrder, "acebd"},
      {clnAttachments, Qt::DescendingOrder, "bdace"},
      {clnAccount, Qt::AscendingOrder, "abdec"},
  };
  for (const Case& c : cases) {
    TMsgListModel m;
    m.AppendRows(Rows());
    m.sort(c.column, c.order);
    EXPECT_EQ(Keys(m), c.keys) << "column " << c.column << " order " << c.order;
  }
}

TEST(MessageListModel, SelectionAndCurrentRowFollowTheirMessagesThroughASort) {
  TMsgListModel m;
  m.AppendRows(Rows());
  QItemSelectionModel sel(&m);
  sel.setCurrentIndex(m.index(2, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);  // c
  sel.select(m.index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);                   // e
  m.sort(clnDateTime, Qt::DescendingOrder);  // d e a c b
  ASSERT_EQ(Keys(m), "deacb");
  EXPECT_EQ(m.Row(sel.currentIndex().row()).key, "c");
  std::string selected;
  for (const QModelIndex& i : sel.selectedRows()) selected += m.Row(i.row()).key;
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, "ce");
  m.sort(clnDateTime, Qt::AscendingOrder);  // b c a e d: every row moves again
  ASSERT_EQ(Keys(m), "bcaed");
  EXPECT_EQ(sel.currentIndex().row(), 1);
}

TEST(MessageListModel, ARowAddedLaterGoesWhereTheSortPutsIt) {
  TMsgListModel m;
  EXPECT_EQ(m.AddRow(Row("x", "unsorted", 9, 1, false)), 0);
  EXPECT_EQ(m.AddRow(Row("y", "still unsorted", 0, 1, false)), 1) << "before any sort rows are appended";

  TMsgListModel byDate;
  byDate.AppendRows(Rows());
  byDate.sort(clnDateTime, Qt::DescendingOrder);  // d e a c b
  EXPECT_EQ(byDate.AddRow(Row("n", "newest", 9, 1, false)), 0);
  EXPECT_EQ(byDate.AddRow(Row("o", "oldest", 0, 1, false)), 6);
  EXPECT_EQ(byDate.AddRow(Row("s", "same as a", 3, 1, false)), 4) << "after the row of the same date";
  EXPECT_EQ(Keys(byDate), "ndeascbo");

  TMsgListModel bySubject;
  bySubject.AppendRows(Rows());
  bySubject.sort(clnSubject, Qt::AscendingOrder);  // b d a c e
  EXPECT_EQ(bySubject.AddRow(Row("p", "APPLE", 1, 1, false)), 2) << "after Apple and apple";
  EXPECT_EQ(bySubject.AddRow(Row("q", "zebra", 1, 1, false)), 6);
  EXPECT_EQ(Keys(bySubject), "bdpaceq");
}

TEST(MessageListModel, RowsComingInPiecesStandAsOneSortOfThemAll) {
  struct Case {
    int column;
    Qt::SortOrder order;
    const char* keys;
  } cases[] = {
      {clnSubject, Qt::AscendingOrder, "bdace"},
      {clnDateTime, Qt::DescendingOrder, "deacb"},
      {clnSize, Qt::AscendingOrder, "dbeac"},   // a and c are equal and come in different pieces
      {clnSize, Qt::DescendingOrder, "acebd"},
  };
  for (const Case& c : cases) {
    TMsgListModel m;
    m.sort(c.column, c.order);  // the list's sort, set while it is empty
    m.BeginFill(5);
    std::vector<cMsgRow> all = Rows();
    QItemSelectionModel sel(&m);
    m.AppendRows({all[0], all[1]});
    sel.setCurrentIndex(m.index(m.RowOfKey("a"), 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m.AppendRows({all[2]});
    m.AppendRows({all[3], all[4]});
    m.EndFill();
    EXPECT_EQ(Keys(m), c.keys) << "column " << c.column << " order " << c.order;
    EXPECT_EQ(m.Row(sel.currentIndex().row()).key, "a") << "the chosen row follows its message";
    ASSERT_EQ(sel.selectedRows().size(), 1);
    EXPECT_EQ(m.Row(sel.selectedRows()[0].row()).key, "a");
  }
}

TEST(MessageListModel, NewMailAndRemovalsDuringAFillLeaveEachMessageOnce) {
  TMsgListModel m;
  m.sort(clnDateTime, Qt::DescendingOrder);
  m.BeginFill(5);
  std::vector<cMsgRow> all = Rows();
  all[0].read = true;
  m.AppendRows({all[0], all[1]});  // a b
  // "c" arrives as new mail before the fill reaches it, "a" is deleted.
  m.AddRow(all[2]);
  m.RemoveRowAt(m.RowOfKey("a"));
  m.AppendRows({all[2], all[3], all[4]});
  m.EndFill();
  EXPECT_EQ(Keys(m), "decb");
  EXPECT_EQ(m.UnreadCount(), 4);
  m.sort(clnSubject, Qt::AscendingOrder);
  EXPECT_EQ(Keys(m), "dbce") << "the removed row stays gone; apple and Apple keep their order";
  cMsgRow read_c = all[2];
  read_c.read = true;
  m.SetRow(m.RowOfKey("c"), read_c);
  EXPECT_EQ(m.UnreadCount(), 3);
  EXPECT_TRUE(m.Row(2).read) << "the change lands on the row shown";
  EXPECT_FALSE(m.Row(1).read);
}

TEST(MessageListModel, ShowFullNameRelabelsOnlyRowsThatComeAfterIt) {
  auto author = [](const TMsgListModel& m, int row) { return m.data(m.index(row, clnAuthor), Qt::DisplayRole).toString(); };
  auto named = [](const std::string& key, const std::string& name, double date) {
    cMsgRow r = Row(key, "s", date, 1, false);
    r.from_name = name;
    r.from = name + " <" + key + "@example.invalid>";
    return r;
  };
  TMsgListModel m;
  m.AppendRows({named("a", "Zed", 1), named("b", "Amy", 2)});
  m.SetShowFullName(true);
  EXPECT_EQ(author(m, 0), "Zed") << "rows in the list keep their text";
  EXPECT_EQ(author(m, 1), "Amy");
  // A row changed in place keeps its text too; a new row shows the new choice.
  m.SetRow(0, named("a", "Zed", 1));
  EXPECT_EQ(author(m, 0), "Zed");
  m.sort(clnAuthor, Qt::AscendingOrder);
  int at = m.AddRow(named("c", "Bob", 3));
  EXPECT_EQ(author(m, at), "Bob <c@example.invalid>");
  // Sorting goes by the texts shown.
  EXPECT_EQ(Keys(m), "bca");
  // The mailbox loaded again: every row takes the choice.
  m.Clear();
  m.AppendRows({named("a", "Zed", 1)});
  EXPECT_EQ(author(m, 0), "Zed <a@example.invalid>");
}

}  // namespace
}  // namespace qm
