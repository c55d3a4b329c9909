// reg: the registry values of the system from the command line.
//
//     reg get KEY NAME
//     reg set KEY NAME dword|sz VALUE
//     reg delete KEY NAME
//
// KEY is a full key path such as HKEY_CURRENT_USER\Software\ORLEK (quote it for the shell);
// NAME "" or @ is the key's default value. The values live in the registry folder
// ($ORLEK_REGISTRY, else ~/.config/orlek/registry) and are shared with running programs, which
// see a change at their next read.

#include "platform/RegistryStore.h"
#include "runtime/Registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const USAGE =
    "usage: reg get KEY NAME\n"
    "       reg set KEY NAME dword|sz VALUE\n"
    "       reg delete KEY NAME\n"
    "       reg --help | --version\n"
    "\n"
    "KEY is a full key path such as 'HKEY_CURRENT_USER\\Software\\ORLEK'; NAME @ is the\n"
    "key's default value. A dword VALUE is decimal or 0x-prefixed hexadecimal.\n"
    "Example, switching the log on: reg set 'HKEY_CURRENT_USER\\Software\\ORLEK' Log dword 1\n";

// Gives 2 so that main can return it directly as the exit code for a wrong command line.
int usage_error(const char* message)
{
    fprintf(stderr, "reg: %s; usage: reg get|delete KEY NAME, reg set KEY NAME dword|sz VALUE (reg --help says more)\n", message);
    return 2;
}

const char* root_name(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case RegistryRoot::CurrentConfig:
        return "HKEY_CURRENT_CONFIG";
    case RegistryRoot::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::Users:
        return "HKEY_USERS";
    case RegistryRoot::CurrentUser:
        return "HKEY_CURRENT_USER";
    }
    return "";
}

// Meant for the text after 0x, where strtoull would skip a space or take a sign: "0x", "0x 5" and
// "0x-5" are all caught by their first character.
bool hex_digit_missing(const char* text)
{
    return !isxdigit(static_cast<unsigned char>(text[0]));
}

std::string value_name(const char* argument)
{
    return std::string(argument) == "@" ? std::string() : std::string(argument);
}

// Tries the most readable form first: a number, then text, then raw bytes. Data that does not fit
// one form falls through to the next, so there is always something to print.
void print_value(const platform::RegistryValue& value)
{
    using platform::RegistryValue;
    if (std::optional<uint32_t> number = value.dword_number()) {
        printf("%u\n", *number);
        return;
    }
    if ((value.type == RegistryValue::Text || value.type == RegistryValue::ExpandText) && value.data.size() % 2 == 0) {
        size_t units = value.data.size() / 2;
        // Counts 16-bit units up to the first zero one, since stored text may carry its
        // terminator. Bytes 48 00 69 00 00 00 make three units and a length of 2, "Hi"; without a
        // terminator the count stops at the end of the data.
        size_t length = 0;
        while (length < units && (value.data[2 * length] | value.data[2 * length + 1]) != 0)
            ++length;
        if (std::optional<std::string> text = platform::utf16le_to_utf8(value.data.data(), length)) {
            printf("%s\n", text->c_str());
            return;
        }
    }
    // Anything else is shown as the registry file shows it.
    printf("hex(%x):", value.type);
    for (size_t i = 0; i < value.data.size(); ++i)
        printf(i == 0 ? "%02x" : ",%02x", value.data[i]);
    printf("\n");
}

}

int main(int argc, char** argv)
{
    // Recognised only as the sole argument, so get KEY --help looks up a value named --help.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        printf("reg %s\n", WEATHER_VERSION);
        return 0;
    }
    if (argc < 2)
        return usage_error("no command given");
    std::string command = argv[1];
    // argc counts the program name too, so get KEY NAME makes 4. The command's name is checked
    // first below, so a misspelt one is reported as unknown rather than as a wrong count.
    bool valid = (command == "get" && argc == 4) || (command == "delete" && argc == 4) || (command == "set" && argc == 6);
    if (command != "get" && command != "set" && command != "delete")
        return usage_error(("unknown command '" + command + "'").c_str());
    if (!valid)
        return usage_error(("wrong number of arguments for '" + command + "'").c_str());

    String key_path = from_utf8(argv[2]);
    std::optional<RegistryRoot> root;
    std::string sub_key = to_utf8(split_key_path(key_path, root));
    if (!root) {
        fprintf(stderr, "reg: '%s' does not begin with a root such as HKEY_CURRENT_USER\n", argv[2]);
        return 2;
    }
    // get and delete work on this store directly; set goes through the reg_set functions with the
    // full key path and uses the store only to name the file when a write fails.
    platform::RegistryStore& store = platform::RegistryStore::for_root(root_name(*root));
    std::string name = value_name(argv[3]);

    if (command == "get") {
        std::optional<platform::RegistryValue> value = store.query(sub_key, name);
        if (!value) {
            fprintf(stderr, "reg: %s has no value '%s'\n", argv[2], argv[3]);
            return 1;
        }
        print_value(*value);
        return 0;
    }

    if (command == "delete") {
        if (!store.erase(sub_key, name)) {
            fprintf(stderr, "reg: %s has no value '%s' (or %s cannot be written)\n", argv[2], argv[3], store.file_path().c_str());
            return 1;
        }
        return 0;
    }

    std::string type = argv[4];
    const char* text = argv[5];
    bool written;
    if (type == "dword") {
        char* end = nullptr;
        // strtoull sets errno on overflow but never clears it, so an older error would reject a
        // good number.
        errno = 0;
        // Base 10 for everything without the prefix keeps 010 as ten instead of octal eight.
        bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        unsigned long long number = strtoull(hex ? text + 2 : text, &end, hex ? 16 : 10);
        // strtoull negates after a minus instead of failing, so a leading sign is refused by hand.
        // The *end test refuses 12abc, and the last one 4294967296, which fits 64 bits without
        // setting errno.
        if (*text == '\0' || *text == '-' || *text == '+' || (hex && hex_digit_missing(text + 2)) || *end != '\0' || errno != 0 || number > 0xFFFFFFFFull) {
            fprintf(stderr, "reg: '%s' is not a number from 0 to 4294967295\n", text);
            return 2;
        }
        written = reg_set_dword(key_path, from_utf8(name), static_cast<uint32_t>(number));
    } else if (type == "sz") {
        written = reg_set_string(key_path, from_utf8(name), from_utf8(text));
    } else {
        // An unknown type leaves here before anything is stored, so written has been set by one of
        // the two branches above when it is read.
        return usage_error(("unknown type '" + type + "'; use dword or sz").c_str());
    }
    if (!written) {
        fprintf(stderr, "reg: cannot write %s '%s' to %s\n", argv[2], argv[3], store.file_path().c_str());
        return 1;
    }
    return 0;
}
