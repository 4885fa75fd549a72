/*
 * Keeps sender addresses in a settings file, one value each under numbered keys in one section.
 * Every address is compared and stored trimmed and in ASCII lower case. Add checks Contains, then
 * writes under the first free key number.
 */
#include "shell/remote_content_senders.h"

#include <algorithm>

#include "shell/app_paths.h"
#include "shell/ini_file.h"
#include "shell/text_utils.h"

namespace qm {

namespace {
constexpr const char* kSection = "Senders";

std::string Normalised(const std::string& address) { return LowerCaseAscii(TrimBlanks(address)); }
}  // namespace

std::string RemoteContentSendersFile() { return AppDir + "RemoteContent.ini"; }

RemoteContentSenders::RemoteContentSenders(std::string path) : path_(std::move(path)) {}

StringList RemoteContentSenders::Addresses() const {
  IniFile ini(path_);
  StringList out;
  for (const std::string& key : ini.ReadSection(kSection)) {
    // Values that are empty after trimming are left off the list.
    std::string address = Normalised(ini.ReadString(kSection, key, ""));
    if (!address.empty()) out.push_back(address);
  }
  return out;
}

bool RemoteContentSenders::Contains(const std::string& address) const {
  const std::string wanted = Normalised(address);
  if (wanted.empty()) return false;
  const StringList known = Addresses();
  return std::find(known.begin(), known.end(), wanted) != known.end();
}

void RemoteContentSenders::Add(const std::string& address) {
  const std::string wanted = Normalised(address);
  if (wanted.empty() || Contains(wanted)) return;
  IniFile ini(path_);
  // Numbered keys: an address may hold "=" or start with ";", which a key
  // cannot.
  int number = static_cast<int>(ini.ReadSection(kSection).size()) + 1;
  while (ini.ValueExists(kSection, "Sender" + std::to_string(number))) ++number;
  ini.WriteString(kSection, "Sender" + std::to_string(number), wanted);
}

}  // namespace qm
