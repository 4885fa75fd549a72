/*
 * Reads, appends and rewrites an account's incoming and outgoing rule files. These are INI files
 * in which each section holds one rule. LoadRules parses every section into a cMessageRule: a byte
 * field outside 0..255 becomes kOutOfRange, and a destination that leaves MailDir becomes empty.
 * Any exception while loading gives an empty list. AppendRule and SaveRules build the file text
 * with AppendRuleSection and save it as whole lines. WriteRule sets the same keys one at a time
 * through an IniFile the caller holds open.
 */
#include "accounts/message_rules.h"

#include "accounts/account_settings.h"
#include "platform/file_system.h"
#include "shell/ini_file.h"
#include "shell/text_utils.h"

namespace qm {

namespace {

// A stored value below 0 or above 255 becomes kOutOfRange instead of being cast into a byte. For
// example, 300 would otherwise cast to 44 and read as a different, valid-looking type.
uint8_t ReadByte(const IniFile& ini, const std::string& section, const char* key, uint8_t def) {
  int v = ini.ReadInteger(section, key, def);
  return v < 0 || v > 255 ? kOutOfRange : static_cast<uint8_t>(v);
}

// Destinations are taken relative to MailDir; one that climbs out of it
// (a ".." step) or is absolute reads as no destination.
std::string InsideMailDir(const std::string& path) {
  // An absolute path is rejected before any step is examined.
  if (!path.empty() && path.front() == '/') return "";
  size_t start = 0;
  // Each pass compares one '/'-separated step with "..". The <= bound lets an empty last step
  // after a trailing slash be checked too. Example: for "a/../b" the first step "a" passes, then
  // ".." matches and the result is empty. A step such as "x..y" is kept.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (path.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0) return "";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return path;
}

// The section as WriteRule leaves it in the file.
void AppendRuleSection(StringList& lines, const std::string& section, const cMessageRule& rule) {
  lines.push_back("[" + section + "]");
  lines.push_back(std::string("Active=") + (rule.Active ? "1" : "0"));
  // Free text goes through StoredIniValue, while the numeric fields are written as plain decimals.
  lines.push_back("Criteria=" + StoredIniValue(rule.Criteria));
  lines.push_back("CriteriaType=" + std::to_string(rule.CriteriaType));
  lines.push_back("CriteriaField=" + std::to_string(rule.CriteriaField));
  lines.push_back("ActionType=" + std::to_string(rule.ActionType));
  lines.push_back("CopyDestination=" + StoredIniValue(rule.CopyDestination));
  lines.push_back("MoveDestination=" + StoredIniValue(rule.MoveDestination));
  lines.push_back("SoundFile=" + StoredIniValue(rule.SoundFile));
  lines.push_back("ForwardAddress=" + StoredIniValue(rule.ForwardAddress));
}

}  // namespace

// Both files sit in the account's directory, whose path already ends in a slash.
std::string IncomingRulesFile(const std::string& account) { return AccountDir(account) + "Incoming rules.ini"; }
std::string OutgoingRulesFile(const std::string& account) { return AccountDir(account) + "Outgoing rules.ini"; }

// Sections are taken in file order, whatever their names. A missing key gets the default shown
// here, so a section holding only Criteria loads as an active rule with kCriteriaIs on kFieldFrom
// and kActionNone.
cRulesArray LoadRules(const std::string& path) {
  cRulesArray rules;
  try {
    IniFile ini(path);
    IniFile::UpdateScope batch(ini);  // one parse of the file for every key
    for (const std::string& section : ini.ReadSections()) {
      cMessageRule r;
      r.Active = ini.ReadBool(section, "Active", true);
      r.Criteria = ini.ReadString(section, "Criteria", "");
      r.CriteriaType = ReadByte(ini, section, "CriteriaType", kCriteriaIs);
      r.CriteriaField = ReadByte(ini, section, "CriteriaField", kFieldFrom);
      r.ActionType = ReadByte(ini, section, "ActionType", kActionNone);
      // Both destinations are filtered through InsideMailDir, so a rule can never point a copy or
      // move outside MailDir.
      r.CopyDestination = InsideMailDir(ini.ReadString(section, "CopyDestination", ""));
      r.MoveDestination = InsideMailDir(ini.ReadString(section, "MoveDestination", ""));
      r.SoundFile = ini.ReadString(section, "SoundFile", "");
      r.ForwardAddress = ini.ReadString(section, "ForwardAddress", "");
      rules.push_back(std::move(r));
    }
  } catch (...) {
    // An unreadable file means no rules.
    rules.clear();
  }
  return rules;
}

// Writes the same keys as AppendRuleSection, but through an IniFile the caller already has open.
void WriteRule(IniFile& ini, const std::string& section, const cMessageRule& rule) {
  ini.WriteBool(section, "Active", rule.Active);
  ini.WriteString(section, "Criteria", rule.Criteria);
  ini.WriteInteger(section, "CriteriaType", rule.CriteriaType);
  ini.WriteInteger(section, "CriteriaField", rule.CriteriaField);
  ini.WriteInteger(section, "ActionType", rule.ActionType);
  ini.WriteString(section, "CopyDestination", rule.CopyDestination);
  ini.WriteString(section, "MoveDestination", rule.MoveDestination);
  ini.WriteString(section, "SoundFile", rule.SoundFile);
  ini.WriteString(section, "ForwardAddress", rule.ForwardAddress);
}

// The new section is named after the section count plus one, moved past any name already taken.
// With sections 1, 2 and 4 the count gives 3, which is free. With sections 1, 2 and 3 renamed by
// hand to 1, 2 and 4, the first try is 4, which exists, so the rule goes in as 5.
void AppendRule(const std::string& path, const cMessageRule& rule) {
  const StringList sections = IniFile(path).ReadSections();
  // A hand-edited file may already use the count + 1; never overwrite a rule.
  size_t n = sections.size() + 1;
  while (IniFile(path).SectionExists(std::to_string(n))) ++n;
  // The file is written whole, in one replacement, so a crash never leaves
  // half a rule behind.
  StringList lines = LoadLinesFromFile(path);
  // The existing lines stay exactly as read, and the new section is added after them.
  AppendRuleSection(lines, std::to_string(n), rule);
  SaveLinesToFile(path, lines);
}

// Replaces the whole file. Rules are renumbered 1..n in vector order, so section names from the
// old file are not kept.
void SaveRules(const std::string& path, const cRulesArray& rules) {
  StringList lines;
  for (size_t i = 0; i < rules.size(); ++i) AppendRuleSection(lines, std::to_string(i + 1), rules[i]);
  SaveLinesToFile(path, lines);
}

}  // namespace qm
