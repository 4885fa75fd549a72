#pragma once
// A place for secrets other than the settings files: the desktop's Secret
// Service, or memory in tests. A secret is found by a set of text attributes.
#include <map>
#include <mutex>
#include <string>

namespace qm {

using SecretAttributes = std::map<std::string, std::string>;

enum class SecretStatus {
  kOk,
  kNotFound,  // nothing stored under the attributes
  kFailed,    // the store could not be asked: locked, refused, no answer
};

struct SecretResult {
  SecretStatus status = SecretStatus::kFailed;
  std::string secret;  // Lookup: the secret when kOk
  std::string error;   // kFailed: why, for the user
};

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretResult Lookup(const SecretAttributes& attributes) = 0;
  // Replaces whatever is stored under the attributes; kOk once the store
  // has confirmed the write.
  virtual SecretResult Store(const SecretAttributes& attributes, const std::string& label,
                             const std::string& secret) = 0;
  // kOk when something was removed, kNotFound when there was nothing.
  virtual SecretResult Remove(const SecretAttributes& attributes) = 0;
};

// Secrets kept in memory for the process; `failing` makes every call fail as
// a locked keyring would.
class MemorySecretStore : public SecretStore {
 public:
  SecretResult Lookup(const SecretAttributes& attributes) override;
  SecretResult Store(const SecretAttributes& attributes, const std::string& label,
                     const std::string& secret) override;
  SecretResult Remove(const SecretAttributes& attributes) override;

  void SetFailing(bool failing);
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<SecretAttributes, std::string> secrets_;
  bool failing_ = false;
};

}  // namespace qm
