// Durable single changes on a 25,000-message mailbox (2-8 KB each):
//   - 1,000 marks, each on disk before the next starts: the engine with its
//     journal against SQLite in WAL mode with synchronous=FULL doing 1,000
//     single-row updates, each its own transaction;
//   - opening the mailbox with a 10,000-record journal against opening it
//     without one;
//   - bytes written (/proc/self/io) by marking one message and leaving the
//     mailbox, and by adding one message and leaving it (as a fetch does: the
//     add, a flush, the close), ours against SQLite's.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include "bench_store_support.h"
#include "platform/file_system.h"
#include "store/qdb_journal.h"
#include "store/tqdb.h"

using namespace qm;
using namespace qm::bench;

namespace {

constexpr int kMessages = 25000;
constexpr int kMarks = 1000;

void Check(int rc, sqlite3* db, int want = SQLITE_OK) {
  if (rc != want) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

void Exec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

int64_t BytesWritten() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value)
    if (name == "write_bytes:") return value;
  return 0;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A mark changes one byte of the record and keeps its length.
std::string Marked(std::string body) {
  body[0] = body[0] == 'R' ? 'r' : 'R';
  return body;
}

}  // namespace

// `--open-only RUNS` opens the mailbox with its journal RUNS times after the
// set-up and prints nothing else, for a profiler to watch.
int main(int argc, char** argv) {
  const int open_only_runs = argc > 2 && std::string(argv[1]) == "--open-only" ? std::atoi(argv[2]) : 0;
  const std::string dir = SystemTempDir() + "bench-durable-" + std::to_string(::getpid()) + "/";
  ForceDirectories(dir);
  std::mt19937 rng(5);
  std::vector<std::string> keys, bodies;
  for (int i = 0; i < kMessages; ++i) {
    keys.push_back(std::to_string(i));
    bodies.push_back(MailMessage(rng, 2048 + rng() % 6144));
  }
  std::vector<int> picks;
  for (int i = 0; i < kMarks; ++i) picks.push_back(static_cast<int>(rng() % kMessages));

  // --- Ours -------------------------------------------------------------
  const std::string box = dir + "box.zqf";
  {
    TQDB db;
    db.SetFileName(box);
    for (int i = 0; i < kMessages; ++i) db.Add(bodies[i], keys[i]);
    db.SetFileName("");
  }
  // The peer's copy of the same messages.
  const std::string sql_path = dir + "box.sqlite";
  sqlite3* sql = nullptr;
  Check(sqlite3_open(sql_path.c_str(), &sql), sql);
  Exec(sql, "PRAGMA journal_mode=WAL");
  Exec(sql, "PRAGMA synchronous=FULL");
  Exec(sql, "CREATE TABLE msgs (key TEXT PRIMARY KEY, body BLOB, read INTEGER)");
  Exec(sql, "BEGIN");
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(sql, "INSERT INTO msgs VALUES (?, ?, 0)", -1, &ins, nullptr), sql);
  for (int i = 0; i < kMessages; ++i) {
    sqlite3_bind_text(ins, 1, keys[i].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, bodies[i].data(), static_cast<int>(bodies[i].size()), SQLITE_STATIC);
    Check(sqlite3_step(ins), sql, SQLITE_DONE);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Exec(sql, "COMMIT");
  Exec(sql, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_stmt* upd = nullptr;
  Check(sqlite3_prepare_v2(sql, "UPDATE msgs SET read = 1 - read WHERE key = ?", -1, &upd, nullptr), sql);
  // The two take turns, a tenth of the marks at a time, so that a disk
  // busy with other work slows both alike.
  double ours = 0, peer = 0;
  {
    TQDB db;
    db.SetJournaled(true);
    db.SetFileName(box);
    for (int chunk = 0; chunk < 10; ++chunk) {
      const int from = chunk * kMarks / 10, to = (chunk + 1) * kMarks / 10;
      double t0 = Now();
      for (int n = from; n < to; ++n) {
        db.FindKey(keys[picks[n]]);
        db.Change(Marked(db.Get()));
      }
      ours += Now() - t0;
      t0 = Now();
      for (int n = from; n < to; ++n) {
        sqlite3_bind_text(upd, 1, keys[picks[n]].c_str(), -1, SQLITE_STATIC);
        Check(sqlite3_step(upd), sql, SQLITE_DONE);
        sqlite3_reset(upd);
      }
      peer += Now() - t0;
    }
    db.Abandon();  // leaves the journal of kMarks records
  }
  // Opening with the journal (its records made 10,000).
  {
    TQDB db;
    db.SetJournaled(true);
    db.SetFileName(box);
    JournalSyncDeferral setup;  // only the open is measured here
    for (int n = kMarks; n < 10000; ++n) {
      db.FindKey(keys[picks[n % kMarks]]);
      db.Change(Marked(db.Get()));
    }
    db.Abandon();
  }
  const std::string journal = ReadFileBytes(JournalPathFor(box));
  if (open_only_runs > 0) {
    // CPU time, which a busy machine disturbs less than the clock.
    auto cpu = [] {
      timespec ts;
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
      return double(ts.tv_sec) + ts.tv_nsec / 1e9;
    };
    double with = 0, plain = 0;
    for (int r = 0; r < open_only_runs; ++r) {
      WriteFileAtomically(JournalPathFor(box), journal);
      for (bool journaled : {true, false}) {
        if (!journaled) RemoveFile(JournalPathFor(box));
        TQDB db;
        db.SetJournaled(true);
        const double t0 = cpu();
        db.SetFileName(box);
        (journaled ? with : plain) += cpu() - t0;
        db.Abandon();
      }
    }
    std::printf("%d opens, CPU: %.2f ms with the journal, %.2f ms without\n", open_only_runs,
                with * 1e3 / open_only_runs, plain * 1e3 / open_only_runs);
    RemoveDirectoryTree(dir);
    return 0;
  }
  double with_journal = 1e30, without = 1e30;
  for (int r = 0; r < 5; ++r) {
    WriteFileAtomically(JournalPathFor(box), journal);
    // The journal belongs to the file as it was: same file, untouched.
    double t0 = Now();
    {
      TQDB db;
      db.SetJournaled(true);
      db.SetFileName(box);
      with_journal = std::min(with_journal, Now() - t0);
      db.Abandon();
    }
    RemoveFile(JournalPathFor(box));
    t0 = Now();
    {
      TQDB db;
      db.SetJournaled(true);
      db.SetFileName(box);
      without = std::min(without, Now() - t0);
      db.Abandon();
    }
  }
  int64_t before = BytesWritten();
  {
    TQDB db;
    db.SetJournaled(true);
    db.SetFileName(box);
    db.FindKey(keys[7]);
    db.Change(Marked(db.Get()));
    db.SetFileName("");
  }
  const int64_t ours_bytes = BytesWritten() - before;
  const std::string fetched = MailMessage(rng, 6000);
  before = BytesWritten();
  {
    TQDB db;
    db.SetJournaled(true);
    db.SetFileName(box);
    {
      JournalSyncDeferral fetch;
      db.Add(fetched, "fetched");
    }
    db.Flush();
    db.SetFileName("");
  }
  const int64_t ours_add_bytes = BytesWritten() - before;

  before = BytesWritten();
  sqlite3_bind_text(upd, 1, keys[7].c_str(), -1, SQLITE_STATIC);
  Check(sqlite3_step(upd), sql, SQLITE_DONE);
  sqlite3_finalize(upd);
  sqlite3_close(sql);
  const int64_t peer_bytes = BytesWritten() - before;
  before = BytesWritten();
  Check(sqlite3_open(sql_path.c_str(), &sql), sql);
  Exec(sql, "PRAGMA synchronous=FULL");
  Check(sqlite3_prepare_v2(sql, "INSERT INTO msgs VALUES (?, ?, 0)", -1, &ins, nullptr), sql);
  sqlite3_bind_text(ins, 1, "fetched", -1, SQLITE_STATIC);
  sqlite3_bind_blob(ins, 2, fetched.data(), static_cast<int>(fetched.size()), SQLITE_STATIC);
  Check(sqlite3_step(ins), sql, SQLITE_DONE);
  sqlite3_finalize(ins);
  sqlite3_close(sql);
  const int64_t peer_add_bytes = BytesWritten() - before;

  BenchLine("durable mark x1000 (25k mailbox)", ours, peer, "SQLite WAL FULL", "s", peer / ours, ">=1.0");
  BenchLine("open with 10k-record journal", with_journal, without, "same without journal", "s",
            without / with_journal, ">=0.5");
  BenchLine("bytes written: mark one, leave", static_cast<double>(ours_bytes) / 1e6,
            static_cast<double>(peer_bytes) / 1e6, "SQLite WAL FULL", "MB",
            static_cast<double>(peer_bytes) / std::max<double>(1, static_cast<double>(ours_bytes)), "ours<1MB");
  BenchLine("bytes written: add one, leave", static_cast<double>(ours_add_bytes) / 1e6,
            static_cast<double>(peer_add_bytes) / 1e6, "SQLite WAL FULL", "MB",
            static_cast<double>(peer_add_bytes) / std::max<double>(1, static_cast<double>(ours_add_bytes)),
            "ours<1MB+msg");
  RemoveDirectoryTree(dir);
  return 0;
}
