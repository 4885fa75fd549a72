#pragma once
// Imports the units of an import plan into the mail tree: every message is
// parsed as a fetched one is (attachments into AttachmentsDir), keeps its
// read and replied state and its date, and is stored once. Malformed
// messages are reported and skipped; messages already there are skipped.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/import_plan.h"
#include "exchange/mbox_reader.h"
#include "store/message_store.h"

namespace qm {

struct cImportProgress {
  int64_t bytes_done = 0;
  int64_t bytes_total = 0;
  int imported = 0;
  int duplicates = 0;
  int skipped = 0;  // malformed or marked deleted
  int mailboxes = 0;  // mailboxes written into, numbered siblings included
  std::string mailbox;  // the mailbox file being written
};

struct cImportOptions {
  TMboxVariant variant = TMboxVariant::Auto;
  std::string account;                 // stored with each message
  int capacity = kMaxMessageKeys;      // messages per mailbox before the next sibling
  double flush_seconds = 5.0;          // how often what was stored is made durable
};

class cMailImporter {
 public:
  explicit cMailImporter(cImportOptions options) : options_(std::move(options)) {}

  // A message or a source that was skipped, as one line.
  std::function<void(const std::string&)> OnReport;
  // Called after every message; returning false stops the import (what was
  // stored stays and is saved).
  std::function<bool(const cImportProgress&)> OnProgress;

  // Imports every unit; returns false when a mailbox could not be opened or
  // written (reported) or the import was stopped. Throws nothing.
  bool Run(const std::vector<cImportUnit>& units);

  const cImportProgress& Progress() const { return progress_; }
  bool Stopped() const { return stopped_; }

 private:
  class UnitRun;
  void Report(const std::string& line);

  cImportOptions options_;
  cImportProgress progress_;
  bool stopped_ = false;
};

}  // namespace qm
