// The Options dialog over a real Options.ini: what OK and Cancel write, the
// quote string, colours, the password box and what OK applies.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/password_encoding.h"
#include "test_support/temp_dir.h"
#include "ui/options/options_dialog.h"

namespace qm {
namespace {

class OptionsDialogTest : public ::testing::Test {
 protected:
  // Sets the paths before any test or dialog reads or writes OptionsIni, so each test starts from
  // an empty file.
  void SetUp() override { InitialisePaths(dir_.path()); }
  // Releases the settings so the next test opens its own file.
  void TearDown() override { ReleaseSettings(); }
  // Temporary directory that holds this fixture's Options.ini for the length of one test.
  class TempDir dir_;
};

// The dialog shows defaults for missing keys, but an unchanged OK writes back only the font
// sections and the page index. A changed value is written alone.
TEST_F(OptionsDialogTest, OKWithoutChangesLeavesMissingKeysToTheReadersDefaults) {
  // Precondition: the file starts without this key.
  ASSERT_FALSE(OptionsIni->ValueExists("Options", "MarkMsgReadTimeout"));
  {
    // The block ends the dialog's life after OK, so anything it writes on close is in place before
    // the checks.
    TfrmOptions dialog;
    dialog.btnOK->click();
  }
  // Each entry pairs a key with the value the dialog shows for it when the file has none.
  struct Key {
    const char* section;
    const char* key;
    const char* value;
  } keys[] = {
      {"Options", "TrashPrompt", "1"},         {"Options", "SendUnsentAfterFetch", "0"},
      {"Options", "ShowTrayIcon", "1"},        {"Options", "VerifyMail", "0"},
      {"Options", "VerifyMailInterval", "5"},  {"Options", "MarkMsgRead", "1"},
      {"Options", "MarkMsgReadTimeout", "5"},  {"Options", "HangUpAfterOp", "0"},
      {"Options", "WaitBeforeHangup", "1"},    {"Options", "PromptSizeThreshold", "100"},
      {"Options", "PromptStartupPwd", "0"},    {"Options", "StartupPwd", ""},
      {"Options", "DeleteAttachmentsBehavior", "0"}, {"Options", "DontDeleteOutsideAttachsFolder", "1"},
      {"Message", "SpellCheckBeforeSend", "0"}, {"Message", "InsertDefSig", "1"},
      {"Message", "WrapColumnSize", "72"},     {"Message", "PlaceReplyAtBottom", "1"},
      {"Message", "MsgQuoteChar", ">"},        {"Message", "QuoteReplies", "1"},
      {"Message", "QuoteForwards", "1"},       {"Replying", "ReplyFormat", "$FROM wrote on $DATE:"},
      {"Replying", "ReplyPrefix", "Re:"},      {"Replying", "ForwardPrefix", "FW:"},
      {"Replying", "ColourQuotedText", "1"},   {"Sounds", "NewMailSound", ""},
      {"Logging", "POP3", "0"},                {"Logging", "Errors", "1"},
      {"Browser", "UseCustom", "0"},           {"Browser", "Path", ""},
      {"Printing", "TopMargin", "1"},          {"Printing", "LeftMargin", "1"},
      {"Printing", "UseCustomFont", "0"},      {"Colours", "SingleQuote", "3827653"},
      {"Colours", "DoubleQuote", "10485760"},  {"Colours", "SubjectField", "8388736"},
      {"Colours", "FromField", "8388608"},     {"Colours", "ToField", "0"},
      {"Colours", "URL", "16711680"},          {"Colours", "HeaderPaneBackground", "15724527"},
      {"MainWindowFont", "Name", "MS Sans Serif"}, {"PrintingFont", "Size", "8"},
      {"MainWnd", "OptionsPageIndex", "0"},
  };
  // What the dialog shows for a missing key is not written back: the
  // readers' own defaults (for example "Re: " and the header colours) stay.
  for (const Key& k : keys) {
    // True for keys in a section whose name contains "Font", and for OptionsPageIndex. For example
    // {"PrintingFont","Size"} must exist and read "8", while {"Colours","URL"} must be absent.
    bool always = std::string(k.section).find("Font") != std::string::npos || std::string(k.key) == "OptionsPageIndex";
    EXPECT_EQ(OptionsIni->ValueExists(k.section, k.key), always) << k.section << "/" << k.key;
    if (always) EXPECT_EQ(OptionsIni->ReadString(k.section, k.key, "?"), k.value) << k.section << "/" << k.key;
  }
  EXPECT_FALSE(OptionsIni->ValueExists("Locations", "Mail"));

  // A changed value is written; the rest stay out.
  {
    TfrmOptions dialog;
    // Only the reply prefix and the subject colour change in this round.
    dialog.findChild<QLineEdit*>("edtReplyPrefix")->setText("AW: ");
    dialog.ColourChosen(dialog.SubjectHeaderColour, QColor(0x11, 0x22, 0x33));
    dialog.btnOK->click();
  }
  EXPECT_EQ(OptionsIni->ReadString("Replying", "ReplyPrefix", "?"), "AW: ");
  // QColor(0x11,0x22,0x33) is stored as 0x332211: red goes in the low byte and blue in the high
  // byte.
  EXPECT_EQ(OptionsIni->ReadInteger("Colours", "SubjectField", 0), 0x332211);
  // Colours that were not touched are still not written.
  EXPECT_FALSE(OptionsIni->ValueExists("Colours", "FromField"));
  EXPECT_FALSE(OptionsIni->ValueExists("Replying", "ForwardPrefix"));
}

// With every value already stored, two rounds of an unchanged OK must leave each value, including
// leading and trailing spaces, exactly as it was.
TEST_F(OptionsDialogTest, OKWithoutChangesWritesStoredValuesBackExactly) {
  OptionsIni->WriteString("Replying", "ReplyPrefix", "Re: ");
  OptionsIni->WriteString("Replying", "ForwardPrefix", " FW:");
  OptionsIni->WriteString("Message", "MsgQuoteChar", "> ");
  OptionsIni->WriteInteger("Colours", "SubjectField", 0x800000);
  OptionsIni->WriteInteger("Colours", "FromField", 0x800080);
  OptionsIni->WriteInteger("Options", "MarkMsgReadTimeout", 3);
  // Raw file bytes taken before the dialog runs, to compare the stored layout afterwards.
  const std::string before = ReadFileBytes(OptionsIni->FileName());
  // The second round checks that reading what the first round wrote, and writing it again, changes
  // nothing.
  for (int round = 0; round < 2; ++round) {
    TfrmOptions dialog;
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtReplyPrefix")->text(), "Re: ");
    EXPECT_EQ(dialog.edtMsgQuoteChar->text(), "> ");
    dialog.btnOK->click();
    // OK does not trim or rewrite the text shown in the field.
    EXPECT_EQ(dialog.edtMsgQuoteChar->text(), "> ");
  }
  EXPECT_EQ(OptionsIni->ReadString("Replying", "ReplyPrefix", "?"), "Re: ");
  EXPECT_EQ(OptionsIni->ReadString("Replying", "ForwardPrefix", "?"), " FW:");
  EXPECT_EQ(OptionsIni->ReadString("Message", "MsgQuoteChar", "?"), "> ");
  EXPECT_EQ(OptionsIni->ReadInteger("Colours", "SubjectField", 0), 0x800000);
  EXPECT_EQ(OptionsIni->ReadInteger("Colours", "FromField", 0), 0x800080);
  EXPECT_EQ(OptionsIni->ReadInteger("Options", "MarkMsgReadTimeout", 0), 3);
  const std::string after = ReadFileBytes(OptionsIni->FileName());
  // A value with a trailing space is stored in double quotes in the file, yet ReadString above
  // returns it without the quotes.
  EXPECT_NE(after.find("ReplyPrefix=\"Re: \""), std::string::npos) << after;
  // Colours are stored in decimal (0x800000 is 8388608, 0x800080 is 8388736), in this order and
  // with CRLF line ends, both before and after.
  EXPECT_NE(before.find("[Colours]\r\nSubjectField=8388608\r\nFromField=8388736\r\n"), std::string::npos);
  EXPECT_NE(after.find("[Colours]\r\nSubjectField=8388608\r\nFromField=8388736\r\n"), std::string::npos) << after;
}

TEST_F(OptionsDialogTest, QuoteStringWithASpaceKeepsItThroughTheFile) {
  {
    TfrmOptions dialog;
    dialog.edtMsgQuoteChar->setText("> ");
    dialog.btnOK->click();
    // The field still shows the space after OK.
    EXPECT_EQ(dialog.edtMsgQuoteChar->text(), "> ");
  }
  EXPECT_EQ(OptionsIni->ReadString("Message", "MsgQuoteChar", ""), "> ");
  // Opening and OK again does not wrap it a second time.
  {
    TfrmOptions dialog;
    // Reopening shows "> " rather than a quoted form, and the next OK does not add a second layer
    // of quotes.
    EXPECT_EQ(dialog.edtMsgQuoteChar->text(), "> ");
    dialog.btnOK->click();
  }
  EXPECT_EQ(OptionsIni->ReadString("Message", "MsgQuoteChar", ""), "> ");
}

// Cancel throws away the colour change but still stores the current page.
TEST_F(OptionsDialogTest, CancelWritesOnlyThePageShown) {
  {
    TfrmOptions dialog;
    dialog.PageControl->setCurrentIndex(5);
    dialog.ColourChosen(dialog.LinkColour, QColor(1, 2, 3));
    dialog.btnCancel->click();
  }
  // The only section written is MainWnd, holding page index 5.
  EXPECT_EQ(OptionsIni->ReadSections(), (StringList{"MainWnd"}));
  EXPECT_EQ(OptionsIni->ReadInteger("MainWnd", "OptionsPageIndex", -1), 5);
  TfrmOptions again;
  // A new dialog opens on the stored page.
  EXPECT_EQ(again.PageControl->currentIndex(), 5);
}

TEST_F(OptionsDialogTest, ColourDialogCancelledStillCountsAsAChange) {
  TfrmOptions dialog;
  int before = dialog.LinkColour->Colour();
  // An invalid QColor, as a cancelled colour dialog gives, marks colours as changed but leaves the
  // colour as it was.
  dialog.ColourChosen(dialog.LinkColour, QColor());
  EXPECT_TRUE(dialog.colours_changed);
  EXPECT_EQ(dialog.LinkColour->Colour(), before);
  // A real colour choice afterwards is written on OK in low-byte-red order: 0x332211.
  dialog.ColourChosen(dialog.pnlSingleQuote, QColor(0x11, 0x22, 0x33));
  dialog.btnOK->click();
  EXPECT_EQ(OptionsIni->ReadInteger("Colours", "SingleQuote", 0), 0x332211);
}

// Stored values fill the dialog. The startup password is decoded for display and hidden while
// typed.
TEST_F(OptionsDialogTest, StoredValuesAreShownAndPasswordIsDecoded) {
  OptionsIni->WriteString("Options", "StartupPwd", EncodePassword("s3cret, too"));
  OptionsIni->WriteInteger("Options", "VerifyMailInterval", 17);
  OptionsIni->WriteBool("Browser", "UseCustom", false);
  // A value that is not a number is kept exactly as typed through an OK.
  OptionsIni->WriteString("Message", "WrapColumnSize", "seventy");
  TfrmOptions dialog;
  EXPECT_EQ(dialog.edtStartupPwd->text(), "s3cret, too");
  EXPECT_EQ(dialog.edtStartupPwd->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.findChild<QSpinBox*>("UD_VerifyMailInterval")->value(), 17);
  // The browser path field is enabled only while "use custom" is ticked; clicking the box turns it
  // on, and OK stores true.
  EXPECT_FALSE(dialog.edtPath->isEnabled());
  dialog.chkUseCustom->click();
  EXPECT_TRUE(dialog.edtPath->isEnabled());
  dialog.edtStartupPwd->clear();
  dialog.btnOK->click();
  // A cleared password is stored as an empty string, not as an encoded value.
  EXPECT_EQ(OptionsIni->ReadString("Options", "StartupPwd", "?"), "");
  EXPECT_EQ(OptionsIni->ReadString("Message", "WrapColumnSize", ""), "seventy");  // stored as typed
  EXPECT_TRUE(OptionsIni->ReadBool("Browser", "UseCustom", false));
}

// Font samples show name and size. Index 2 shows the stored MsgCompFont. Index 0, having nothing
// stored, shows the default main-window font.
TEST_F(OptionsDialogTest, FontSamplesNameTheFont) {
  OptionsIni->WriteString("MsgCompFont", "Name", "DejaVu Sans");
  OptionsIni->WriteInteger("MsgCompFont", "Size", 11);
  TfrmOptions dialog;
  EXPECT_EQ(dialog.fontSample[2]->text(), "DejaVu Sans 11pt");
  EXPECT_EQ(dialog.fontSample[0]->text(), "MS Sans Serif 8pt");
  FontDesc chosen;
  chosen.name = "DejaVu Serif";
  chosen.size = 14;
  chosen.bold = true;
  // Choosing font 3 sets fonts_changed, and OK writes it to PrintingFont with its name and bold
  // flag.
  dialog.FontChosen(3, chosen);
  EXPECT_TRUE(dialog.fonts_changed);
  dialog.btnOK->click();
  EXPECT_EQ(OptionsIni->ReadString("PrintingFont", "Name", ""), "DejaVu Serif");
  EXPECT_TRUE(OptionsIni->ReadBool("PrintingFont", "Bold", false));
}

}  // namespace
}  // namespace qm
