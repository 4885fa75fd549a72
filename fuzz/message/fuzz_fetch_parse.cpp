// Any bytes as a fetched message, handled as the fetch task handles it:
// received into a temporary file of the fetch's own naming in TempDir and
// parsed from there, attachments going into a real AttachmentsDir. The parse
// must neither crash nor touch any file but its own new attachments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_data_dir.h"
#include "message/attachment_names.h"
#include "message/parse_message.h"
#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "store/mail_message.h"

namespace {

std::string g_neighbour;  // another fetch's file, which must stay as it is

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::MakeDataDirectory();
  g_neighbour = qm::MakeTempFileName();
  qm::WriteFileAtomically(g_neighbour, "neighbour");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string path = qm::MakeTempFileName();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
    Require(static_cast<bool>(file));
  }
  qm::cMailMessage msg;
  qm::InitMessage(msg);
  qm::ParseMessageFile(path, msg);

  Require(qm::ReadFileBytes(path) == input);
  Require(qm::ReadFileBytes(g_neighbour) == "neighbour");
  Require(qm::ListDirectory(qm::TempDir).size() == 2);
  // Every file in AttachmentsDir is an attachment of this message.
  Require(qm::ListDirectory(qm::AttachmentsDir).size() == msg.Attachments->size());
  for (const auto& a : *msg.Attachments) {
    Require(a.compare(0, qm::AttachmentsDir.size(), qm::AttachmentsDir) == 0 &&
            a.find('/', qm::AttachmentsDir.size()) == std::string::npos);
    qm::RemoveFile(a);
  }
  qm::RemoveFile(path);
  qm::FreeMessage(msg);
  return 0;
}
