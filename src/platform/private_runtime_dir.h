#pragma once
// A directory for sockets that only this user can reach: $XDG_RUNTIME_DIR
// when it is the user's own and closed to others, otherwise a 0700 directory
// of our own under the temporary directory. Anything another user could have
// put in place (a directory or socket of theirs, a symbolic link) is refused.
#include <string>

namespace qm {

// The directory, ending in "/", or "" with `error` set when none is safe.
// `name` names our own directory in the temporary directory.
std::string PrivateRuntimeDir(const std::string& name, std::string& error);

// A real directory (not a link) of this user that nobody else may enter;
// otherwise false with `why` saying what is wrong.
bool IsPrivateDir(const std::string& path, std::string& why);

// True when `path` exists and is not a socket of this user: such a path is
// never connected to nor removed.
bool IsForeignSocket(const std::string& path);

}  // namespace qm
