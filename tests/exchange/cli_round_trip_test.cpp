// Mail of other clients (written by Python's mailbox module, and a tree in
// Thunderbird's layout) imported with quillmar-cli, exported in each form
// and read back by Python's mailbox module and mutt; each export imported
// into a fresh data directory and exported again reads back the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/file_system.h"
#include "test_support/cli_runner.h"

namespace qm {
namespace {

// The corpus script both builds the source mail ("make") and compares exports with the expected
// list ("check").
const std::string kCorpus = QUILL_SOURCE_DIR "/tests/exchange/mail_corpus.py";

class CliRoundTripTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The whole fixture is skipped when python3 or its mailbox module cannot be run, rather than
    // failing.
    if (std::system("python3 -c 'import mailbox' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  }
  // Runs the corpus script with stdout and stderr in one log file, hands the log back through
  // `out` when asked, and returns the exit status, or -1 when the script did not exit normally,
  // for example when a signal ended it.
  int Python(const std::string& args, std::string* out = nullptr) {
    const std::string log = dir_.path() + "python.out";
    int rc = std::system(("python3 " + ShellQuote(kCorpus) + " " + args + " >" + ShellQuote(log) + " 2>&1").c_str());
    if (out) *out = ReadFileBytes(log);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string src() const { return dir_.path() + "src/"; }
};

TEST_F(CliRoundTripTest, ImportExportAndReadBack) {
  // The script writes each source form into src/: an mbox file, a maildir, an MH folder, a tree in
  // Thunderbird's layout and a folder of .eml files.
  ASSERT_EQ(Python("make " + ShellQuote(src())), 0);
  ForceDirectories(dir_.path() + "Mail");
  // Only the last two name a target with --into; the others go where import-mail puts them by
  // default.
  const std::string imports[] = {
      ShellQuote(src() + "corpus.mbox"),
      ShellQuote(src() + "maildir"),
      ShellQuote(src() + "mh"),
      ShellQuote(src() + "thunderbird/Local Folders") + " --into TB",
      ShellQuote(src() + "eml") + " --into E",
  };
  for (const std::string& args : imports) {
    CliResult r = Run("import-mail " + args);
    EXPECT_EQ(r.status, 0) << args << "\n" << r.out << r.err;
    EXPECT_EQ(r.err, "") << args;
  }
  // Running the same imports again adds nothing.
  for (const std::string& args : imports) {
    CliResult r = Run("import-mail " + args);
    EXPECT_NE(r.out.find("Imported 0 message(s)"), std::string::npos) << args << "\n" << r.out;
  }

  for (const char* format : {"mboxrd", "maildir", "eml"}) {
    const std::string out = dir_.path() + "out-" + format;
    // An empty mailbox name exports every mailbox; the counts of 47 messages and 10 mailboxes are
    // those the corpus produces.
    CliResult r = Run("export-mail '' " + ShellQuote(out) + " --format " + format);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Exported 47 message(s) from 10 mailbox(es)\n");
    std::string report;
    EXPECT_EQ(Python(std::string("check ") + format + " " + ShellQuote(out) + " " +
                         ShellQuote(src() + "expected.json"),
                     &report),
              0)
        << report;

    // What was exported comes back in unchanged through a fresh data directory.
    const std::string home = dir_.path() + "back-" + format + "/";
    ForceDirectories(home + "Mail");
    // RunQuillmarCli points the tool at another home, so this import starts from an empty data
    // directory while Run keeps to dir_.
    CliResult back = RunQuillmarCli(home, "import-mail " + ShellQuote(out));
    ASSERT_EQ(back.status, 0) << back.out << back.err;
    const std::string again = dir_.path() + "again-" + format;
    ASSERT_EQ(RunQuillmarCli(home, "export-mail '' " + ShellQuote(again) + " --format " + format).status, 0);
    // The second export is checked against the same expected list, so nothing may change over a
    // full round.
    EXPECT_EQ(Python(std::string("check ") + format + " " + ShellQuote(again) + " " +
                         ShellQuote(src() + "expected.json"),
                     &report),
              0)
        << format << " after a second round\n" << report;
  }
}

// Wrong use (missing or extra arguments, an unknown variant or format) gives status 2; a missing
// source or mailbox gives status 1 with a message on stderr.
TEST_F(CliRoundTripTest, WrongUseAndMissingPlaces) {
  EXPECT_EQ(Run("import-mail").status, 2);
  EXPECT_EQ(Run("import-mail a b").status, 2);
  EXPECT_EQ(Run("import-mail a --variant mboxzz").status, 2);
  EXPECT_EQ(Run("export-mail Home").status, 2);
  EXPECT_EQ(Run("export-mail Home out --format pst").status, 2);
  ForceDirectories(dir_.path() + "Mail");
  CliResult missing = Run("import-mail " + ShellQuote(dir_.path() + "none.mbox"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
  CliResult nobox = Run("export-mail Nobody/Inbox " + ShellQuote(dir_.path() + "x"));
  EXPECT_EQ(nobox.status, 1);
  EXPECT_EQ(nobox.err, "quillmar-cli: There is no mailbox, folder or account named 'Nobody/Inbox'\n");
}

}  // namespace
}  // namespace qm
