/*
 * Reaches the desktop keyring through libsecret behind the SecretStore interface.
 * OpenDesktopSecretStore first checks that a session bus is configured and that a Secret Service
 * owns its name there or can be activated, and only then builds a DesktopSecretStore. Lookup,
 * Store and Remove each pass a body to Call. Call turns the attributes into a GHashTable and runs
 * the work through WithTimeout on a detached thread. Everything that thread touches lives in its
 * lambda or behind a shared pointer, because the thread may still run after the caller has given
 * up.
 */
#include "platform/desktop_secret_store.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <thread>

namespace qm {

namespace {

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// Frees the GError it receives, so callers must not use it afterwards; a null error or message
// gives the fallback text.
std::string ErrorText(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// Runs `call` on a detached thread and waits at most `timeout` for it; a late
// call is cancelled and its result dropped.
SecretResult WithTimeout(std::function<SecretResult(GCancellable*)> call, std::chrono::milliseconds timeout) {
  // Shared by the waiting caller and the worker. Whichever drops the last reference frees it and
  // its cancellable, so a worker finishing after a time-out still writes into live memory.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    SecretResult result;
    GCancellable* cancellable = g_cancellable_new();
    ~Shared() { g_object_unref(cancellable); }
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, call = std::move(call)] {
    SecretResult result = call(shared->cancellable);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->result = std::move(result);
    shared->done = true;
    shared->done_cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(shared->mutex);
  // The predicate guards against spurious wake-ups and against a worker that finished before the
  // wait began.
  if (!shared->done_cv.wait_for(lock, timeout, [&] { return shared->done; })) {
    // Cancelling lets a blocked GIO or libsecret call return early; its result is discarded either
    // way.
    g_cancellable_cancel(shared->cancellable);
    return {SecretStatus::kFailed, "", "The keyring did not answer in time"};
  }
  // Copied while the lock is held, since the worker sets it under the same mutex.
  return shared->result;
}

bool SessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // The bus that systemd starts for the user, which GIO finds by itself.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  // Otherwise the bus counts as configured only when a socket named "bus" exists inside
  // XDG_RUNTIME_DIR.
  return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// kOk when the Secret Service runs on the session bus or the bus can start it.
SecretResult ServicePresent(GCancellable* cancellable) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, &error);
  if (!bus) return {SecretStatus::kFailed, "", ErrorText(error, "No session bus")};
  // GIO ends the process when the shared session bus goes away; a mail
  // client must outlive its desktop's bus.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  // Starts as kNotFound, so a name that is neither owned nor activatable reports that. A failed
  // activatable-names call is cleared and leaves this result.
  SecretResult result{SecretStatus::kNotFound, "", "No Secret Service runs on the session bus"};
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kSecretServiceName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &error);
  if (!owned) {
    result.error = ErrorText(error, "The session bus did not answer");
    g_object_unref(bus);
    return result;
  }
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (has_owner) {
    result.status = SecretStatus::kOk;
  } else {
    GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
                                                  &error);
    if (names) {
      GVariantIter* iter = nullptr;
      const gchar* name = nullptr;
      g_variant_get(names, "(as)", &iter);
      while (g_variant_iter_loop(iter, "&s", &name))
        if (g_strcmp0(name, kSecretServiceName) == 0) result.status = SecretStatus::kOk;
      g_variant_iter_free(iter);
      g_variant_unref(names);
    } else {
      g_clear_error(&error);
    }
  }
  g_object_unref(bus);
  return result;
}

// The schema with the texts it points to; shared with calls that may outlive
// the store after a time-out.
struct SchemaHolder {
  std::string name;
  std::vector<std::string> attributes;
  SecretSchema schema{};
};

std::shared_ptr<const SchemaHolder> MakeSchema(const KeyringSchema& schema) {
  auto holder = std::make_shared<SchemaHolder>();
  holder->name = schema.name;
  // The schema's attribute array has a fixed size and needs a null-named entry after the last one
  // used, so at most 31 names are kept and any further ones are dropped.
  holder->attributes.assign(schema.attributes.begin(),
                            schema.attributes.begin() + static_cast<long>(std::min<size_t>(schema.attributes.size(), 31)));
  // These pointers refer to this holder's own strings, so the holder stays unchanged behind a
  // const shared pointer while any call uses the schema.
  holder->schema.name = holder->name.c_str();
  holder->schema.flags = SECRET_SCHEMA_NONE;
  size_t i = 0;
  for (; i < holder->attributes.size(); ++i)
    holder->schema.attributes[i] = {holder->attributes[i].c_str(), SECRET_SCHEMA_ATTRIBUTE_STRING};
  holder->schema.attributes[i] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return holder;
}

class DesktopSecretStore : public SecretStore {
 public:
  DesktopSecretStore(const KeyringSchema& schema, std::chrono::milliseconds timeout)
      : schema_(MakeSchema(schema)), timeout_(timeout) {}

  SecretResult Lookup(const SecretAttributes& attributes) override {
    return Call(attributes, [](const SecretSchema* schema, GHashTable* table, GCancellable* c) {
      GError* error = nullptr;
      SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, &error);
      if (!service) return SecretResult{SecretStatus::kFailed, "", ErrorText(error, "No Secret Service")};
      // Locked items are listed too, so a keyring left locked reads as a
      // failure rather than as "no password".
      GList* items = secret_service_search_sync(
          service, schema, table,
          static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), c,
          &error);
      SecretResult result{SecretStatus::kNotFound, "", ""};
      if (error) result = {SecretStatus::kFailed, "", ErrorText(error, "The keyring could not be searched")};
      // The first item decides: the loop stops once the result is no longer kNotFound, and a
      // search error skips it altogether.
      for (GList* it = items; it && result.status == SecretStatus::kNotFound; it = it->next) {
        auto* item = static_cast<SecretItem*>(it->data);
        SecretValue* value = secret_item_get_secret(item);
        // An item without a loaded secret is reported as locked, just like one still locked.
        if (secret_item_get_locked(item) || !value) {
          result = {SecretStatus::kFailed, "", "The keyring is locked"};
        } else {
          gsize length = 0;
          const gchar* bytes = secret_value_get(value, &length);
          result = {SecretStatus::kOk, std::string(bytes, length), ""};
        }
        if (value) secret_value_unref(value);
      }
      g_list_free_full(items, g_object_unref);
      g_object_unref(service);
      return result;
    });
  }

  SecretResult Store(const SecretAttributes& attributes, const std::string& label,
                     const std::string& secret) override {
    return Call(attributes, [label, secret](const SecretSchema* schema, GHashTable* table, GCancellable* c) {
      GError* error = nullptr;
      if (secret_password_storev_sync(schema, table, SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), c,
                                      &error))
        return SecretResult{SecretStatus::kOk, "", ""};
      return SecretResult{SecretStatus::kFailed, "", ErrorText(error, "The keyring refused the password")};
    });
  }

  SecretResult Remove(const SecretAttributes& attributes) override {
    return Call(attributes, [](const SecretSchema* schema, GHashTable* table, GCancellable* c) {
      GError* error = nullptr;
      if (secret_password_clearv_sync(schema, table, c, &error)) return SecretResult{SecretStatus::kOk, "", ""};
      // A false return without an error means no item matched the attributes.
      if (error) return SecretResult{SecretStatus::kFailed, "", ErrorText(error, "The keyring refused to forget")};
      return SecretResult{SecretStatus::kNotFound, "", ""};
    });
  }

 private:
  using Body = std::function<SecretResult(const SecretSchema*, GHashTable*, GCancellable*)>;

  SecretResult Call(const SecretAttributes& attributes, Body body) {
    return WithTimeout(
        [schema = schema_, attributes, body = std::move(body)](GCancellable* c) {
          GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
          for (const auto& [key, value] : attributes)
            g_hash_table_insert(table, const_cast<char*>(key.c_str()), const_cast<char*>(value.c_str()));
          SecretResult result = body(&schema->schema, table, c);
          g_hash_table_unref(table);
          return result;
        },
        timeout_);
  }

  std::shared_ptr<const SchemaHolder> schema_;
  std::chrono::milliseconds timeout_;
};

}  // namespace

std::unique_ptr<SecretStore> OpenDesktopSecretStore(const KeyringSchema& schema,
                                                    std::chrono::milliseconds timeout, std::string* why) {
  if (!SessionBusConfigured()) {
    if (why) *why = "No session bus";
    return nullptr;
  }
  // The probe runs under the same time-out, so a bus that does not answer makes the open fail
  // instead of blocking it.
  SecretResult present = WithTimeout(ServicePresent, timeout);
  if (present.status != SecretStatus::kOk) {
    if (why) *why = present.error;
    return nullptr;
  }
  return std::make_unique<DesktopSecretStore>(schema, timeout);
}

}  // namespace qm
