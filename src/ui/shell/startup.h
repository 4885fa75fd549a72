#pragma once
// The program's entry sequence.
#include <string>
#include <vector>

namespace qm {

// Runs start-up and the event loop; returns the process exit status.
int RunQuillmar(int argc, char** argv);

// The first place of the data directory that cannot take a new file or a
// write (the directory, the mail directory, Options.ini), or "" when all can.
std::string UnwritableDataPath();

// Names the application. No display name is set: the desktop would add it to
// every window title, which already says what it needs to.
void SetApplicationIdentity();

// Turns what a desktop passes into what the command line expects: the desktop
// entry runs "-newmail %u" for files too, so a non-mailto argument after
// "-newmail" is a file to attach (a file:// URL becomes its path).
std::vector<std::string> NormaliseDesktopArguments(std::vector<std::string> args);

}  // namespace qm
