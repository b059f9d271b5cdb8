// The record's entry in the Secret Service: found by service, username and target in the
// default collection, never unlocking anything (a prompt would freeze start-up).
#include <libsecret/secret.h>

#include <string>

#include "support/glib_ptr.h"
#include "text.h"
#include "vebro/signin/context.h"
#include "vebro/signin/record.h"

namespace vebro::signin {

using support::GErrorOut;
using support::GRef;

// service is set before the session keeps the connection; collection is filled in afterwards by
// open_entry.
struct KeyringSession::Connection {
  GRef<SecretService> service;
  GRef<SecretCollection> collection;  // may be empty: no default collection
};

// Defaulted here, after Connection is complete, because destroying the session's unique_ptr needs
// the full type.
KeyringSession::KeyringSession() = default;
KeyringSession::~KeyringSession() = default;
KeyringSession::KeyringSession(KeyringSession&&) noexcept = default;
KeyringSession& KeyringSession::operator=(KeyringSession&&) noexcept = default;

// The session owns the connection from here on. open_entry hands out a plain pointer to it, which
// is valid only as long as the session keeps it.
void KeyringSession::keep(std::unique_ptr<Connection> connection) {
  connection_ = std::move(connection);
}

namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
// Bounds the start of a service that is activatable but slow or broken.
constexpr int kActivationTimeoutMs = 5000;

// Other clients' items carry no schema name of ours: never match on it.
const SecretSchema* entry_schema() {
  // The null name ends the attribute list. Searching and creating both go through this schema, so
  // items made here bear its name while items without it are still found.
  static const SecretSchema schema = {"io.vebro.desktop.signin.Entry",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Owns the list cells as well as one reference to each item, so two ItemLists must not share
// cells. A moved-from list is null, which is fine to free.
struct ItemList {
  GList* list = nullptr;
  ItemList() = default;
  explicit ItemList(GList* l) : list(l) {}
  ItemList(ItemList&& o) noexcept : list(std::exchange(o.list, nullptr)) {}
  ItemList(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(list, g_object_unref); }
};

struct ValueDeleter {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueDeleter>;

// The fallback covers calls that fail or return nothing without setting an error.
std::string error_text(const GErrorOut& err, const char* fallback) {
  return err ? std::string(err.message()) : std::string(fallback);
}

// Fails at once when nothing owns the bus name and it cannot be started in time, instead of
// waiting for the bus's own (long) activation time-out.
support::Status ensure_service_on_bus() {
  GErrorOut err;
  GRef<GDBusConnection> bus =
      GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, err.out()));
  if (!bus) return support::fail(error_text(err, "no session bus"));
  GErrorOut call_err;
  // Asks for the current owner first, so a service that is already running skips activation. Each
  // call has its own error holder, because GLib expects an empty one.
  support::GUnique<GVariant> owned(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
      kActivationTimeoutMs, nullptr, call_err.out()));
  if (!owned) return support::fail(error_text(call_err, "session bus does not answer"));
  gboolean has_owner = FALSE;
  g_variant_get(owned.get(), "(b)", &has_owner);
  if (has_owner) return {};
  GErrorOut start_err;
  support::GUnique<GVariant> started(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "StartServiceByName", g_variant_new("(su)", kBusName, 0u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kActivationTimeoutMs, nullptr, start_err.out()));
  // Any reply is enough: its code says that the service was started or that it was already
  // running, and either will do.
  if (!started) return support::fail(error_text(start_err, "no secret service"));
  return {};
}

using Connection = KeyringSession::Connection;

// The operation's connection, opened on its first use. A private service object, not the
// library's shared one: a cached one would outlive a restarted service. A missing default
// collection is looked for again by the next call.
support::Expected<const Connection*, std::string> open_entry(const SigninContext& context) {
  // The context is const, but its keyring session is filled in here, so even a read can change it.
  KeyringSession& session = context.keyring;
  if (session.connection() == nullptr) {
    SUPPORT_TRY(ensure_service_on_bus());
    GErrorOut err;
    auto opened = std::make_unique<Connection>();
    opened->service = GRef<SecretService>::adopt(secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, err.out()));
    // Nothing has been kept at this point, so the next call starts again from the bus check.
    if (!opened->service) return support::fail(error_text(err, "cannot open the secret service"));
    // Kept before the collection is looked up: if that lookup fails, the next call reuses the
    // service and repeats only the lookup.
    session.keep(std::move(opened));
  }
  Connection* connection = session.connection();
  if (!connection->collection) {
    GErrorOut alias_err;
    connection->collection = GRef<SecretCollection>::adopt(
        secret_collection_for_alias_sync(connection->service.get(), SECRET_COLLECTION_DEFAULT,
                                         SECRET_COLLECTION_NONE, nullptr, alias_err.out()));
    // A null collection without an error is no failure here. The callers decide: reading reports
    // Missing, deleting succeeds and storing fails.
    if (alias_err)
      return support::fail(error_text(alias_err, "cannot find the default collection"));
  }
  return connection;
}

// The table frees its keys and values with g_free, so even the literals have to be duplicated. The
// caller owns the returned table.
GHashTable* new_attributes(const SigninContext& context) {
  GHashTable* attrs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(attrs, g_strdup("service"), g_strdup(context.service.c_str()));
  g_hash_table_insert(attrs, g_strdup("username"), g_strdup(context.account.c_str()));
  g_hash_table_insert(attrs, g_strdup("target"), g_strdup("default"));
  return attrs;
}

// Every item of the entry in the default collection; locked items are returned unread.
support::Expected<ItemList, std::string> find_items(const SigninContext& context,
                                                    const Connection& entry, bool load_secrets) {
  // The collection must not be null; callers test that first. A locked one is reported as an error
  // rather than unlocked, so it is not mistaken for an empty entry.
  if (secret_collection_get_locked(entry.collection.get()))
    return support::fail("the default collection is locked");
  support::GUnique<GHashTable> attrs(new_attributes(context));
  GErrorOut err;
  // Without SECRET_SEARCH_ALL the search stops at the first match, and duplicates from other
  // writers would be neither compared nor deleted.
  int flags = SECRET_SEARCH_ALL;
  if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  GList* found =
      secret_collection_search_sync(entry.collection.get(), entry_schema(), attrs.get(),
                                    static_cast<SecretSearchFlags>(flags), nullptr, err.out());
  // The error decides, not the list: a null list is also the normal result when nothing matches.
  if (err) {
    g_list_free_full(found, g_object_unref);
    return support::fail(error_text(err, "search failed"));
  }
  return ItemList(found);
}

// Stops at the first failure, leaving earlier items deleted and later ones in place. Calling the
// operation again searches afresh and carries on with what is left.
support::Status delete_items(const ItemList& items) {
  for (GList* l = items.list; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    GErrorOut err;
    if (!secret_item_delete_sync(item, nullptr, err.out()))
      return support::fail(error_text(err, "cannot delete the item"));
  }
  return {};
}

}  // namespace

// Keeps "no usable record" apart from "could not look". No collection, no item or text that fails
// parsing gives Missing; bus, lock and read errors, and a secret that is not UTF-8, give
// StoreUnavailable.
RecordLookup read_shared_record(const SigninContext& context) {
  auto opened = open_entry(context);
  if (!opened) return RecordLookup::store_unavailable(opened.error());
  const Connection& entry = **opened;
  if (!entry.collection) return RecordLookup::missing();
  auto items = find_items(context, entry, /*load_secrets=*/true);
  if (!items) return RecordLookup::store_unavailable(items.error());
  if (items->list == nullptr) return RecordLookup::missing();

  // After our own store there is one item; with several (other writers), take the newest.
  SecretItem* chosen = nullptr;
  for (GList* l = items->list; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    // One locked item makes the whole lookup unavailable, even when a readable one was already
    // chosen.
    if (secret_item_get_locked(item)) return RecordLookup::store_unavailable("the item is locked");
    // The comparison is strict, so a tie keeps the item listed first: with times 100, 300, 300 the
    // second is taken.
    if (chosen == nullptr || secret_item_get_modified(item) > secret_item_get_modified(chosen))
      chosen = item;
  }
  ValuePtr value(secret_item_get_secret(chosen));
  // The search can return an item without its secret, so it is loaded singly before giving up.
  if (!value) {
    GErrorOut err;
    if (!secret_item_load_secret_sync(chosen, nullptr, err.out()))
      return RecordLookup::store_unavailable(error_text(err, "cannot read the secret"));
    value.reset(secret_item_get_secret(chosen));
    if (!value) return RecordLookup::store_unavailable("the secret cannot be read");
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // The view points into value's buffer, so value has to live until parsing is done. The explicit
  // length avoids relying on a terminator.
  std::string_view text(bytes, length);
  if (!detail::is_valid_utf8(text)) return RecordLookup::store_unavailable("secret is not UTF-8");
  auto record = parse_shared_record(text);
  if (!record) return RecordLookup::missing();
  return RecordLookup::found(std::move(*record));
}

support::Status store_record_secret(const SigninContext& context, std::string_view json) {
  auto opened = open_entry(context);
  if (!opened) return support::fail(opened.error());
  const Connection& entry = **opened;
  // Unlike reading and deleting, storing cannot treat this as success, since there is nowhere to
  // put the item.
  if (!entry.collection) return support::fail("there is no default collection");
  auto items = find_items(context, entry, /*load_secrets=*/false);
  if (!items) return support::fail(items.error());

  // The temporary string lasts until the end of this statement, which is enough because
  // secret_value_new copies the bytes.
  ValuePtr value(
      secret_value_new(std::string(json).c_str(), static_cast<gssize>(json.size()), "text/plain"));
  if (items->list != nullptr) {
    // Replace the secret in place, so a failure never leaves the entry empty, then drop
    // any further items (other writers may have made more than one).
    auto* first = static_cast<SecretItem*>(items->list->data);
    GErrorOut err;
    if (!secret_item_set_secret_sync(first, value.get(), nullptr, err.out()))
      return support::fail(error_text(err, "cannot store the secret"));
    // Splits the list in two so that each ItemList frees its own cells: from A, B, C, items keeps
    // A and rest owns B and C. Without the cut both would free B and C. If a deletion then fails,
    // the call reports failure although the new secret is already stored in A.
    ItemList rest(items->list->next);
    if (rest.list != nullptr) rest.list->prev = nullptr;
    items->list->next = nullptr;
    return delete_items(rest);
  }

  support::GUnique<GHashTable> attrs(new_attributes(context));
  GErrorOut err;
  // The replace flag covers an item with the same attributes that another writer created after the
  // search: it is overwritten instead of duplicated.
  GRef<SecretItem> item = GRef<SecretItem>::adopt(secret_item_create_sync(
      entry.collection.get(), entry_schema(), attrs.get(), "Vebro desktop sign-in", value.get(),
      SECRET_ITEM_CREATE_REPLACE, nullptr, err.out()));
  if (!item) return support::fail(error_text(err, "cannot store the item"));
  return {};
}

// Secrets are not loaded, as deletion needs only the items. An empty result passes through
// delete_items as success, so repeating the call does no harm.
support::Status delete_record_secret(const SigninContext& context) {
  auto opened = open_entry(context);
  if (!opened) return support::fail(opened.error());
  const Connection& entry = **opened;
  if (!entry.collection) return {};
  auto items = find_items(context, entry, /*load_secrets=*/false);
  if (!items) return support::fail(items.error());
  return delete_items(*items);
}

}  // namespace vebro::signin
