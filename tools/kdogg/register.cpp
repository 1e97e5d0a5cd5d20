// register.cpp - "kdogg register", "kdogg unregister" and "kdogg registry":
// the module's self-registration, and what the registry holds for the
// class that it registers.
//
// register and unregister call the module's exports, as an installer does.
// registry reads the registry through the platform layer, as a registry
// editor reads the system's, so it works without the module too.
#include <cstdio>

#include "commands.h"
#include "platform/registry.h"
#include "platform/unicode.h"

namespace kdogg {
namespace {

// The class key that the module writes, as it writes it.
constexpr KDWCHAR kClassKey[] = KDTEXT("CLSID\\{27715D07-9DFF-4fd1-AD54-2387ACF4F0D5}");

std::string Utf8(const kdplatform::WideString& text) { return kdplatform::EncodeUtf8Lenient(text.data(), text.size()); }

std::string ResultName(HRESULT hr) {
    switch (hr) {
        case S_OK:
            return "S_OK";
        case S_FALSE:
            return "S_FALSE";
        case SELFREG_E_CLASS:
            return "SELFREG_E_CLASS";
        case E_OUTOFMEMORY:
            return "E_OUTOFMEMORY";
        case E_FAIL:
            return "E_FAIL";
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return code;
}

std::string Where() {
    std::string location = kdplatform::RegistryLocation();
    return location.empty() ? "the registry (no location: set KD_REGISTRY_FILE or HOME)" : "'" + location + "'";
}

// A REG_SZ value's text: UTF-16 units up to the terminating zero.
std::string StringData(const std::vector<unsigned char>& data) {
    kdplatform::WideString text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        KDWCHAR unit = static_cast<KDWCHAR>(data[i] | (data[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return Utf8(text);
}

void PrintValue(const kdplatform::RegistryValue& value) {
    std::string name = value.name.empty() ? "(Default)" : Utf8(value.name);
    if (value.type == kdplatform::kRegistryStringType) {
        std::printf("    %-12s REG_SZ    %s\n", name.c_str(), StringData(value.data).c_str());
        return;
    }
    std::printf("    %-12s type %u   ", name.c_str(), value.type);
    for (unsigned char byte : value.data) std::printf("%02x", byte);
    std::printf("\n");
}

// Prints a key, its values and then its subkeys, in the manner of a
// registry editor's export. False when the key cannot be read.
bool PrintKey(const kdplatform::WideString& path, kdplatform::RegistryStatus& status) {
    kdplatform::RegistryKeyListing listing;
    status = kdplatform::ListClassesKey(path.c_str(), listing);
    if (status != kdplatform::RegistryStatus::kOk) return false;
    std::printf("HKEY_CLASSES_ROOT\\%s\n", Utf8(listing.path).c_str());
    for (const kdplatform::RegistryValue& value : listing.values) PrintValue(value);
    for (const kdplatform::WideString& subkey : listing.subkeys) {
        std::printf("\n");
        if (!PrintKey(listing.path + KDTEXT("\\") + subkey, status)) return false;
    }
    return true;
}

// Calls one of the registration exports and says what its result means:
// `done` for S_OK, `explained` for the one failure the export documents.
int CallExport(const char* exportName, KDDllRegisterServerFn call, const std::string& done, HRESULT documented,
               const std::string& explained) {
    if (call == nullptr) return Fail(std::string("the module has no ") + exportName + " export");
    HRESULT hr = call();
    if (hr == S_OK) {
        std::printf("%s\n", done.c_str());
        return kExitOk;
    }
    if (hr == documented) return Fail(explained);
    return Fail(std::string(exportName) + " failed (" + ResultName(hr) + ")");
}

int RunRegister(Context& context) {
    return CallExport("DllRegisterServer", context.module.DllRegisterServer, "registered (S_OK) in " + Where(),
                      SELFREG_E_CLASS,
                      "registration failed (SELFREG_E_CLASS): " + Where() +
                          " cannot be opened or written; what had been written was removed again");
}

int RunUnregister(Context& context) {
    return CallExport("DllUnregisterServer", context.module.DllUnregisterServer, "unregistered (S_OK) from " + Where(),
                      S_FALSE,
                      "not everything was removed (S_FALSE): a key was missing (nothing registered?), had keys of "
                      "another program below it, or " +
                          Where() + " cannot be written");
}

int RunRegistry(Context&) {
    std::printf("Registry: %s\n", Where().c_str());
    kdplatform::RegistryStatus status;
    if (PrintKey(kClassKey, status)) return kExitOk;
    if (status == kdplatform::RegistryStatus::kNotFound) {
        std::printf("nothing registered: no key HKEY_CLASSES_ROOT\\%s\n", Utf8(kClassKey).c_str());
        return kExitFailure;
    }
    return Fail(std::string("cannot read the registry: ") + kdplatform::RegistryStatusText(status));
}

}  // namespace

const Command kRegisterCommand = {
    {"register", "", "Registers the module's class in the registry, as an installer does.", {}, 0, 0},
    RunRegister,
    true};

const Command kUnregisterCommand = {
    {"unregister", "", "Removes the module's class from the registry.", {}, 0, 0}, RunUnregister, true};

const Command kRegistryCommand = {
    {"registry", "", "Shows what the registry holds for the module's class; works without the module.", {}, 0, 0},
    RunRegistry,
    false};

}  // namespace kdogg
