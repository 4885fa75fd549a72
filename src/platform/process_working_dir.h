#pragma once
// A directory of scratch files for this process alone, under the temporary
// directory: <temp>/<name>-<uid>/<pid>/. A process killed before it could
// remove its scratch files leaves them there, and the next process to ask
// removes the directories of processes that are gone.
#include <string>

namespace qm {

// The directory, ending in "/", or "" when none could be made safely (then
// the caller falls back to the temporary directory itself).
std::string ProcessWorkingDir(const std::string& name);

// Removes the directories under `parent` named by the id of a process that
// no longer runs, with the files in them. Returns how many it removed.
int RemoveDeadProcessDirs(const std::string& parent);

}  // namespace qm
