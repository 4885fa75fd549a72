/*
 * Builds one row of a message list from the mailbox without reading whole items. The item is found
 * by key, trying the remembered place first. Only the item's head is read, up to the end of its
 * first part, and the summary fields are decoded from it.
 */
#include "store/message_summary.h"

#include <exception>

#include "shell/report_error.h"

namespace qm {

void ReadFirstPart(TQDB& db, std::string& item) {
  // Length, first text, date, reserved and size.
  constexpr size_t kFixedAfterText = 16;
  db.GetHead(item, 1024);
  if (item.size() < 4) return;
  uint32_t t1 = 0;
  for (int i = 3; i >= 0; --i) t1 = (t1 << 8) | static_cast<unsigned char>(item[i]);
  const uint64_t need = 4ull + t1 + kFixedAfterText;
  // A second, longer read happens only when the 1024-byte head was filled and the first part runs
  // past it. A length of 2^31 or more gets no second read.
  if (need > item.size() && item.size() == 1024 && need < (1ull << 31)) db.GetHead(item, static_cast<size_t>(need));
}

SummaryRead ReadMessageSummary(TQDB& db, const TKey& key, int& place, cMessageSummary& out, std::string& buffer) {
  try {
    // Keys read in order sit one after the other unless the mailbox changed.
    bool found = false;
    if (place >= 0 && place < db.Count()) {
      db.GoTo(place);
      found = db.Key() == key;
    }
    if (!found && !db.FindKey(key)) return SummaryRead::Gone;
    place = db.ItemIndex() + 1;
    ReadFirstPart(db, buffer);
    DecodeMessageSummary(buffer, out);
    return SummaryRead::Read;
  } catch (const std::exception& e) {
    ReportError(QuotedStr(e.what()) + " has occured in GetMessage ()");
    return SummaryRead::Failed;
  }
}

}  // namespace qm
