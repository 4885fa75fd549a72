/*
 * Keeps the process-wide table of open mailbox engines and the calls that take and give back
 * references to them, all under the store lock. GetQDBForFile waits until no other thread is
 * opening the same path. It then returns an engine already open with its count raised, or builds,
 * configures and opens a new one. While it opens, the path is marked as opening, and other callers
 * for that path wait on OpeningDone. ReleaseQDB closes an engine only when its count reaches zero.
 * CurrentMailbox holds one such reference, and CloseAllMailboxes closes every engine whatever its
 * count.
 */
#include "store/ref_list.h"

#include <algorithm>
#include <condition_variable>
#include <exception>

#include "shell/report_error.h"
#include "store/durable_move.h"
#include "store/folder_tree.h"
#include "store/qdb_container.h"
#include "store/store_lock.h"
#include "store/store_ui.h"

namespace qm {

TQDB* CurrentMailbox = nullptr;

namespace {

constexpr const char* kOpener = "GetQDBForFile ()";

// Lets a condition variable give up the store lock at any depth.
class WholeStoreLock {
 public:
  // The depth ReleaseAll gave up is kept so that lock() restores the same nesting;
  // condition_variable_any calls unlock before sleeping and lock after waking.
  void unlock() { depth_ = StoreMutex().ReleaseAll(); }
  void lock() { StoreMutex().Reacquire(depth_); }

 private:
  int depth_ = 0;
};

std::condition_variable_any& OpeningDone() {
  // One condition serves every path; each waiter rechecks its own path in its predicate, so
  // wake-ups must use notify_all.
  static std::condition_variable_any cv;
  return cv;
}

void AskPassword(TQDB&, TPassword& password) {
  std::shared_ptr<StoreUi> ui = GetStoreUi();
  if (!ui) return;
  std::string text;
  bool ok;
  {
    // The store lock is dropped while the dialog is up. A cancelled dialog leaves the password as
    // it was; an answer is cut to 255 characters.
    StoreUnlock unlock;
    ok = ui->AskMailboxPassword(text);
  }
  if (ok) password = text.substr(0, 255);
}

}  // namespace

cRefList::cRefList() = default;
cRefList::~cRefList() = default;

cRefInfo* cRefList::Find(const std::string& path) const {
  // An exact match on the path an entry was added under wins over a match on the file name its
  // engine holds.
  for (const auto& [p, info] : entries_)
    if (p == path) return info.get();
  for (const auto& [p, info] : entries_)
    if (info->Engine && info->Engine->FileName() == path) return info.get();
  return nullptr;
}

int cRefList::IndexOfEngine(const TQDB* engine) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].second->Engine.get() == engine) return static_cast<int>(i);
  return -1;
}

bool cRefList::HoldsPathUnder(const std::string& path) const {
  const bool dir = !path.empty() && path.back() == '/';
  for (const auto& [p, info] : entries_) {
    const std::string& held = info->Engine ? info->Engine->FileName() : p;
    // Both the added path and the engine's name are tested. For "/a/", a held "/a/b" matches by
    // prefix; without the trailing slash only an equal path counts.
    for (const std::string* s : {&p, &held}) {
      if (*s == path) return true;
      if (dir && s->compare(0, path.size(), path) == 0) return true;
    }
  }
  return false;
}

void cRefList::Add(const std::string& path, std::unique_ptr<cRefInfo> info) {
  entries_.emplace_back(path, std::move(info));
}

std::unique_ptr<cRefInfo> cRefList::Remove(int index) {
  // The caller takes ownership and decides when the engine closes; index must lie in 0..Count()-1.
  std::unique_ptr<cRefInfo> info = std::move(entries_[index].second);
  entries_.erase(entries_.begin() + index);
  return info;
}

bool cRefList::IsOpening(const std::string& path) const {
  return std::find(opening_.begin(), opening_.end(), path) != opening_.end();
}

void cRefList::SetOpening(const std::string& path, bool opening) {
  if (opening) opening_.push_back(path);
  else opening_.erase(std::remove(opening_.begin(), opening_.end(), path), opening_.end());
}

cRefList& RefList() {
  static cRefList list;
  return list;
}

bool GetQDBForFile(const std::string& path, TQDB*& db, const std::optional<TPassword>& password) {
  StoreLock lock;
  db = nullptr;
  cRefList& list = RefList();
  // Another thread may be opening the same file while its password is asked.
  WholeStoreLock whole;
  // The store lock is released at every depth while waiting, so the opening thread can finish; the
  // predicate is rechecked on each wake.
  OpeningDone().wait(whole, [&] { return !list.IsOpening(path); });

  if (cRefInfo* info = list.Find(path)) {
    // Sharing an open engine leaves Openers as it was.
    ++info->RefCount;
    db = info->Engine.get();
    return true;
  }

  auto engine = std::make_unique<TQDB>();
  // Without a password the engine asks for one on demand; an empty given password sets nothing.
  if (!password)
    engine->OnDemandPassword = AskPassword;
  else if (!password->empty() && IsProtectedQdbFile(RealStoreFileSystem(), path))
    engine->SetPassword(*password);  // never on a plain file: that would protect it
  // Each change is on disk when it returns, not only when the file closes.
  engine->SetJournaled(true);
  engine->ProcessMessages = [] {
    if (auto ui = GetStoreUi()) ui->PumpEvents();
  };
  // Marked before SetFileName because its password prompt releases the store lock; another caller
  // for this path then waits instead of opening a second engine.
  list.SetOpening(path, true);
  std::string report;
  try {
    engine->SetFileName(path);
  } catch (const EQDBInvalidPW&) {
    report = "The password is invalid.";
  } catch (const std::exception& e) {
    report = QuotedStr(e.what()) + " has occured in GetQDBForFile ()";
  } catch (...) {
    report = QuotedStr("Unknown error") + " has occured in GetQDBForFile ()";
  }
  // Cleared and announced on failure too, or the waiters for this path would never wake.
  list.SetOpening(path, false);
  OpeningDone().notify_all();
  if (!report.empty()) {
    // An invalid password moves the folder tree's selection to its first node.
    if (report == "The password is invalid.") FolderTree().Select(FolderTree().FirstNode());
    try {
      // Closes whatever was half opened; any error here is dropped so that the first report is the
      // one shown.
      engine->SetFileName("");
    } catch (...) {
    }
    engine.reset();
    ReportError(report);
    return false;
  }
  // A new entry starts with RefCount 1 and this function as its opener.
  auto info = std::make_unique<cRefInfo>();
  info->Openers.push_back(kOpener);
  info->Engine = std::move(engine);
  db = info->Engine.get();
  list.Add(path, std::move(info));
  // A move out of this mailbox that a crash cut short ends now.
  HealMoves(*db);
  return true;
}

// Null or unknown engines give false. The last reference removes the entry and clears
// CurrentMailbox if it pointed there. It then closes the file; an error in closing is reported,
// but the engine is freed all the same.
bool ReleaseQDB(TQDB* db) {
  StoreLock lock;
  if (!db) return false;
  cRefList& list = RefList();
  int index = list.IndexOfEngine(db);
  if (index < 0) return false;
  cRefInfo* info = list.Info(index);
  if (--info->RefCount > 0) return false;
  std::unique_ptr<cRefInfo> owned = list.Remove(index);
  if (CurrentMailbox == db) CurrentMailbox = nullptr;
  try {
    owned->Engine->SetFileName("");
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured in ReleaseQDB ()");
  }
  owned->Engine.reset();
  return true;
}

bool SaveQDB(TQDB* db) {
  StoreLock lock;
  if (!db) return false;
  try {
    db->Save();
    return true;
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured while saving a mailbox");
    return false;
  }
}

bool OpenCurrentMailbox(const std::string& path, const std::optional<TPassword>& password) {
  StoreLock lock;
  TQDB* previous = CurrentMailbox;
  TQDB* db = nullptr;
  // The new engine is taken before the old one is released. Reopening the same path therefore
  // keeps it open, its count going 1, 2, 1, instead of closing and reopening the file.
  bool ok = GetQDBForFile(path, db, password);
  if (previous) ReleaseQDB(previous);
  CurrentMailbox = ok ? db : nullptr;
  return ok;
}

void ReleaseCurrentMailbox() {
  StoreLock lock;
  TQDB* db = CurrentMailbox;
  CurrentMailbox = nullptr;
  if (db) ReleaseQDB(db);
}

void CloseAllMailboxes() {
  StoreLock lock;
  CurrentMailbox = nullptr;
  cRefList& list = RefList();
  while (list.Count() > 0) {
    // Removes from the end whatever the counts are. Each engine is freed when owned leaves scope;
    // a std::exception from closing is reported and the loop goes on.
    std::unique_ptr<cRefInfo> owned = list.Remove(list.Count() - 1);
    try {
      owned->Engine->SetFileName("");
    } catch (const std::exception& e) {
      ReportError(QuotedStr(e.what()) + " has occured in ReleaseQDB ()");
    }
  }
}

}  // namespace qm
