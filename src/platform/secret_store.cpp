/*
 * Keeps secrets in a map keyed by the whole attribute map, under one mutex, so a lookup matches
 * only when every attribute name and value is equal. SetFailing makes Lookup, Store and Remove
 * return the locked-keyring failure before they touch the map.
 */
#include "platform/secret_store.h"

namespace qm {

namespace {
SecretResult Failed() { return {SecretStatus::kFailed, "", "The keyring is locked"}; }
}  // namespace

SecretResult MemorySecretStore::Lookup(const SecretAttributes& attributes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failing_) return Failed();
  auto it = secrets_.find(attributes);
  if (it == secrets_.end()) return {SecretStatus::kNotFound, "", ""};
  return {SecretStatus::kOk, it->second, ""};
}

// The label is not kept; storing under equal attributes overwrites the earlier secret.
SecretResult MemorySecretStore::Store(const SecretAttributes& attributes, const std::string&,
                                      const std::string& secret) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failing_) return Failed();
  secrets_[attributes] = secret;
  return {SecretStatus::kOk, "", ""};
}

SecretResult MemorySecretStore::Remove(const SecretAttributes& attributes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failing_) return Failed();
  // erase on a map removes zero or one entry, which maps to kNotFound or kOk.
  return {secrets_.erase(attributes) ? SecretStatus::kOk : SecretStatus::kNotFound, "", ""};
}

void MemorySecretStore::SetFailing(bool failing) {
  std::lock_guard<std::mutex> lock(mutex_);
  failing_ = failing;
}

size_t MemorySecretStore::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return secrets_.size();
}

}  // namespace qm
