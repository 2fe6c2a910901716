/*
 * Keeps internet passwords as Secret Service items whose attributes identify them. Each public
 * operation gets the service, fills an attribute table from the InternetPassword and makes
 * blocking libsecret calls, whose outcome becomes a PasswordStatus. Both find methods share
 * findItem and differ only in whether an empty account or a zero port is left open. Adding and
 * removing use the full set of attributes, so remove matches what add stored.
 */
#include "platform/workspace/SecretServicePasswordStore.h"

#include <libsecret/secret.h>

#include <cstring>
#include <string>

namespace platform {

namespace {

// The schema is static because libsecret is handed a pointer to it. The entry with the null name
// ends the attribute list.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "platform.InternetPassword",
        SECRET_SCHEMA_NONE,
        {
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
            {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"authtype", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

// Owns a GHashTable of attribute strings.
struct Attributes {
    // The table frees its keys and values with g_free, which is why put stores g_strdup copies.
    // Pass an Attributes by reference: a copied struct would release the same table twice.
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    ~Attributes() { g_hash_table_unref(table); }
    void put(const char* key, const std::string& value) {
        g_hash_table_insert(table, g_strdup(key), g_strdup(value.c_str()));
    }
};

// An attribute left out of the table matches any value. With open set, an empty account and port 0
// leave only server and protocol (and the type, if asked for); without it they are stored or
// matched exactly, as "" and "0".
void fill(Attributes& a, const InternetPassword& p, bool withAuthType, bool open = false) {
    a.put("server", p.server);
    if (!open || !p.account.empty()) a.put("account", p.account);
    // The table holds text even for an attribute the schema declares as an integer, so the port
    // goes in as decimal digits.
    if (!open || p.port != 0) a.put("port", std::to_string(p.port));
    a.put("protocol", passwordCodeText(p.protocol));
    if (withAuthType) a.put("authtype", passwordCodeText(p.authenticationType));
}

// The service, or null (with the status) when none answers.
SecretService* service(PasswordStatus* status) {
    GError* error = nullptr;
    SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!s) {
        if (error) g_error_free(error);
        *status = PasswordStatus::NoKeychain;
    }
    return s;
}

// A failure of a call to a service that answered before: a service that has
// gone away (or was never activatable) is no keychain, anything else a failure.
PasswordStatus statusOf(GError* error) {
    PasswordStatus status = PasswordStatus::Failed;
    if (error && error->domain == G_DBUS_ERROR &&
        (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
         error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_DISCONNECTED ||
         error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND))
        status = PasswordStatus::NoKeychain;
    if (error) g_error_free(error);
    return status;
}

// The stored items matching the attributes (unlocked, secrets loaded).
GList* search(SecretService* s, const Attributes& a, PasswordStatus* status) {
    GError* error = nullptr;
    GList* items = secret_service_search_sync(
        s, schema(), a.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    // The error is tested before the list, because an empty result is also a null list.
    if (error) {
        *status = statusOf(error);
        g_list_free_full(items, g_object_unref);
        return nullptr;
    }
    *status = items ? PasswordStatus::Success : PasswordStatus::ItemNotFound;
    return items;
}

std::string attribute(GHashTable* table, const char* key) {
    const char* v = static_cast<const char*>(g_hash_table_lookup(table, key));
    return v ? v : "";
}

}   // namespace

PasswordStatus SecretServicePasswordStore::find(const InternetPassword& query, std::string* password,
                                                InternetPassword* item) {
    return findItem(query, password, item, false);
}

PasswordStatus SecretServicePasswordStore::findAnyAccountOrPort(const InternetPassword& query, std::string* password,
                                                                InternetPassword* item) {
    return findItem(query, password, item, true);
}

PasswordStatus SecretServicePasswordStore::findItem(const InternetPassword& query, std::string* password,
                                                    InternetPassword* item, bool open) {
    PasswordStatus status = PasswordStatus::Success;
    SecretService* s = service(&status);
    if (!s) return status;
    Attributes a;
    // An authentication type of 0 in the query is left out of the search, so items of any type
    // match.
    fill(a, query, query.authenticationType != 0, open);
    GList* items = search(s, a, &status);
    if (status == PasswordStatus::Success) {
        // Success from search means the list is not empty. When several items match, the first is
        // used.
        auto* found = static_cast<SecretItem*>(items->data);
        SecretValue* value = secret_item_get_secret(found);
        if (!value) {
            status = PasswordStatus::Failed;
        } else {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            // The length is passed along so that zero bytes in a password survive. The copy must
            // be made before the unref, since the bytes belong to value.
            if (password) password->assign(bytes, length);
            secret_value_unref(value);
            if (item) {
                GHashTable* attrs = secret_item_get_attributes(found);
                item->server = attribute(attrs, "server");
                item->account = attribute(attrs, "account");
                // The leading "0" lets a missing port parse: "" becomes "0" and gives 0, while
                // "80" becomes "080", which is still 80 in base 10.
                item->port = static_cast<std::uint16_t>(std::stoul("0" + attribute(attrs, "port")));
                item->protocol = passwordCode(attribute(attrs, "protocol").c_str());
                item->authenticationType = passwordCode(attribute(attrs, "authtype").c_str());
                g_hash_table_unref(attrs);
            }
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(s);
    return status;
}

PasswordStatus SecretServicePasswordStore::add(const InternetPassword& item, const std::string& password) {
    PasswordStatus status = PasswordStatus::Success;
    SecretService* s = service(&status);
    if (!s) return status;
    Attributes a;
    fill(a, item, true);
    // Storing with the attributes of an existing item would update that item, so the search comes
    // first and a match is reported as a duplicate, whatever its password. A search failure is
    // neither case below and is returned as it is.
    GList* existing = search(s, a, &status);
    g_list_free_full(existing, g_object_unref);
    if (status == PasswordStatus::Success) {
        status = PasswordStatus::DuplicateItem;
    } else if (status == PasswordStatus::ItemNotFound) {
        // The label is for people looking at the keyring; lookups here go by the attributes alone.
        std::string label = passwordCodeText(item.protocol) + " password for " + item.account + "@" + item.server;
        SecretValue* value = secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
        GError* error = nullptr;
        gboolean ok = secret_service_store_sync(s, schema(), a.table, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                nullptr, &error);
        secret_value_unref(value);
        status = ok ? PasswordStatus::Success : statusOf(error);
    }
    g_object_unref(s);
    return status;
}

PasswordStatus SecretServicePasswordStore::remove(const InternetPassword& item) {
    PasswordStatus status = PasswordStatus::Success;
    SecretService* s = service(&status);
    if (!s) return status;
    Attributes a;
    fill(a, item, true);
    GError* error = nullptr;
    gboolean removed = secret_service_clear_sync(s, schema(), a.table, nullptr, &error);
    // A false result without an error means that nothing matched, so the error has to be looked at
    // first.
    if (error)
        status = statusOf(error);
    else
        status = removed ? PasswordStatus::Success : PasswordStatus::InvalidItemRef;
    g_object_unref(s);
    return status;
}

}   // namespace platform
