#pragma once
// Reading only what a list of messages shows: the first part of an item,
// found by key with a guess at its place.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/date_time.h"
#include "store/tqdb.h"

namespace qm {

// What a list of messages shows of one: first-part fields only.
struct cMessageSummary {
  std::string Subject;
  std::string From;
  std::string FromName;
  std::string To;
  std::string Account;
  int32_t Size = 0;
  TDateTime Date = 0;
  bool IsHTML = false;
  bool Read = false;
  bool HasAttachments = false;
  bool Answered = false;
};

// Fills `out` from an item's first part as DecodeMessage would, without
// building a record; throws as DecodeMessage does. (Beside DecodeMessage in
// mail_message.cpp: one reader of the item's layout.)
void DecodeMessageSummary(std::string_view item, cMessageSummary& out);

// The current item's head up to the end of its first part.
void ReadFirstPart(TQDB& db, std::string& item);

enum class SummaryRead { Read, Gone, Failed };

// Reads the summary of the message under `key`, the caller holding the store
// lock (a list reads thousands under one). `place` is where the key is
// expected (the index after the last one read; -1 for none) and becomes the
// index after it. Gone: no such key any more. Failed: reported as GetMessage
// reports it.
SummaryRead ReadMessageSummary(TQDB& db, const TKey& key, int& place, cMessageSummary& out, std::string& buffer);

}  // namespace qm
