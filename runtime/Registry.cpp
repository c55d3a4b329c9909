#include "runtime/Registry.h"

// The registry operations on top of the shared registry files. Each reads or writes through the
// store of its root, which keeps the parsed file and reads it again only when another process
// changed it.
//
// On the device every operation opens its key by creating it, so even a read leaves an empty
// key behind. Here a read creates nothing: no operation of the system can tell an empty key from
// a missing one, and writing the shared file (lock, rewrite, rename) on each read, once per log
// line for "Log", would cost much and show nothing. Writes create their key as on the device.

#include "platform/RegistryStore.h"

namespace {

struct RootName {
    StringView prefix;
    RegistryRoot root;
    const char* file_name;
};

// Matched as prefixes in this order.
constexpr RootName ROOTS[] = {
    { u"HKEY_CLASSES_ROOT", RegistryRoot::ClassesRoot, "HKEY_CLASSES_ROOT" },
    { u"HKEY_CURRENT_CONFIG", RegistryRoot::CurrentConfig, "HKEY_CURRENT_CONFIG" },
    { u"HKEY_LOCAL_MACHINE", RegistryRoot::LocalMachine, "HKEY_LOCAL_MACHINE" },
    { u"HKEY_USERS", RegistryRoot::Users, "HKEY_USERS" },
    { u"HKEY_CURRENT_USER", RegistryRoot::CurrentUser, "HKEY_CURRENT_USER" },
};

struct OpenedKey {
    platform::RegistryStore* store { nullptr };
    std::string sub_key;
};

// The root entry whose name the path starts with, and the rest after it and one separator.
const RootName* split_root(StringView key_path, StringView& sub_key)
{
    for (const RootName& entry : ROOTS) {
        if (key_path.starts_with(entry.prefix)) {
            // The prefix and one more character, the separator.
            size_t start = entry.prefix.size() + 1;
            sub_key = start < key_path.size() ? key_path.substr(start) : StringView();
            return &entry;
        }
    }
    return nullptr;
}

// The store and sub-key of a full key path; no store for an unknown root. Every registry
// operation, and so every log line, comes through here: nothing is copied but the sub-key.
OpenedKey open_key(const String& key_path)
{
    StringView sub_key;
    const RootName* entry = split_root(key_path, sub_key);
    OpenedKey key;
    if (!entry)
        return key;
    key.store = &platform::RegistryStore::for_root(entry->file_name);
    key.sub_key = to_utf8(sub_key);
    return key;
}

// The device's query with a one-byte probe buffer: a value of at most one byte fits and the
// query succeeds outright; a longer one reports that more data is waiting.
constexpr size_t PROBE_SIZE = 1;

}

String split_key_path(const String& key_path, std::optional<RegistryRoot>& root)
{
    StringView sub_key;
    const RootName* entry = split_root(key_path, sub_key);
    if (!entry)
        return String();
    root = entry->root;
    return String(sub_key);
}

bool reg_get_string(const String& key_path, const String& name, String& out)
{
    OpenedKey key = open_key(key_path);
    if (!key.store)
        return false;
    std::optional<platform::RegistryValue> value = key.store->query(key.sub_key, to_utf8(name));
    if (!value)
        return false;
    if (value->data.size() <= PROBE_SIZE) {
        // Whatever its type, a value this short reads as empty text.
        out.clear();
        return true;
    }
    // Expandable and multiple texts are refused like every other type.
    if (value->type != platform::RegistryValue::Text)
        return false;
    // The bytes with one more NUL unit after them, read up to the first NUL.
    std::vector<uint8_t> bytes = value->data;
    bytes.resize(bytes.size() + 2, 0);
    String text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    out = std::move(text);
    return true;
}

bool reg_set_string(const String& key_path, const String& name, const String& text)
{
    OpenedKey key = open_key(key_path);
    if (!key.store)
        return false;
    return key.store->set(key.sub_key, to_utf8(name), platform::RegistryValue::text(text));
}

bool reg_get_dword(const String& key_path, const String& name, uint32_t& out)
{
    OpenedKey key = open_key(key_path);
    if (!key.store)
        return false;
    std::optional<platform::RegistryValue> value = key.store->query(key.sub_key, to_utf8(name));
    // The probe must have found more than it could hold, of type DWORD, and the value must be
    // the 4 bytes a DWORD is.
    std::optional<uint32_t> number = value && value->data.size() > PROBE_SIZE ? value->dword_number() : std::nullopt;
    if (!number)
        return false;
    out = *number;
    return true;
}

bool reg_set_dword(const String& key_path, const String& name, uint32_t value)
{
    OpenedKey key = open_key(key_path);
    if (!key.store)
        return false;
    return key.store->set(key.sub_key, to_utf8(name), platform::RegistryValue::dword(value));
}

bool reg_get_bool(const String& key_path, const String& name, bool* out)
{
    uint32_t value = 0;
    if (!reg_get_dword(key_path, name, value))
        return false;
    if (out)
        *out = value != 0;
    return true;
}
