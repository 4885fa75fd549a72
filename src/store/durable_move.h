#pragma once
// Moving messages between mailboxes so that a kill at any instant leaves each
// message in the target, the source or both, never in neither, and a message
// left in both is taken out of the source the next time the source opens.
//
// Before the first target copy is stored, a small record beside the source
// file (source + ".moving", written to a temporary file, synced and renamed)
// names each message's source key, the target file, the key it gets there and
// a checksum of its stored bytes. After the source copies are deleted the
// record goes. Healing trusts nothing in the record by itself: a source copy
// is deleted only when its bytes still match and the target holds the same
// bytes under the named key.
//
// Everything here runs under the store lock on engines of the reference list.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_lines.h"
#include "store/mail_message.h"
#include "store/tqdb.h"

namespace qm {

// The record's name beside a mailbox file.
std::string MoveIntentPathFor(const std::string& mailbox_path);

struct cMovePair {
  TKey source_key;
  std::string target_path;
  TKey target_key;
  uint32_t crc = 0;  // CRC-32C of the stored item
};

// Writes the record durably (replacing any other); throws EQDBFileError.
void WriteMoveIntent(const std::string& source_path, const std::vector<cMovePair>& pairs);
// The pairs of the record; empty when there is none. A record that does not
// read back whole gives `ok` false (and no pairs).
std::vector<cMovePair> ReadMoveIntent(const std::string& source_path, bool& ok);
// Removes the record (and syncs the directory); throws EQDBFileError.
void ClearMoveIntent(const std::string& source_path);

// One message of a move as it went.
struct cMovedItem {
  TKey source_key;
  TKey target_key;       // empty when it was not stored in the target
  bool removed = false;  // the source copy is gone
  cMailMessage head;     // first part of the record (no lists)
};

// Stores each message of `keys` (missing keys are skipped) in `target` under
// a fresh key and, with `move`, then deletes the source copies. Counters and
// windows are the caller's business. Throws the engine's errors; what was
// done up to then is in `done`, and a move cut short heals at the next open.
void MoveItems(TQDB& source, TQDB& target, const StringList& keys, bool move, std::vector<cMovedItem>& done);

// Finishes the moves out of `source` that a crash or failure cut short (the
// engine is open and in the reference list). Returns how many source copies
// it deleted; never throws (failures are reported and the record kept).
int HealMoves(TQDB& source);

}  // namespace qm
