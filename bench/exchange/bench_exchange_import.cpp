// Imports a mixed mbox (plain, HTML, quoted-printable UTF-8 and messages
// with Base64 attachments; 2 KB to 2 MB each) with quillmar-cli import-mail,
// against Python's mailbox module copying the same mbox into a maildir: the
// simplest thing a user would script. Both run as child processes, so the
// peak RSS of each is its own.
//
// usage: bench_exchange_import [MEGABYTES]   (default 200, or the variable
// QUILL_BENCH_IMPORT_MB; the full goal is stated for 1024)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "transport/bench_support.h"

namespace qm::bench {
namespace {

// Makes random Base64 text for `bytes` of data: (bytes + 2) / 3 * 4 symbols, with a newline after
// every 76th symbol and one at the end. For example, 100 bytes gives 136 symbols: one line of 76
// and one of 60. The same seed always gives the same text.
std::string Base64Lines(size_t bytes, unsigned seed) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(bytes * 4 / 3 + bytes / 57 + 8);
  size_t symbols = (bytes + 2) / 3 * 4;
  for (size_t i = 0; i < symbols; ++i) {
    out += kAlphabet[rng() % 64];
    if (i % 76 == 75) out += '\n';
  }
  out += '\n';
  return out;
}

// Builds lines of at least 70 characters until `size` is reached, so the result can run up to one
// line past `size`. With `utf8`, every third line starts with a quoted-printable UTF-8 word.
std::string TextLines(size_t size, int index, bool utf8) {
  static const char kWords[] = "the quick brown fox jumps over the lazy dog and keeps running ";
  std::string m;
  int line = 0;
  while (m.size() < size) {
    std::string l = line % 37 == 5 ? ">From the archive, " : "";  // quoted as mboxrd does
    if (utf8 && line % 3 == 0) l += "Gr=C3=BC=C3=9Fe ";
    while (l.size() < 70) l += kWords[(line * 7 + index + l.size()) % (sizeof kWords - 1)];
    m += l;
    m += '\n';
    ++line;
  }
  return m;
}

// Gives one of 97 senders, a Status flag alternating between O and RO, and a body chosen by index
// % 4: plain, HTML, quoted-printable UTF-8, or a 2,000-byte text part beside a Base64 attachment.
std::string MixedMessage(int index, size_t size) {
  std::string m = "From: Sender " + std::to_string(index % 97) + " <s" + std::to_string(index % 97) +
                  "@bench.test>\nTo: Reader <reader@bench.test>\nSubject: Bench message " + std::to_string(index) +
                  "\nDate: Thu, 10 Dec 2026 12:" + std::to_string(10 + index % 50) +
                  ":00 +0000\nMessage-ID: <bench-" + std::to_string(index) + "@bench.test>\nMIME-Version: 1.0\n";
  m += index % 2 ? "Status: RO\n" : "Status: O\n";
  switch (index % 4) {
    case 0:
      m += "Content-Type: text/plain; charset=us-ascii\n\n" + TextLines(size, index, false);
      break;
    case 1:
      m += "Content-Type: text/html; charset=us-ascii\n\n<html><body><pre>\n" + TextLines(size, index, false) +
           "</pre></body></html>\n";
      break;
    case 2:
      m += "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\n" +
           TextLines(size, index, true);
      break;
    default:
      m += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(index) +
           "\"\n\n--b" + std::to_string(index) + "\nContent-Type: text/plain\n\n" + TextLines(2000, index, false) +
           "\n--b" + std::to_string(index) +
           "\nContent-Type: application/octet-stream; name=\"data" + std::to_string(index) +
           ".bin\"\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"data" +
           std::to_string(index) + ".bin\"\n\n" + Base64Lines(size * 3 / 4, index) + "--b" +
           std::to_string(index) + "--\n";
  }
  return m;
}

// Writes the mbox a message at a time; returns the number of messages.
int WriteMbox(const std::string& path, uint64_t total) {
  // About 40,000 bytes per message on average. For 200 MB (209,715,200 bytes) this gives 5,243
  // messages. MixedSizes then spreads them between 2 KB and 2 MB so they sum to near `total`.
  const int count = static_cast<int>(total / 40000) + 1;
  std::vector<size_t> sizes = MixedSizes(count, 2000, 2000000, total, 7);
  std::ofstream out(path, std::ios::binary);
  // Each message gets a "From " separator line before it and a blank line after it.
  for (int i = 0; i < count; ++i) out << "From s@bench.test Thu Dec 10 12:00:00 2026\n" << MixedMessage(i, sizes[i]) << "\n";
  return count;
}

// A seconds or status of -1 marks a run that was not timed or did not exit normally.
struct Run {
  double seconds = -1;
  double peak_mb = 0;
  int status = -1;
};

// Standard output goes to `out`.
Run RunChild(const std::vector<std::string>& argv, const std::string& home, const std::string& out) {
  Run r;
  // The clock starts before fork, so the time includes starting the program.
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // QUILLMAR_HOME is set only in the child, and only when a home is given.
    if (!home.empty()) setenv("QUILLMAR_HOME", home.c_str(), 1);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH. If exec fails, the child exits with 127, which shows up as a nonzero
    // status.
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage u{};
  // wait4 reports the usage of this child alone. On Linux ru_maxrss is in kilobytes, so dividing
  // by 1024 gives MB.
  wait4(pid, &status, 0, &u);
  r.seconds = Seconds(start);
  r.peak_mb = u.ru_maxrss / 1024.0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Run with python3 -c, sys.argv[1] is the mbox and sys.argv[2] the maildir, which Maildir creates.
// The script prints the number of messages copied.
const char* kPeer =
    "import mailbox, sys\n"
    "src = mailbox.mbox(sys.argv[1], create=False)\n"
    "dst = mailbox.Maildir(sys.argv[2])\n"
    "n = 0\n"
    "for msg in src:\n"
    "    dst.add(msg)\n"
    "    n += 1\n"
    "print(n)\n";

}  // namespace
}  // namespace qm::bench

int main(int argc, char** argv) {
  using namespace qm;
  using namespace qm::bench;
  double mb = 200;
  // The argument overrides the variable. Zero, negative or unparsable values fall back to 200.
  if (const char* env = std::getenv("QUILL_BENCH_IMPORT_MB")) mb = std::atof(env);
  if (argc > 1) mb = std::atof(argv[1]);
  if (mb <= 0) mb = 200;
  const std::string work = BenchWorkDir("exchange");
  const std::string mbox = work + "mixed.mbox";
  const int count = WriteMbox(mbox, static_cast<uint64_t>(mb * 1048576));
  const double file_mb = FileSizeOf(mbox) / 1048576.0;
  std::printf("import: %d messages, %.1f MB mbox\n", count, file_mb);
  if (std::system(("cat '" + mbox + "' > /dev/null").c_str()) != 0) return 1;  // both start from a warm cache

  ForceDirectories(work + "home/Mail");
  Run ours = RunChild({QUILL_CLI, "import-mail", mbox}, work + "home/", work + "ours.out");
  Run peer = RunChild({"python3", "-c", kPeer, mbox, work + "maildir"}, "", work + "peer.out");
  const std::string done = "Imported " + std::to_string(count) + " message(s)";
  // Our import counts as complete only when its output reports exactly `count` messages.
  if (ReadFileBytes(work + "ours.out").find(done) == std::string::npos) {
    std::printf("ours did not import every message:\n%s", ReadFileBytes(work + "ours.out").c_str());
    ours.status = 1;
  }
  int stored = 0;
  // The peer's messages are counted as files in the maildir's cur and new.
  for (const char* sub : {"cur", "new"}) stored += static_cast<int>(ListDirectory(work + "maildir/" + sub).size());
  std::printf("ours: %.2f s, peak RSS %.1f MB, exit %d; python mailbox: %.2f s, peak RSS %.1f MB, %d messages\n",
              ours.seconds, ours.peak_mb, ours.status, peer.seconds, peer.peak_mb, stored);
  bool ok = ours.status == 0 && peer.status == 0 && stored == count;
  if (ok) {
    const std::string name = "import_mbox_" + std::to_string(static_cast<int>(mb)) + "MB";
    // The ratio is peer time over ours, so ">=3.0" asks for ours to be at least three times
    // faster.
    PrintBench(name, ours.seconds, peer.seconds, "py-mailbox", "s", peer.seconds / ours.seconds, ">=3.0");
    // Peak RSS is compared with a fixed 200 MB. A peak of 150 MB gives a ratio of 1.33, which
    // meets the goal.
    PrintBench(name + "_peak_rss", ours.peak_mb, 200, "limit", "MB", 200 / ours.peak_mb, ">=1.0");
  }
  // The scratch directory is removed whether or not the runs succeeded.
  RemoveDirectoryTree(work);
  return ok ? 0 : 1;
}
