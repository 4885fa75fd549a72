#pragma once
// One message read from another client's mail store, before parsing: its
// text and the state that store kept beside or inside it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/date_time.h"

namespace qm {

struct cSourceMessage {
  std::string text;    // the message as received, lines ended by LF or CR LF
  std::string origin;  // where it came from, for reports ("file", "file at byte n")
  bool read = false;
  bool answered = false;
  bool deleted = false;  // marked deleted in the source: not imported
  // When the store saw the message (mbox envelope, file time), for a message
  // without a Date header of its own; 0 when unknown.
  TDateTime received = 0;
};

// Read, replied and deleted state from the headers other clients write into
// stored messages: Status (R read), X-Status (A answered) and X-Mozilla-Status
// (0x0001 read, 0x0002 replied, 0x0008 deleted). Only the header block of
// `text` is looked at. Sets what it finds and leaves the rest alone.
void ReadStateFromHeaders(std::string_view text, cSourceMessage& msg);

}  // namespace qm
