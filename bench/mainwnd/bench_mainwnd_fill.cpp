// Opening a mailbox of 25,000 messages in the main window's list against the
// store reading the first part of every message of the same file into
// records (GetMessage without body), both opening the file afresh. The list
// is timed from selecting the mailbox until its last row is in, the counters
// set and the first row shown, the window painting between the pieces.
// Goal: the list adds nothing on top of the read (ratio, read time over list
// time, at least 1).
// Also prints the longest time the window's event loop could not run while
// the list filled (the median over the rounds).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/folder_tree.h"
#include "store/folder_tree_scan.h"
#include "store/mail_message.h"
#include "store/message_store.h"
#include "store/ref_list.h"
#include "store/store_lock.h"
#include "store/tqdb.h"
#include "ui/main/main_message_list.h"
#include "ui/main/main_window.h"

using namespace qm;

namespace {

constexpr int kMessages = 25000;
constexpr int kRounds = 5;
// The list may take this many times as long as the read.
constexpr double kMostTimesTheRead = 1.0;

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the process in ms: on a loaded machine the wall times wait for
// a core, this does not.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

void MakeMailbox(const std::string& path) {
  TQDB db;
  db.SetFileName(path);
  db.BeginUpdate();
  for (int i = 0; i < kMessages; ++i) {
    cMailMessage msg;
    InitMessage(msg);
    msg.Subject = "Quarterly figures, part " + std::to_string(i);
    msg.From = "Person " + std::to_string(i % 97) + " <person" + std::to_string(i % 97) + "@example.invalid>";
    msg.FromName = "Person " + std::to_string(i % 97);
    msg.FromAddress = "person" + std::to_string(i % 97) + "@example.invalid";
    msg.To = "me@example.invalid";
    msg.Account = "Home";
    msg.Size = 1000 + (i * 37) % 90000;
    msg.Date = 45000 + i / 100.0;
    msg.Read = i % 3 != 0;
    msg.Body->push_back("Hello,");
    msg.Body->push_back("the figures are attached.");
    db.Add(EncodeMessage(msg), std::to_string(i));
    FreeMessage(msg);
  }
  db.EndUpdate();
  db.SetFileName("");
}

double CoreRead(const std::string& path, double& cpu_ms) {
  const double cpu_start = CpuMs();
  auto start = std::chrono::steady_clock::now();
  TQDB* db = nullptr;
  if (!GetQDBForFile(path, db)) return -1;
  int count;
  {
    StoreLock lock;
    count = db->Count();
  }
  cMailMessage msg;
  std::vector<std::string> keys;
  keys.reserve(count);
  for (int i = 0; i < count; ++i) {
    StoreLock lock;
    if (!GetMessage(*db, msg, false, "", i)) break;
    keys.push_back(db->Key());
  }
  FreeMessage(msg);
  double ms = Ms(std::chrono::steady_clock::now() - start);
  cpu_ms = CpuMs() - cpu_start;
  ReleaseQDB(db);
  if (static_cast<int>(keys.size()) != kMessages) std::printf("core read stopped at %zu\n", keys.size());
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string tmpl = SystemTempDir() + "bench-mainwnd-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return 1;
  const std::string dir = IncludeTrailingSlash(buf.data());
  InitialisePaths(dir);
  OptionsIni->WriteBool("Options", "OpenDefaultInbox", false);
  OptionsIni->WriteBool("Options", "MarkMsgRead", false);
  OptionsIni->WriteBool("Options", "ShowTrayIcon", false);
  ForceDirectories(MailDir + "Home/");
  const std::string inbox = MailDir + "Home/Inbox.zqf";
  MakeMailbox(inbox);

  std::vector<double> core, list, pauses, core_cpu, list_cpu;
  {
    TfrmMain win;
    win.show();
    cFolderNode* node = FindStandardMailbox("Home", "Inbox");
    for (int round = 0; round < kRounds; ++round) {
      // Neither side finds the file open: the list let go of it first.
      win.SelectNode(FolderTree().Root());
      double cpu = 0;
      core.push_back(CoreRead(inbox, cpu));
      core_cpu.push_back(cpu);

      // The pauses of the event loop while the list fills, seen by a fast
      // timer: the fill runs from the loop, so input waits no longer.
      QElapsedTimer since_tick;
      double pause = 0;
      QTimer tick;
      tick.setTimerType(Qt::PreciseTimer);
      QObject::connect(&tick, &QTimer::timeout, [&] {
        pause = std::max(pause, static_cast<double>(since_tick.restart()));
      });
      QEventLoop until_filled;
      QObject::connect(&win, &TfrmMain::MessageListFilled, &until_filled, &QEventLoop::quit);
      tick.start(5);
      since_tick.start();
      const double cpu_start = CpuMs();
      auto start = std::chrono::steady_clock::now();
      win.SelectNode(node);
      if (win.MessageListFilling()) until_filled.exec();
      list.push_back(Ms(std::chrono::steady_clock::now() - start));
      list_cpu.push_back(CpuMs() - cpu_start);
      pause = std::max(pause, static_cast<double>(since_tick.elapsed()));
      tick.stop();
      pauses.push_back(pause);
      if (win.msgModel->Count() != kMessages) std::printf("list holds %d rows\n", win.msgModel->Count());
    }
    win.SelectNode(FolderTree().Root());
    win.close();
  }
  ReleaseCurrentMailbox();
  CloseAllMailboxes();
  FolderTree().Clear();
  ReleaseSettings();
  RemoveDirectoryTree(dir);

  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double ours = median(list), peer = median(core);
  std::printf("list fill of %d messages: median %.1f ms (core read %.1f ms, list/read %.2f, at most %.2f);"
              " longest event-loop pause %.0f ms (goal under 50)\n",
              kMessages, ours, peer, ours / peer, kMostTimesTheRead, median(pauses));
  std::printf("cpu time: list %.1f ms, read %.1f ms (list/read %.2f)\n", median(list_cpu), median(core_cpu),
              median(list_cpu) / median(core_cpu));
  std::printf("list fill rounds (ms):");
  for (double ms : list) std::printf(" %.1f", ms);
  std::printf("; read rounds (ms):");
  for (double ms : core) std::printf(" %.1f", ms);
  std::printf("\n");
  std::printf("BENCH|mainwnd_list_fill_25000|%.1f|%.1f|store first-part read|ms|%.3f|>=%.3f\n", ours, peer,
              peer / ours, 1.0 / kMostTimesTheRead);
  return 0;
}
