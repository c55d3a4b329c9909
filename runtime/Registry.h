#pragma once
// Typed access to registry values named by a full key path ("HKEY_CURRENT_USER\Software\...").
// Every operation opens the key by creating it, does its work and closes it; every failure is
// reported as false with the output left unchanged, so callers pre-load their defaults.

#include "runtime/String.h"

#include <cstdint>
#include <optional>

enum class RegistryRoot { ClassesRoot, CurrentConfig, LocalMachine, Users, CurrentUser };

// Matches the root names as prefixes in their fixed order and returns the rest of the path
// after the prefix and one separator. With no match: empty result, `root` left unset.
String split_key_path(const String& key_path, std::optional<RegistryRoot>& root);

bool reg_get_string(const String& key_path, const String& name, String& out);
bool reg_set_string(const String& key_path, const String& name, const String& text);
bool reg_get_dword(const String& key_path, const String& name, uint32_t& out);
bool reg_set_dword(const String& key_path, const String& name, uint32_t value);
// With `out` null only the presence of a DWORD value is tested.
bool reg_get_bool(const String& key_path, const String& name, bool* out = nullptr);

// The maker's key (where "Log" lives) and the application key of Weather.
inline constexpr char16_t MAKER_KEY[] = u"HKEY_CURRENT_USER\\Software\\ORLEK";
inline constexpr char16_t APPLICATION_KEY[] = u"HKEY_CURRENT_USER\\Software\\ORLEK\\Weather";
