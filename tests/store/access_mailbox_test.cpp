// Shared mailbox engines, records stored through them, keys and counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/file_system.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/message_summary.h"
#include "store/qdb_container.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/tqdb.h"
#include "store/access_test_support.h"

namespace qm {
namespace {

// Adds only a path helper; all setup and teardown come from StoreTest.
class AccessTest : public StoreTest {
 protected:
  // Box() gives MailDir + "box.zqf" and Box("secret") gives MailDir + "secret.zqf". The same
  // string reaches both GetQDBForFile and the RefList lookups, so the two always agree.
  std::string Box(const std::string& name = "box") const { return MailDir + name + ".zqf"; }
};

// Round-trips a record with every field set. It is read back three ways: as the raw item from the
// file, as the whole record by key, and as the first part only by position.
TEST_F(AccessTest, EveryRecordFieldSurvivesTheMailboxFile) {
  cMailMessage m;
  InitMessage(m);
  m.Subject = "Quarterly \xC3\xA9tat";
  m.From = "\"Ann O'Neil\" <ann@example.org>";
  m.FromName = "Ann O'Neil";
  m.FromAddress = "ann@example.org";
  m.ReplyTo = "reply@example.org";
  m.To = "bob@example.org";
  m.CC = "cc@example.org";
  m.BCC = "bcc@example.org";
  m.MessageID = "<id.1@example.org>";
  m.Organization = "Org";
  m.Account = "Home";
  m.SourceRef = "Home://Inbox/17";
  m.Size = 12345;
  // Reserved and ReservedFlag get values other than their defaults, so a decoder that dropped them
  // would fail the comparisons below.
  m.Reserved = 7;
  m.Date = 45000.5;
  m.ReservedFlag = true;
  m.Answered = true;
  m.Complete = true;
  m.IsHTML = true;
  // Read is false while the other flags are true, so flags that were swapped or all written alike
  // would be caught.
  m.Read = false;
  *m.Headers = {"From: ann@example.org", "Subject: x"};
  *m.Body = {"first", "", "!QM36_xMailBoundary12_12", "last"};
  // HasAttachments is never set on m, yet the test expects it to be true after decoding; it
  // follows from this stored attachment.
  AddAttachment(m, AttachmentsDir + "a.txt");
  // AddMessageToFile opens, adds and releases on its own. The next line checks that no reference
  // is left, so the file has been written before the raw read below.
  ASSERT_TRUE(AddMessageToFile(Box(), m));
  EXPECT_TRUE(RefList().Count() == 0) << "released after the add";

  // The file itself holds one item that decodes to the record.
  {
    // This engine is not taken from the reference list and reads the file directly. The scope ends
    // it before GetQDBForFile opens the same file.
    TQDB raw;
    raw.SetFileName(Box());
    ASSERT_EQ(raw.Count(), 1);
    cMailMessage d;
    DecodeMessage(raw.Get(), true, d);
    EXPECT_EQ(d.SourceRef, "Home://Inbox/17");
    EXPECT_EQ(*d.Body, *m.Body);
  }
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), db));
  // The file holds exactly one item, so its first key is the one that was added.
  const TKey key = db->GetKeys().at(0);
  cMailMessage r;
  ASSERT_TRUE(GetMessage(*db, r, true, key));
  EXPECT_EQ(r.Subject, m.Subject);
  EXPECT_EQ(r.From, m.From);
  EXPECT_EQ(r.FromName, m.FromName);
  EXPECT_EQ(r.FromAddress, m.FromAddress);
  EXPECT_EQ(r.ReplyTo, m.ReplyTo);
  EXPECT_EQ(r.To, m.To);
  EXPECT_EQ(r.CC, m.CC);
  EXPECT_EQ(r.BCC, m.BCC);
  EXPECT_EQ(r.MessageID, m.MessageID);
  EXPECT_EQ(r.Organization, m.Organization);
  EXPECT_EQ(r.Account, m.Account);
  EXPECT_EQ(r.Size, 12345);
  EXPECT_EQ(r.Reserved, 7);
  EXPECT_DOUBLE_EQ(r.Date, 45000.5);
  EXPECT_TRUE(r.ReservedFlag && r.Answered && r.Complete && r.IsHTML && r.HasAttachments);
  EXPECT_FALSE(r.Read);
  EXPECT_EQ(*r.Headers, *m.Headers);
  EXPECT_EQ(*r.Body, *m.Body);
  EXPECT_EQ(*r.Attachments, *m.Attachments);

  // Without the body: every first-part field, no lists; by position too.
  cMailMessage first;
  // An empty key with position 0 selects by place in the file. false asks for the first part only,
  // so the three lists stay empty while HasAttachments is still true.
  ASSERT_TRUE(GetMessage(*db, first, false, "", 0));
  EXPECT_EQ(first.Subject, m.Subject);
  EXPECT_EQ(first.SourceRef, m.SourceRef);
  EXPECT_TRUE(first.HasAttachments);
  EXPECT_TRUE(first.Headers->empty() && first.Body->empty() && first.Attachments->empty());
  // This was the only holder, so the release returns true.
  EXPECT_TRUE(ReleaseQDB(db));
  EXPECT_TRUE(Errors().empty());
}

// The list reads only the head of each item; heads of every shape decode
// to the same first part as the whole item.
TEST_F(AccessTest, FirstPartReadsMatchWholeReads) {
  // The directory must exist first; the corrupt-file test shows GetQDBForFile failing for a path
  // under a missing directory.
  ForceDirectories(MailDir);
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), db));
  // Subject lengths and body line counts give encoded heads from a few bytes to several thousand,
  // with 1000 and 1003 close together. 200 lines of 70 characters make the largest item about
  // 14000 bytes of body after a 5000-byte subject.
  struct Case {
    std::string subject;
    size_t body_lines;
  } cases[] = {{"tiny", 0}, {std::string(1000, 's'), 0}, {std::string(1003, 'b'), 5}, {std::string(5000, 'l'), 200}};
  StringList keys;
  for (const Case& c : cases) {
    cMailMessage m = Message(c.subject);
    for (size_t i = 0; i < c.body_lines; ++i) m.Body->push_back(std::string(70, 'x'));
    TKey key;
    ASSERT_TRUE(AddMessage(*db, m, false, nullptr, key));
    keys.push_back(key);
  }
  // For each key this compares a head read, a whole read and the list's own summary read. It runs
  // three times so the same checks cover the cache, the file, and the file rewritten by Compress.
  auto check_all = [&](const char* stage) {
    for (size_t i = 0; i < keys.size(); ++i) {
      SCOPED_TRACE(std::string(stage) + " " + std::to_string(i));
      cMailMessage head, whole;
      ASSERT_TRUE(GetMessage(*db, head, false, keys[i]));
      ASSERT_TRUE(GetMessage(*db, whole, true, keys[i]));
      EXPECT_EQ(head.Subject, cases[i].subject);
      EXPECT_EQ(head.Size, whole.Size);
      EXPECT_DOUBLE_EQ(head.Date, whole.Date);
      EXPECT_TRUE(head.Body->empty());
      // The message list's own read of the head.
      cMessageSummary summary;
      std::string buffer;
      // -1 gives no guess; ReadMessageSummary writes the place it found back into this variable.
      int place = -1;
      // The summary read runs with the store lock held, as in the other tests.
      StoreLock lock;
      ASSERT_EQ(ReadMessageSummary(*db, keys[i], place, summary, buffer), SummaryRead::Read);
      EXPECT_EQ(summary.Subject, cases[i].subject);
      EXPECT_EQ(summary.Size, whole.Size);
    }
  };
  check_all("cached");
  db->SetCacheSize(0);  // empties the cache and keeps it empty
  check_all("from the file");
  db->Compress();
  // Compress rewrites the items, so the cache is emptied again to make the third pass read the
  // rewritten file.
  db->SetCacheSize(0);
  check_all("compressed");
  ReleaseQDB(db);
  EXPECT_TRUE(Errors().empty());
}

// The list reads by key with a guess at the place: a wrong or stale guess
// still finds the key, a key deleted meanwhile is gone, and an item that
// cannot be decoded is reported as a failed read.
TEST_F(AccessTest, SummaryReadsFindTheirKeyWhateverTheGuess) {
  ForceDirectories(MailDir);
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), db));
  StringList keys;
  for (const char* subject : {"one", "two", "three"}) {
    TKey key;
    ASSERT_TRUE(AddMessage(*db, Message(subject), false, nullptr, key));
    keys.push_back(key);
  }
  // After sorting, keys[k] is the item at place k. The place_after values rely on this: reading
  // keys[k] leaves place at k + 1, whatever the guess was.
  std::sort(keys.begin(), keys.end());  // the file's order
  StoreLock lock;
  cMessageSummary summary;
  std::string buffer;
  struct Case {
    size_t key;
    int guess;
    int place_after;
  } cases[] = {{0, 0, 1}, {1, 1, 2}, {2, -1, 3}, {0, 2, 1}, {1, 99, 2}};
  for (const Case& c : cases) {
    int place = c.guess;
    ASSERT_EQ(ReadMessageSummary(*db, keys[c.key], place, summary, buffer), SummaryRead::Read);
    cMailMessage whole;
    ASSERT_TRUE(GetMessage(*db, whole, false, keys[c.key]));
    EXPECT_EQ(summary.Subject, whole.Subject) << "key " << c.key << " guessed at " << c.guess;
    EXPECT_EQ(place, c.place_after);
  }
  // After the delete, place 1 holds keys[2]. The read must report Gone rather than return that
  // neighbour's summary, and Gone is not reported as an error.
  ASSERT_TRUE(DeleteMessage(*db, keys[1], false));
  int place = 1;
  EXPECT_EQ(ReadMessageSummary(*db, keys[1], place, summary, buffer), SummaryRead::Gone);
  EXPECT_TRUE(Errors().empty());
  // The content under key "broken" is not an encoded message, so decoding it fails.
  db->Add("not a message", "broken");
  place = -1;
  // A decode failure gives Failed and exactly one report, worded as coming from GetMessage ().
  EXPECT_EQ(ReadMessageSummary(*db, "broken", place, summary, buffer), SummaryRead::Failed);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(" has occured in GetMessage ()"), std::string::npos) << Errors()[0];
  ReleaseQDB(db);
}

// Long work on a shared engine lets the windows paint now and then.
TEST_F(AccessTest, LongEngineWorkPumpsTheWindows) {
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), db));
  // Thirty items give Pack and Compress enough work to reach the minimum pump counts checked
  // below.
  for (int i = 0; i < 30; ++i) {
    TKey key;
    ASSERT_TRUE(AddMessage(*db, Message("m" + std::to_string(i)), false, nullptr, key));
  }
  // The count is reset before each call so that each expectation sees only that call's pumps.
  ui_->pumps = 0;
  db->Pack();
  EXPECT_GE(ui_->pumps, 5);
  ui_->pumps = 0;
  db->Compress();
  EXPECT_GE(ui_->pumps, 10);
  ReleaseQDB(db);
}

// Two opens of one path share one engine with a reference count of 2. The file stays unchanged
// until the count drops to zero.
TEST_F(AccessTest, FileIsWrittenOnlyAtTheLastRelease) {
  TQDB* a = nullptr;
  TQDB* b = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), a));
  ASSERT_TRUE(GetQDBForFile(Box(), b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(RefList().Count(), 1);
  EXPECT_EQ(RefList().Find(Box())->RefCount, 2);
  // The opener's name is recorded once even though there are two references.
  EXPECT_EQ(RefList().Find(Box())->Openers, (StringList{"GetQDBForFile ()"}));
  // The file bytes before the add, kept to show that the first release writes nothing.
  const std::string empty = ReadFileBytes(Box());
  cMailMessage m = Message("kept");
  TKey key;
  ASSERT_TRUE(AddMessage(*a, m, false, nullptr, key));
  // false because a reference remains.
  EXPECT_FALSE(ReleaseQDB(a));
  EXPECT_EQ(ReadFileBytes(Box()), empty) << "another holder still has it open";
  // true for the last release, which writes the file and empties the list.
  EXPECT_TRUE(ReleaseQDB(b));
  EXPECT_EQ(RefList().Count(), 0);
  // A fresh engine reading the file shows the key that was written at the last release.
  TQDB check;
  check.SetFileName(Box());
  EXPECT_EQ(check.GetKeys(), (StringList{key}));
  // An engine that is not in the list is not ours to release.
  EXPECT_FALSE(ReleaseQDB(&check));
}

TEST_F(AccessTest, MailboxesThatCannotBeOpenedStayOutOfTheList) {
  WriteFileAtomically(Box("corrupt"), "NOTAQDBFILE-----------------");
  const std::string before = ReadFileBytes(Box("corrupt"));
  struct Case {
    std::string path;
    std::string report;
  } cases[] = {
      {Box("corrupt"), "'The file " + Box("corrupt") + " is not a valid QDB file' has occured in GetQDBForFile ()"},
      {MailDir + "missing/dir/box.zqf", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // db starts non-null so the next check shows that a failed open resets it to nullptr.
    TQDB* db = reinterpret_cast<TQDB*>(1);
    EXPECT_FALSE(GetQDBForFile(c.path, db));
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(RefList().Count(), 0);
  }
  // One error per case. The corrupt file's report is known word for word; the missing directory's
  // text comes from the file system, so only its opening quote and its suffix are checked.
  auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], cases[0].report);
  EXPECT_NE(errors[1].find(" has occured in GetQDBForFile ()"), std::string::npos);
  EXPECT_EQ(errors[1].front(), '\'');
  // A failed open must leave the file's bytes exactly as they were.
  EXPECT_EQ(ReadFileBytes(Box("corrupt")), before) << "left untouched";
}

TEST_F(AccessTest, WrongOrCancelledPasswordIsReportedOnceAndAskedAgain) {
  {
    // Writes a protected mailbox holding one message under key "5". Setting an empty file name
    // ends the engine's use of the file before the store opens it.
    TQDB db;
    db.SetFileName(Box("secret"));
    db.Add(EncodeMessage(Message("hidden")), "5");
    db.SetPassword("s3cret");
    db.SetFileName("");
  }
  ForceDirectories(MailDir);
  BuildFolderTree();
  // With nothing selected, the check below shows that a failed password moves the selection to the
  // first node.
  FolderTree().Select(nullptr);
  TQDB* db = nullptr;
  // One wrong answer is queued. The second open finds the queue empty, which the fake treats as a
  // cancel.
  ui_->passwords = {"wrong"};
  EXPECT_FALSE(GetQDBForFile(Box("secret"), db));
  EXPECT_FALSE(GetQDBForFile(Box("secret"), db)) << "cancelled";
  EXPECT_EQ(Errors(), (std::vector<std::string>{"The password is invalid.", "The password is invalid."}));
  EXPECT_EQ(FolderTree().Selected(), FolderTree().FirstNode());
  EXPECT_EQ(RefList().Count(), 0);
  ui_->passwords = {"s3cret"};
  ASSERT_TRUE(GetQDBForFile(Box("secret"), db));
  // Three prompts in all (wrong, cancelled, right), so each open asks exactly once.
  EXPECT_EQ(ui_->password_prompts, 3);
  EXPECT_EQ(db->GetKeys(), (StringList{"5"}));
  ReleaseQDB(db);
}

TEST_F(AccessTest, PasswordPromptDoesNotHoldTheStore) {
  {
    TQDB db;
    db.SetFileName(Box("secret"));
    db.SetPassword("pw");
    db.SetFileName("");
  }
  // While the prompt is up, another thread uses the store and finishes.
  bool other_done = false;
  ui_->passwords = {"pw"};
  // Runs inside the password prompt. Another thread adds to a different mailbox through the store,
  // and this thread waits for it. If the prompt held the store, that thread would block and the
  // join would not return.
  ui_->while_prompting = [&] {
    std::thread other([&] { other_done = AddMessageToFile(Box("other"), Message("x")); });
    other.join();
  };
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box("secret"), db));
  // other_done is written on the other thread and read only after the join, which orders the two
  // accesses.
  EXPECT_TRUE(other_done);
  ReleaseQDB(db);
}

TEST_F(AccessTest, CountersFollowAddsOfReadAndUnreadMessages) {
  ForceDirectories(MailDir);
  // The file exists before BuildFolderTree, so the mailbox gets a node; ClearEvents drops whatever
  // the build logged.
  CreateEmptyMailbox(Box());
  BuildFolderTree();
  ui_->ClearEvents();
  cFolderNode* node = FolderTree().FindNodeByPath(Box());
  ASSERT_NE(node, nullptr);
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), db));
  TKey k1, k2, k3;
  // No node is passed, yet the node found by path has its counters raised.
  ASSERT_TRUE(AddMessage(*db, Message("unread"), false, nullptr, k1));
  EXPECT_EQ(node->info.unread, 1);
  EXPECT_EQ(node->info.total, 1);
  // A read message raises total but not unread.
  ASSERT_TRUE(AddMessage(*db, Message("read", true), false, node, k2));
  EXPECT_EQ(node->info.unread, 1);
  EXPECT_EQ(node->info.total, 2);
  EXPECT_TRUE(ui_->Events().empty()) << "no refresh asked";

  // Refresh adds a row only while the mailbox is the one shown.
  ASSERT_TRUE(AddMessage(*db, Message("hidden"), true, node, k3));
  EXPECT_TRUE(ui_->Events().empty());
  FolderTree().Select(node);
  TKey k4;
  ASSERT_TRUE(AddMessage(*db, Message("shown"), true, node, k4));
  // The row is added, and the status shows 4 messages with 3 unread: "read" counts toward total
  // only.
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{"add " + k4 + " shown", "status 4 Total message(s), 3 unread"}));
  EXPECT_EQ(std::set<TKey>({k1, k2, k3, k4}).size(), 4u);
  // Each key must be the plain decimal text of an integer from 0 to 24999, since to_string must
  // reproduce it exactly.
  for (const TKey& k : {k1, k2, k3, k4}) {
    int n = std::stoi(k);
    EXPECT_TRUE(n >= 0 && n < 25000 && std::to_string(n) == k) << k;
  }
  ReleaseQDB(db);
  // A mailbox without a node still stores the message.
  EXPECT_TRUE(AddMessageToFile(Box("nodeless"), Message("x")));
  EXPECT_TRUE(Errors().empty());
}

TEST_F(AccessTest, FullMailboxRefusesNewMessagesAndKeysNeverLoop) {
  ForceDirectories(MailDir);
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), db));
  db->BeginUpdate();
  // Every key from 0 to kMaxMessageKeys - 1 is filled except 12345, added between BeginUpdate and
  // EndUpdate.
  for (int i = 0; i < kMaxMessageKeys; ++i)
    if (i != 12345) db->Add("x", std::to_string(i));
  db->EndUpdate();
  // One key left: it is found however the draws fall.
  EXPECT_EQ(NewMessageKey(*db), "12345");
  db->Add("x", "12345");
  EXPECT_EQ(NewMessageKey(*db), "");
  TKey key = "stale";
  // The add fails, clears the key passed in, stores nothing and reports the mailbox as full.
  EXPECT_FALSE(AddMessage(*db, Message("one too many"), false, nullptr, key));
  EXPECT_EQ(key, "");
  EXPECT_EQ(db->Count(), kMaxMessageKeys);
  EXPECT_EQ(Errors(), (std::vector<std::string>{"'The mailbox is full: " + Box() + "' has occured in AddMessage ()"}));
  ReleaseQDB(db);
}

TEST_F(AccessTest, ReadChangeAndDeleteByKey) {
  ForceDirectories(MailDir);
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), db));
  cMailMessage m = Message("with files");
  AddAttachment(m, AttachmentsDir + "one.pdf");
  // One attachment lies inside AttachmentsDir and one outside it; the delete below reports both
  // paths.
  AddAttachment(m, "/elsewhere/two.pdf");
  TKey key;
  ASSERT_TRUE(AddMessage(*db, m, false, nullptr, key));
  // Only one message exists, so this key is always absent.
  const TKey missing = key == "1" ? "2" : "1";
  cMailMessage r;
  EXPECT_FALSE(GetMessage(*db, r, true, missing));
  EXPECT_FALSE(ChangeMessage(*db, m, missing, true));
  EXPECT_FALSE(DeleteMessage(*db, missing, true));
  EXPECT_TRUE(Errors().empty()) << "missing keys are not reported";

  // A position out of range is a failed read.
  EXPECT_FALSE(GetMessage(*db, r, false, "", 5));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "'The list index is out of bounds' has occured in GetMessage ()");

  m.Subject = "changed";
  m.Read = true;
  ASSERT_TRUE(ChangeMessage(*db, m, key, false));
  ASSERT_TRUE(GetMessage(*db, r, true, key));
  EXPECT_EQ(r.Subject, "changed");
  EXPECT_TRUE(r.Read);

  // The logged line is built from the subject, now "changed", followed by both attachment paths.
  ASSERT_TRUE(DeleteMessage(*db, key, true));
  EXPECT_EQ(ui_->Events(),
            (std::vector<std::string>{"attachments changed: " + AttachmentsDir + "one.pdf /elsewhere/two.pdf"}));
  EXPECT_EQ(db->Count(), 0);
  ReleaseQDB(db);
}

TEST_F(AccessTest, ChangeRefreshesTheRowOfTheMailboxShown) {
  ForceDirectories(MailDir);
  CreateEmptyMailbox(Box());
  BuildFolderTree();
  ui_->ClearEvents();
  FolderTree().Select(FolderTree().FindNodeByPath(Box()));
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(Box(), db));
  cMailMessage m = Message("m");
  TKey key;
  ASSERT_TRUE(AddMessage(*db, m, false, nullptr, key));
  m.Read = true;
  // true asks for a refresh, and the mailbox is shown, so exactly one refresh is logged; the false
  // call adds none.
  ASSERT_TRUE(ChangeMessage(*db, m, key, true));
  ASSERT_TRUE(ChangeMessage(*db, m, key, false));
  EXPECT_EQ(ui_->Events(), (std::vector<std::string>{"refresh " + key + " read"}));
  ReleaseQDB(db);
}

TEST_F(AccessTest, RedirectQueuesInUnsentAndSendsOnlyWhenAsked) {
  // This directory makes BuildFolderTree list account Home with its standard mailboxes, Unsent
  // among them.
  ForceDirectories(MailDir + "Home");
  BuildFolderTree();
  cMailMessage m = Message("fw");
  m.To = "old@example.org";
  m.CC = "c@example.org";
  m.BCC = "b@example.org";
  // false queues the copy in Unsent without starting a send task.
  ASSERT_TRUE(RedirectMessage(m, "Home", "new@example.org", false));
  EXPECT_TRUE(tasks_->calls.empty());
  ASSERT_TRUE(RedirectMessage(m, "Home", "now@example.org", true));
  cFolderNode* unsent = FindStandardMailbox("Home", "Unsent");
  ASSERT_NE(unsent, nullptr);
  EXPECT_EQ(unsent->info.total, 2);
  TQDB* db = nullptr;
  ASSERT_TRUE(GetQDBForFile(unsent->info.path, db));
  ASSERT_EQ(db->Count(), 2);
  StringList tos;
  TKey sent_key;
  for (int i = 0; i < 2; ++i) {
    cMailMessage r;
    ASSERT_TRUE(GetMessage(*db, r, true, "", i));
    // Each redirected copy drops CC and BCC and carries only its new recipient in To.
    EXPECT_EQ(r.CC, "");
    EXPECT_EQ(r.BCC, "");
    tos.push_back(r.To);
    // After a read by position, Key() gives the key of the item just read.
    if (r.To == "now@example.org") sent_key = db->Key();
  }
  std::sort(tos.begin(), tos.end());
  EXPECT_EQ(tos, (StringList{"new@example.org", "now@example.org"}));
  // Only the copy redirected with true is sent: the account, the file name and that single key.
  EXPECT_EQ(tasks_->calls, (std::vector<std::string>{"send Home Unsent.zqf " + sent_key}));
  ReleaseQDB(db);
  // The caller's record keeps its own recipients.
  EXPECT_EQ(m.To, "old@example.org");
  // An account name that climbs out of the mail directory is refused, and no Unsent.zqf is created
  // in the data directory.
  EXPECT_FALSE(RedirectMessage(m, "../escape", "x@example.org", false));
  EXPECT_FALSE(FileExists(dir_.path() + "Unsent.zqf"));
}

}  // namespace
}  // namespace qm
