/*
 * Wraps Hunspell for the compose window and keeps its settings in the Spelling section of
 * OptionsIni. Dictionaries are searched in a fixed folder order, and the first folder holding both
 * the .aff and the .dic wins. LoadConfiguration has to run before checking: it reads the settings,
 * opens the engine and adds the user's word list. Without it, every word counts as correct.
 * FindNextMisspelling scans plain text word by word and asks IsCorrect about each word. IsCorrect
 * applies the session's ignore list and the upper-case and digit settings before asking the
 * engine.
 */
#include "ui/compose/spell_checker.h"

#include <hunspell.hxx>

#include <algorithm>

#include "platform/file_system.h"
#include "shell/app_paths.h"
#include "shell/text_utils.h"
#include "ui/widgets/qt_text.h"

namespace qm {

namespace {

const char* const kSection = "Spelling";

// Order decides which copy of a language is used: the configured folder first (expanded by
// ExpandAppDir and given a trailing slash), then AppDir, then the system folders.
std::vector<std::string> DictionaryDirs(const std::string& extra_dir) {
  std::vector<std::string> dirs;
  if (!extra_dir.empty()) dirs.push_back(IncludeTrailingSlash(ExpandAppDir(extra_dir)));
  dirs.push_back(AppDir);
  dirs.push_back("/usr/share/hunspell/");
  dirs.push_back("/usr/share/myspell/dicts/");
  dirs.push_back("/usr/share/myspell/");
  return dirs;
}

// Both the ASCII apostrophe and U+2019 count as word characters, so "don't" stays one word.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == '\'' || c == QChar(0x2019); }

}  // namespace

SpellSettings LoadSpellSettings() {
  SpellSettings s;
  // Without OptionsIni, the struct defaults are returned, and SaveSpellSettings writes nothing.
  if (!OptionsIni) return s;
  s.Dictionary = OptionsIni->ReadString(kSection, "Dictionary", kDefaultDictionary);
  s.IgnoreUpperCase = OptionsIni->ReadBool(kSection, "IgnoreUpperCase", true);
  s.IgnoreNumbers = OptionsIni->ReadBool(kSection, "IgnoreNumbers", true);
  s.DictionaryDir = OptionsIni->ReadString(kSection, "DictionaryDir", "");
  return s;
}

void SaveSpellSettings(const SpellSettings& s) {
  if (!OptionsIni) return;
  OptionsIni->WriteString(kSection, "Dictionary", s.Dictionary);
  OptionsIni->WriteBool(kSection, "IgnoreUpperCase", s.IgnoreUpperCase);
  OptionsIni->WriteBool(kSection, "IgnoreNumbers", s.IgnoreNumbers);
  OptionsIni->WriteString(kSection, "DictionaryDir", s.DictionaryDir);
}

std::string DictionaryLanguage(const std::string& setting) {
  // "" and "english.dct" both give "en_US"; "en_GB.dct" gives "en_GB". A bare ".dct" (size 4) is
  // returned unchanged.
  if (setting.empty() || SameTextAscii(setting, kDefaultDictionary)) return "en_US";
  std::string name = setting;
  if (name.size() > 4 && SameTextAscii(name.substr(name.size() - 4), ".dct")) name.resize(name.size() - 4);
  return name;
}

std::string FindDictionary(const std::string& language, const std::string& extra_dir) {
  // A name is a file name in a dictionary folder, never a path.
  if (language.empty() || language.find('/') != std::string::npos || language == "." || language == "..")
    return "";
  // Both files must be in the same folder. A folder holding only en_GB.dic is passed over for a
  // later folder that has the pair.
  for (const std::string& dir : DictionaryDirs(extra_dir))
    if (FileExists(dir + language + ".aff") && FileExists(dir + language + ".dic")) return dir + language + ".aff";
  return "";
}

std::vector<std::string> AvailableDictionaries(const std::string& extra_dir) {
  std::vector<std::string> out;
  for (const std::string& dir : DictionaryDirs(extra_dir))
    for (const DirEntry& e : ListDirectory(dir)) {
      // Only names longer than ".dic", ending in lower-case ".dic", are considered; a .dic without
      // its .aff beside it is skipped.
      if (e.is_directory || e.name.size() <= 4 || e.name.compare(e.name.size() - 4, 4, ".dic") != 0) continue;
      std::string lang = e.name.substr(0, e.name.size() - 4);
      // The same language found in several folders is listed once.
      if (FileExists(dir + lang + ".aff") && std::find(out.begin(), out.end(), lang) == out.end())
        out.push_back(lang);
    }
  std::sort(out.begin(), out.end());
  return out;
}

TSpellChecker::TSpellChecker() = default;
TSpellChecker::~TSpellChecker() = default;

bool TSpellChecker::LoadConfiguration() {
  // Reset first, so a failed lookup leaves the checker unconfigured and not on a previous
  // dictionary.
  engine_.reset();
  settings_ = LoadSpellSettings();
  std::string aff = FindDictionary(DictionaryLanguage(settings_.Dictionary), settings_.DictionaryDir);
  if (aff.empty()) return false;
  // FindDictionary returns the .aff path, so the .dic sits beside it under the same name.
  std::string dic = aff.substr(0, aff.size() - 4) + ".dic";
  engine_ = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
  // Decides whether words go to and from the engine as UTF-8 or Latin-1; ToDictionary and Suggest
  // both depend on it.
  utf8_ = SameTextAscii(engine_->get_dict_encoding(), "UTF-8");
  for (const std::string& word : LoadLinesFromFile(AppDir + kUserDictionaryFile))
    if (!TrimBlanks(word).empty()) engine_->add(ToDictionary(Q(TrimBlanks(word))));
  return true;
}

std::string TSpellChecker::ToDictionary(const QString& word) const {
  QString w = word;
  // The typographic apostrophe becomes ASCII, so "don’t" and "don't" look up the same entry.
  w.replace(QChar(0x2019), '\'');
  if (utf8_) return S(w);
  QByteArray b = w.toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

bool TSpellChecker::IsCorrect(const QString& word) const {
  if (!engine_ || word.isEmpty()) return true;
  // The checks run in this order: session ignore list, digits, capitals, then the dictionary.
  if (ignored_.count(word)) return true;
  bool has_digit = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
  if (settings_.IgnoreNumbers && has_digit) return true;
  // A word must change when lower-cased to count as capitals. "NASA" is skipped, while "R2D2" is
  // already handled by the digit rule.
  if (settings_.IgnoreUpperCase && word == word.toUpper() && word != word.toLower()) return true;
  return engine_->spell(ToDictionary(word));
}

std::vector<QString> TSpellChecker::Suggest(const QString& word) const {
  std::vector<QString> out;
  if (!engine_) return out;
  for (const std::string& s : engine_->suggest(ToDictionary(word)))
    out.push_back(utf8_ ? Q(s) : QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())));
  return out;
}

void TSpellChecker::IgnoreAll(const QString& word) { ignored_.insert(word); }

bool TSpellChecker::AddToUserDictionary(const QString& word) {
  // The engine learns the word before the file is written, so a failed save still accepts it for
  // this session.
  if (engine_) engine_->add(ToDictionary(word));
  std::string path = AppDir + kUserDictionaryFile;
  StringList words = LoadLinesFromFile(path);
  // The whole file is read and rewritten; a word already listed is not appended again.
  if (std::find(words.begin(), words.end(), S(word)) == words.end()) words.push_back(S(word));
  try {
    SaveLinesToFile(path, words);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TSpellChecker::FindNextMisspelling(const QString& text, int from, int& start, int& length) const {
  const int n = static_cast<int>(text.size());
  int i = std::clamp(from, 0, n);
  auto isQuote = [&](int k) { return text[k] == '\'' || text[k] == QChar(0x2019); };
  while (i < n) {
    // Start at the beginning of the word the caret is in, so its tail is not
    // checked on its own.
    int s = i;
    while (s > 0 && IsWordChar(text[s - 1]) && IsWordChar(text[s])) --s;
    // The caret was on a word start or a non-word character; skip ahead to the next word's start.
    if (s == i) {
      while (s < n && !IsWordChar(text[s])) ++s;
    }
    int e = s;
    while (e < n && IsWordChar(text[e])) ++e;
    // The scan resumes after this word whether or not it is reported, so each pass moves forward.
    i = e;
    // Quotes around a word are not part of it.
    int ws = s, we = e;
    while (ws < we && isQuote(ws)) ++ws;
    while (we > ws && isQuote(we - 1)) --we;
    // A caret at or past the word's end (as after the word just reported)
    // moves on instead of finding the same word again.
    if (we > ws && we > from && !IsCorrect(text.mid(ws, we - ws))) {
      start = ws;
      length = we - ws;
      return true;
    }
  }
  return false;
}

}  // namespace qm
