/*
 * Passes a new-message request from a second start to the running instance through an ini file.
 * WriteHandOffFile stores each field under Msg inside one update scope, so the file is replaced
 * once. TakeHandOffFile reads the fields back and then deletes the file.
 */
#include "shell/hand_off.h"

#include "platform/file_system.h"
#include "shell/ini_file.h"
#include "shell/text_utils.h"

namespace qm {

void WriteHandOffFile(const std::string& path, const CommandLineInfo& info) {
  IniFile ini(path);
  IniFile::UpdateScope batch(ini);
  ini.WriteString("Msg", "Address", info.address);
  ini.WriteString("Msg", "Subject", info.subject);
  ini.WriteString("Msg", "Attach", info.attach);
  // Encoded: line breaks and edge blanks would not survive an ini value.
  if (!info.body.empty()) ini.WriteString("Msg", "Body", PercentEncodeBlanks(info.body));
}

std::optional<CommandLineInfo> TakeHandOffFile(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  IniFile ini(path);
  CommandLineInfo info;
  // Any file that exists counts as a request, even when every field is empty.
  info.has_command_line = true;
  info.attach = ini.ReadString("Msg", "Attach", "");
  info.subject = ini.ReadString("Msg", "Subject", "");
  info.address = ini.ReadString("Msg", "Address", "");
  info.body = PercentDecode(ini.ReadString("Msg", "Body", ""));
  RemoveFile(path);
  return info;
}

}  // namespace qm
