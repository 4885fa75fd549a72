#pragma once
// The usual desktop mail keys of the main window's commands.
#include <QKeySequence>
#include <QList>
#include <vector>

namespace qm {

struct MainShortcut {
  const char* command;
  QList<QKeySequence> keys;
  // Plain keys (Delete, Enter, letters) act only in the message list, so that
  // typing elsewhere keeps its meaning.
  bool list_only;
};

const std::vector<MainShortcut>& MainWindowShortcuts();

}  // namespace qm
