// A move cut short by a crash: the record beside the source names what was
// under way, and the next open of the source finishes it, but only where
// the target really holds the message.
#include <gtest/gtest.h>

#include <fstream>

#include "store/access_test_support.h"
#include "store/crc32c.h"
#include "store/durable_move.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/message_store.h"
#include "store/qdb_journal.h"
#include "store/ref_list.h"

namespace qm {
namespace {

// Each helper opens the mailbox with GetQDBForFile and releases it before returning. After a
// simulated crash, the first Keys(inbox_) call is the open of the source that is expected to heal
// the move.
class HealMoveTest : public HomeAccountTest {
 protected:
  TKey Add(cFolderNode* node, const std::string& subject, bool read = false) {
    TQDB* db = nullptr;
    EXPECT_TRUE(GetQDBForFile(node->info.path, db));
    TKey key;
    // Messages are unread unless `read` is set, which feeds the unread counters checked below.
    EXPECT_TRUE(AddMessage(*db, Message(subject, read), false, node, key));
    ReleaseQDB(db);
    return key;
  }
  std::string Item(cFolderNode* node, const TKey& key) {
    TQDB* db = nullptr;
    EXPECT_TRUE(GetQDBForFile(node->info.path, db));
    std::string item;
    // The result is empty when the key is absent, so callers get no error for a missing message.
    if (db->FindKey(key)) db->Get(item);
    ReleaseQDB(db);
    return item;
  }
  // What a move leaves on disk when it is killed after the target copy is
  // stored and before the source copy is deleted.
  TKey CrashAfterTargetAdd(const TKey& key, bool store_copy = true) {
    const std::string item = Item(inbox_, key);
    TQDB* target = nullptr;
    EXPECT_TRUE(GetQDBForFile(trash_->info.path, target));
    // The target key is reserved before the record is written so the record can name where the
    // copy will land.
    const TKey new_key = NewMessageKey(*target);
    // The record is written before the target add and carries the CRC of the source bytes, so
    // healing can tell whether the target copy really is this message.
    WriteMoveIntent(inbox_->info.path,
                    {cMovePair{key, trash_->info.path, new_key, Crc32c(item.data(), item.size())}});
    // With store_copy false, this simulates a kill between writing the record and adding the
    // target copy.
    if (store_copy) target->Add(item, new_key);
    ReleaseQDB(target);
    return new_key;
  }
  StringList Keys(cFolderNode* node) {
    TQDB* db = nullptr;
    EXPECT_TRUE(GetQDBForFile(node->info.path, db));
    StringList keys = db->GetKeys();
    ReleaseQDB(db);
    return keys;
  }
};

TEST_F(HealMoveTest, OpeningTheSourceRemovesTheCopyTheTargetHolds) {
  const TKey key = Add(inbox_, "moving");
  const TKey other = Add(inbox_, "staying", true);
  const TKey new_key = CrashAfterTargetAdd(key);
  // Counters as cached before the crash: the message counted in the source only.
  inbox_->info = {inbox_->info.kind, inbox_->info.path, 1, 2};

  // This open heals the move. The source keeps only "staying", and the cached 1 unread of 2 total
  // becomes 0 of 1, because the moved message was the unread one.
  EXPECT_EQ(Keys(inbox_), StringList{other});
  EXPECT_EQ(Keys(trash_), StringList{new_key});
  EXPECT_FALSE(FileExists(MoveIntentPathFor(inbox_->info.path)));
  EXPECT_EQ(inbox_->info.total, 1);
  EXPECT_EQ(inbox_->info.unread, 0);
  // The target's counters now include the copy, which is unread.
  EXPECT_EQ(trash_->info.total, 1);
  EXPECT_EQ(trash_->info.unread, 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(HealMoveTest, TheSourceCopyStaysWhenTheTargetCannotVouchForIt) {
  struct Case {
    const char* name;
    bool store_copy;   // the target copy was stored before the crash
    bool replace;      // the source key now holds another message
    bool drop_target;  // the target file is gone
  };
  for (const Case& c : {Case{"killed before the target add", false, false, false},
                        Case{"another message under the key", true, true, false},
                        Case{"target mailbox gone", true, false, true}}) {
    SCOPED_TRACE(c.name);
    const TKey key = Add(inbox_, "moving");
    // Here the target copy matches the record's CRC but the source key no longer holds those
    // bytes, so the source message must stay.
    if (c.replace) {
      // The target holds the old bytes; the source key got another message.
      const std::string item = Item(inbox_, key);
      TQDB* db = nullptr;
      ASSERT_TRUE(GetQDBForFile(trash_->info.path, db));
      const TKey new_key = NewMessageKey(*db);
      db->Add(item, new_key);
      ReleaseQDB(db);
      ASSERT_TRUE(GetQDBForFile(inbox_->info.path, db));
      ASSERT_TRUE(db->FindKey(key));
      db->Change("another item");
      ReleaseQDB(db);
      WriteMoveIntent(inbox_->info.path,
                      {cMovePair{key, trash_->info.path, new_key, Crc32c(item.data(), item.size())}});
    } else {
      CrashAfterTargetAdd(key, c.store_copy);
    }
    const std::string trash_file = trash_->info.path;
    // The journal is removed as well, leaving nothing from which the target could be restored.
    if (c.drop_target) {
      ASSERT_TRUE(RemoveFile(trash_file));
      RemoveFile(JournalPathFor(trash_file));
    }
    // In every case the source keeps its message and the record is still deleted.
    EXPECT_EQ(Keys(inbox_), StringList{key});
    EXPECT_FALSE(FileExists(MoveIntentPathFor(inbox_->info.path)));
    if (c.drop_target) EXPECT_FALSE(FileExists(trash_file)) << "healing must not create the target";
    // Start the next case from empty mailboxes.
    CloseAllMailboxes();
    // Deleting both files and journals gives the next case empty mailboxes.
    for (const std::string& file : {inbox_->info.path, trash_file}) {
      RemoveFile(file);
      RemoveFile(JournalPathFor(file));
    }
  }
  EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors()[0]);
}

TEST_F(HealMoveTest, AnUnreadableRecordKeepsBothCopiesAndIsReported) {
  const TKey key = Add(inbox_, "moving");
  const TKey new_key = CrashAfterTargetAdd(key);
  {
    // Overwriting one byte at offset 10 makes the record fail its read.
    std::fstream f(MoveIntentPathFor(inbox_->info.path), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(10);
    f.put('#');
  }
  // An unreadable record heals nothing: both copies stay, the record is removed, and exactly one
  // "cannot be read" error is reported.
  EXPECT_EQ(Keys(inbox_), StringList{key});
  EXPECT_EQ(Keys(trash_), StringList{new_key});
  EXPECT_FALSE(FileExists(MoveIntentPathFor(inbox_->info.path)));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("cannot be read"), std::string::npos) << Errors()[0];
}

TEST_F(HealMoveTest, RecordRoundTripsOddNames) {
  // The paths hold a colon and a newline, and the keys and CRCs include "0" and 0, so the record's
  // format must not depend on separators or nonzero values.
  const std::vector<cMovePair> pairs = {cMovePair{"0", MailDir + "a:b\nc.zqf", "24999", 0xdeadbeef},
                                        cMovePair{"17", MailDir + "12:x", "3", 0}};
  WriteMoveIntent(MailDir + "Src.zqf", pairs);
  bool ok = false;
  std::vector<cMovePair> back = ReadMoveIntent(MailDir + "Src.zqf", ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].source_key, pairs[i].source_key);
    EXPECT_EQ(back[i].target_path, pairs[i].target_path);
    EXPECT_EQ(back[i].target_key, pairs[i].target_key);
    EXPECT_EQ(back[i].crc, pairs[i].crc);
  }
  ClearMoveIntent(MailDir + "Src.zqf");
  // A cleared record reads back empty with ok still true, not as a failure.
  EXPECT_TRUE(ReadMoveIntent(MailDir + "Src.zqf", ok).empty());
  EXPECT_TRUE(ok);
}

TEST_F(HealMoveTest, AMoveLeavesNoRecordAndCarriesManyMessages) {
  StringList keys;
  // Every third message (i = 0, 3, …, 147) is read, which is 50 of 150, so 100 are unread.
  for (int i = 0; i < 150; ++i) keys.push_back(Add(inbox_, "m" + std::to_string(i), i % 3 == 0));
  TQDB* in = nullptr;
  TQDB* out = nullptr;
  ASSERT_TRUE(GetQDBForFile(inbox_->info.path, in));
  ASSERT_TRUE(GetQDBForFile(trash_->info.path, out));
  StringList new_keys;
  EXPECT_EQ(MoveMessages(*in, *out, inbox_, trash_, keys, true, false, true, &new_keys), 150);
  EXPECT_EQ(in->Count(), 0);
  EXPECT_EQ(out->Count(), 150);
  EXPECT_EQ(new_keys.size(), 150u);
  EXPECT_EQ(inbox_->info.total, 0);
  EXPECT_EQ(inbox_->info.unread, 0);
  EXPECT_EQ(trash_->info.total, 150);
  EXPECT_EQ(trash_->info.unread, 100);
  ReleaseQDB(in);
  ReleaseQDB(out);
  // A move that completes leaves no record beside the source.
  EXPECT_FALSE(FileExists(MoveIntentPathFor(inbox_->info.path)));
}

}  // namespace
}  // namespace qm
