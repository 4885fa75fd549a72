#pragma once
// The desktop's keyring for the passwords of this run (stored_passwords.h).
#include <chrono>

namespace qm {

// How long a keyring call may take before the run goes on without it.
constexpr std::chrono::milliseconds kKeyringTimeout{5000};

// Uses the desktop's Secret Service for this run when one runs and moves the
// passwords still found in the settings files into it. Without one, or with
// the environment variable QUILLMAR_KEYRING set to "off", the passwords stay
// in the settings files. Never throws.
void OpenPasswordKeyring(std::chrono::milliseconds timeout = kKeyringTimeout);

// Moves the start-up password and every account's passwords found in the
// settings files into this run's keyring; the number moved.
int MovePasswordsToKeyring();

}  // namespace qm
