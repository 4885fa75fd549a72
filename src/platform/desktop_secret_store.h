#pragma once
// The desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC) on the
// session bus, through libsecret. Every call runs on a thread of its own and
// is given up after a time-out, so a keyring that hangs or waits for the user
// at an unlock prompt never holds up the caller.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/secret_store.h"

namespace qm {

// Secrets of one schema: `schema_name` and the names of the attributes every
// secret is stored under (each given on every call).
struct KeyringSchema {
  std::string name;
  std::vector<std::string> attributes;
};

// Null, with the reason in `why`, when no session bus is configured or no
// Secret Service is running on it or can be started there.
std::unique_ptr<SecretStore> OpenDesktopSecretStore(const KeyringSchema& schema,
                                                    std::chrono::milliseconds timeout,
                                                    std::string* why = nullptr);

}  // namespace qm
