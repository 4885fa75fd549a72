/*
 * Tests BlockSender against a data directory holding the account directories Home and Work.
 * BlockSender takes a message, an optional account name and a UserPrompts, appends a rule to that
 * account's incoming rules file and tells the user the outcome. RecordingPrompts answers every
 * yes/no question with `answer` and records each message shown, so the tests can check its text,
 * caption and icon. The fixture prepares one message from a bulk sender on Home in SetUp and frees
 * it in TearDown.
 */
#include "accounts/block_sender.h"

#include <gtest/gtest.h>

#include "accounts/account_settings.h"
#include "accounts/rule_matching.h"
#include "accounts/test_paths.h"
#include "platform/file_system.h"

namespace qm {
namespace {

class RecordingPrompts : public UserPrompts {
 public:
  struct Shown {
    std::string text, caption;
    PromptIcon icon;
  };
  // The question text is ignored; the answer is always the preset `answer`, true unless a test
  // changes it.
  bool AskYesNo(const std::string&, const std::string&, PromptIcon) override { return answer; }
  void ShowMessage(const std::string& text, const std::string& caption, PromptIcon icon) override {
    shown.push_back({text, caption, icon});
  }
  bool answer = true;
  std::vector<Shown> shown;
};

class BlockSenderTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    ASSERT_TRUE(ForceDirectories(AccountDir("Home")));
    ASSERT_TRUE(ForceDirectories(AccountDir("Work")));
    // InitMessage must come before the fields are set; TearDown's FreeMessage pairs with it.
    InitMessage(msg_);
    msg_.From = "Spammer <bulk@spam.example>";
    msg_.FromAddress = "bulk@spam.example";
    msg_.Account = "Home";
  }
  void TearDown() override {
    FreeMessage(msg_);
    DataDirTest::TearDown();
  }
  cMailMessage msg_;
  RecordingPrompts prompts_;
};

TEST_F(BlockSenderTest, AppendsTheLastIncomingRuleAndTellsTheUser) {
  // A rule already in the file shows that blocking appends after it instead of rewriting the file.
  cMessageRule existing;
  existing.Criteria = "keep me";
  AppendRule(IncomingRulesFile("Home"), existing);

  ASSERT_TRUE(BlockSender(msg_, "", prompts_));
  cRulesArray rules = LoadRules(IncomingRulesFile("Home"));
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].Criteria, "keep me");
  const cMessageRule& r = rules[1];
  EXPECT_TRUE(r.Active);
  // The criterion is the bare FromAddress, not the display form in From.
  EXPECT_EQ(r.Criteria, "bulk@spam.example");
  EXPECT_EQ(r.CriteriaType, kCriteriaContains);
  EXPECT_EQ(r.CriteriaField, kFieldFrom);
  EXPECT_EQ(r.ActionType, kActionDelete);
  EXPECT_TRUE(r.CopyDestination.empty() && r.MoveDestination.empty() && r.SoundFile.empty() &&
              r.ForwardAddress.empty());

  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0].text,
            "The sender has been blocked. Any messages from this address will be deleted without downloading");
  EXPECT_EQ(prompts_.shown[0].caption, "Author blocked");
  EXPECT_EQ(prompts_.shown[0].icon, PromptIcon::Information);

  // The next fetch sees the sender's mail, in any letter case, as "delete".
  cMailMessage next;
  InitMessage(next);
  // Only From is set here, with a quoted display name and a different letter case, yet the stored
  // rule still selects delete.
  next.From = "\"Bulk\" <BULK@Spam.Example>";
  EXPECT_EQ(MatchRule(next, rules).ActionType, kActionDelete);
  FreeMessage(next);
}

TEST_F(BlockSenderTest, SelectedAccountWinsOverTheMessagesOwn) {
  // The account passed in chooses the rules file; Home's file and Work's outgoing file stay
  // uncreated.
  ASSERT_TRUE(BlockSender(msg_, "Work", prompts_));
  EXPECT_EQ(LoadRules(IncomingRulesFile("Work")).size(), 1u);
  EXPECT_FALSE(FileExists(IncomingRulesFile("Home")));
  EXPECT_FALSE(FileExists(OutgoingRulesFile("Work")));
}

TEST_F(BlockSenderTest, NothingToBlockWritesNothingAndSaysWhy) {
  // Each copy lacks one field, and each lack gets its own exclamation message under the caption
  // "Block sender".
  cMailMessage no_address = msg_;
  no_address.FromAddress = "";
  EXPECT_FALSE(BlockSender(no_address, "", prompts_));
  cMailMessage no_account = msg_;
  no_account.Account = "";
  EXPECT_FALSE(BlockSender(no_account, "", prompts_));
  ASSERT_EQ(prompts_.shown.size(), 2u);
  EXPECT_EQ(prompts_.shown[0].text, "This message has no sender address, so there is no sender to block.");
  EXPECT_EQ(prompts_.shown[1].text,
            "This message belongs to no account, so there are no incoming rules to block its sender in.");
  for (const auto& shown : prompts_.shown) {
    EXPECT_EQ(shown.caption, "Block sender");
    EXPECT_EQ(shown.icon, PromptIcon::Exclamation);
  }
  EXPECT_FALSE(FileExists(IncomingRulesFile("Home")));
  // An empty account does not fall back to a rules file at the top of MailDir.
  EXPECT_FALSE(FileExists(MailDir + "Incoming rules.ini"));
}

TEST_F(BlockSenderTest, WriteFailureIsReportedNotAnnounced) {
  // SetUp creates no directory for "Deleted", so the rule cannot be written: BlockSender returns
  // false, shows no success notice, records exactly one error naming BlockSender and does not
  // create the directory.
  msg_.Account = "Deleted";
  EXPECT_FALSE(BlockSender(msg_, "", prompts_));
  EXPECT_TRUE(prompts_.shown.empty());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find(" has occured in BlockSender ()"), std::string::npos) << Errors()[0];
  EXPECT_FALSE(DirectoryExists(AccountDir("Deleted")));
}

}  // namespace
}  // namespace qm
