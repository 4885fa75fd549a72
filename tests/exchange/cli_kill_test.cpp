// quillmar-cli import-mail killed at random moments: every mailbox it wrote
// still opens, no message is in it twice, and a run to the end completes
// the job with every message exactly once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "message/transfer_encodings.h"
#include "platform/file_system.h"
#include "test_support/cli_runner.h"

namespace qm {
namespace {

// More than one mailbox holds: the import goes on in "kill 2".
constexpr int kMessages = 27000;

class CliKillTest : public CliTest {
 protected:
  std::string MakeMbox() {
    std::string text;
    for (int n = 0; n < kMessages; ++n) {
      text += "From s@example.org Tue Mar  1 10:00:00 2022\nFrom: s@example.org\nSubject: Kill test " +
              std::to_string(n) + "\nMessage-ID: <kill." + std::to_string(n) + "@example.org>\n";
      if (n % 100 == 0) {
        text += "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nsee file\n--B\n"
                "Content-Type: application/octet-stream; name=\"k.bin\"\nContent-Transfer-Encoding: base64\n\n" +
                Base64EncodeBytes(std::string(3000, static_cast<char>(n))) + "--B--\n\n";
      } else {
        text += "\n" + std::string(20 + n % 70, 'x') + "\n\n";
      }
    }
    const std::string path = dir_.path() + "kill.mbox";
    WriteFileAtomically(path, text);
    return path;
  }

  // Starts the import and kills it after `ms` milliseconds (if it runs that long).
  void ImportKilledAfter(const std::string& mbox, int ms) {
    pid_t pid = fork();
    if (pid == 0) {
      setenv("QUILLMAR_HOME", dir_.path().c_str(), 1);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(kQuillmarCli.c_str(), "quillmar-cli", "import-mail", mbox.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }

  // Message-ID -> how often the two mailboxes hold it; fails the test when
  // one cannot be opened.
  std::map<std::string, int> Stored() {
    std::map<std::string, int> ids;
    for (const char* name : {"kill.zqf", "kill 2.zqf"}) {
      const std::string box = dir_.path() + "Mail/" + name;
      if (!FileExists(box)) continue;
      CliResult r = Run("message list " + ShellQuote(box));
      EXPECT_EQ(r.status, 0) << name << ": " << r.err;
      const std::string key = "\"MessageID\":\"";
      for (size_t at = 0; (at = r.out.find(key, at)) != std::string::npos;) {
        at += key.size();
        ++ids[r.out.substr(at, r.out.find('"', at) - at)];
      }
    }
    return ids;
  }
};

TEST_F(CliKillTest, KilledImportsLeaveEachMessageOnceOrNotAtAllAndARerunFinishes) {
  ForceDirectories(dir_.path() + "Mail");
  const std::string mbox = MakeMbox();
  std::mt19937 rng(std::random_device{}());
  size_t seen = 0;
  for (int round = 0; round < 3; ++round) {
    const int ms = 300 + static_cast<int>(rng() % 6000);
    ImportKilledAfter(mbox, ms);
    std::map<std::string, int> ids = Stored();
    for (const auto& [id, n] : ids) ASSERT_EQ(n, 1) << id << " after a kill at " << ms << " ms";
    EXPECT_GE(ids.size(), seen) << "a kill lost messages that were saved before";
    seen = ids.size();
  }
  CliResult r = Run("import-mail " + ShellQuote(mbox));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, int> ids = Stored();
  EXPECT_EQ(ids.size(), static_cast<size_t>(kMessages));
  for (const auto& [id, n] : ids) ASSERT_EQ(n, 1) << id;
  r = Run("import-mail " + ShellQuote(mbox));
  EXPECT_NE(r.out.find("Imported 0 message(s) into 2 mailbox(es), " + std::to_string(kMessages) + " already there"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace qm
