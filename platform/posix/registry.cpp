// registry.cpp (POSIX) - the classes root as an SQLite database file.
//
// The store holds a tree of keys and the values of each key:
//
//   keys(id, parent, name, folded)           the root row has no parent
//   key_values(key, name, folded, type, data)
//
// `name` keeps a name as it was first written, `folded` is its upper-cased
// form, on which lookups and uniqueness work: that makes names compare
// without regard to case. Key ids come from AUTOINCREMENT and are never used
// twice, so an open key (which holds its id) notices that its key was
// deleted even when one of the same name has been made since.
//
// Every call opens the store, runs one transaction and closes the store
// again: nothing stays open between calls, so an unloaded module leaves no
// connection behind, and each call sees what other processes committed.
// SQLite's rollback journal makes each transaction all or nothing, also
// when the process is killed in the middle (the next caller rolls the hot
// journal back). Changing calls take the write lock up front (BEGIN
// IMMEDIATE), so two writers never deadlock on upgrading a read lock, and a
// busy timeout makes concurrent callers wait for each other instead of
// failing. Statements are prepared with parameters only.
//
// A store file that is not a database, or a database of some other program
// (its application id is not ours), is refused and left untouched.
#include <locale.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/registry.h"
#include "platform/registry_path.h"
#include "platform/unicode.h"

namespace kdplatform {
namespace {

// Long enough that waiting on other processes' transactions (a few
// milliseconds each) never times out in practice; a store locked longer
// than this by a foreign program makes the call fail.
constexpr int kBusyTimeoutMs = 15000;
constexpr int32_t kApplicationId = 0x4B445247;  // "KDRG" in the file header
constexpr int kSchemaVersion = 1;
constexpr char kRootName[] = "HKEY_CLASSES_ROOT";

constexpr char kSchema[] =
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id),"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE key_values("
    " key INTEGER NOT NULL REFERENCES keys(id),"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, folded));"
    "INSERT INTO keys(parent, name, folded) VALUES(NULL, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT');";

// ---- Names ----------------------------------------------------------------

// Upper-cases characters with the C library's Unicode case table (the
// C.UTF-8 locale), or ASCII only where that locale is missing.
class CaseFolder {
public:
    CaseFolder() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {}
    ~CaseFolder() {
        if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
    }
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;

    char32_t Upper(char32_t cp) const {
        if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 'a' + 'A' : cp;
        if (locale_ == static_cast<locale_t>(0)) return cp;
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), locale_));
    }

private:
    locale_t locale_;
};

const CaseFolder& Folder() {
    static const CaseFolder folder;
    return folder;
}

// A key or value name as stored: its text and its folded form, UTF-8.
struct Name {
    std::string text;
    std::string folded;
};

// False when the units are not well-formed UTF-16 (an unpaired surrogate).
// Folding goes unit by unit, as the system registry's does: characters
// beyond the Basic Multilingual Plane keep their case.
bool MakeName(const char16_t* units, std::size_t count, Name& name) {
    if (!EncodeUtf8Strict(units, count, name.text)) return false;
    std::u16string upper(units, count);
    for (char16_t& unit : upper) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        char32_t folded = Folder().Upper(unit);
        if (folded <= 0xFFFF) unit = static_cast<char16_t>(folded);
    }
    return EncodeUtf8Strict(upper.data(), upper.size(), name.folded);
}

// The names of a key path, checked by the rule every build shares.
RegistryStatus SplitPath(const KDWCHAR* path, std::vector<Name>& names) {
    std::vector<WideString> parts;
    if (!SplitRegistryKeyPath(path, parts)) return RegistryStatus::kInvalidArgument;
    names.assign(parts.size(), Name());
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!MakeName(parts[i].data(), parts[i].size(), names[i])) return RegistryStatus::kInvalidArgument;
    return RegistryStatus::kOk;
}

// Null and empty both name the default value, stored with the empty name.
RegistryStatus ValueName(const KDWCHAR* text, Name& name) {
    std::size_t length = WideLength(text);
    return MakeName(text == nullptr ? u"" : text, length, name) ? RegistryStatus::kOk
                                                                : RegistryStatus::kInvalidArgument;
}

// ---- Where the store lives --------------------------------------------------

struct Location {
    std::string file;
    bool isDefault = false;
};

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

bool FindLocation(Location& location) {
    if (const char* file = std::getenv("KD_REGISTRY_FILE"); file != nullptr && *file != 0) {
        location.file = file;
        location.isDefault = false;
        return true;
    }
    std::string base;
    // The base directory specification asks to ignore a relative value.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        base = config;
    } else {
        std::string home = HomeFolder();
        if (home.empty()) return false;
        base = home + "/.config";
    }
    location.file = base + "/kaldo/registry.db";
    location.isDefault = true;
    return true;
}

// Makes the missing folders above `file`, private to the user as the base
// directory specification asks.
bool MakeParentFolders(const std::string& file) {
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        std::string folder = file.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// ---- Transactions -----------------------------------------------------------

RegistryStatus StatusOf(int rc) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return RegistryStatus::kOk;
        case SQLITE_NOMEM:
            return RegistryStatus::kOutOfMemory;
        case SQLITE_TOOBIG:
            return RegistryStatus::kInvalidArgument;
        default:
            return RegistryStatus::kStoreUnavailable;
    }
}

// A prepared statement. The first failure sticks and is what Status()
// reports; later binds and steps do nothing.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value) {
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Statement& Bind(int index, const std::string& text) {
        if (rc_ == SQLITE_OK)
            rc_ = sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return *this;
    }
    Statement& BindBlob(int index, const void* data, std::size_t size) {
        // A null pointer would bind SQL NULL; an empty value is a zero-length blob.
        if (rc_ != SQLITE_OK) return *this;
        rc_ = size == 0 ? sqlite3_bind_zeroblob(statement_, index, 0)
                        : sqlite3_bind_blob64(statement_, index, data, size, SQLITE_TRANSIENT);
        return *this;
    }
    // True for a row; false when done or failed (see Status()).
    bool Step() {
        if (rc_ != SQLITE_OK) return false;
        int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) rc_ = rc;
        return false;
    }
    int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
    std::u16string Text(int column) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return DecodeUtf8(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    }
    std::vector<unsigned char> Blob(int column) {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
        int size = sqlite3_column_bytes(statement_, column);
        return bytes == nullptr ? std::vector<unsigned char>() : std::vector<unsigned char>(bytes, bytes + size);
    }
    RegistryStatus Status() const { return StatusOf(rc_); }

private:
    sqlite3_stmt* statement_ = nullptr;
    int rc_;
};

enum class Access {
    kRead,    // a consistent view; a missing store reads as an empty registry
    kChange,  // a write transaction on an existing store
    kCreate,  // a write transaction; makes the store when it is missing
};

// One call's connection and transaction. What is not committed is rolled
// back when it goes.
class Transaction {
public:
    Transaction() = default;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction() {
        if (db_ == nullptr) return;
        if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }

    // kNotFound when the store does not exist or holds nothing yet (for
    // kRead and kChange: there is no key to find).
    RegistryStatus Begin(const Location& location, Access access) {
        struct stat info;
        if (stat(location.file.c_str(), &info) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return RegistryStatus::kStoreUnavailable;
            if (access != Access::kCreate) return RegistryStatus::kNotFound;
            // Folders are made for the default location only: an explicitly
            // named file in a missing folder is most likely a mistake.
            if (location.isDefault && !MakeParentFolders(location.file)) return RegistryStatus::kStoreUnavailable;
        }
        // Builds of SQLite that take "file:" names as URIs would read
        // options out of such a name; "./" keeps it a plain file name.
        std::string name = location.file.compare(0, 5, "file:") == 0 ? "./" + location.file : location.file;
        int flags = SQLITE_OPEN_READWRITE | (access == Access::kCreate ? SQLITE_OPEN_CREATE : 0);
        int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) return StatusOf(rc);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        rc = sqlite3_exec(db_, access == Access::kRead ? "BEGIN" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return StatusOf(rc);
        return CheckSchema(access);
    }

    RegistryStatus Commit() { return StatusOf(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr)); }

    sqlite3* db() const { return db_; }
    int64_t root() const { return root_; }

private:
    RegistryStatus CheckSchema(Access access) {
        int64_t tables = 0, application = 0, version = 0;
        {
            Statement count(db_, "SELECT count(*) FROM sqlite_master");
            if (count.Step()) tables = count.Int(0);
            if (count.Status() != RegistryStatus::kOk) return count.Status();
            Statement id(db_, "PRAGMA application_id");
            if (id.Step()) application = id.Int(0);
            if (id.Status() != RegistryStatus::kOk) return id.Status();
            Statement user(db_, "PRAGMA user_version");
            if (user.Step()) version = user.Int(0);
            if (user.Status() != RegistryStatus::kOk) return user.Status();
        }
        if (tables == 0 && (application == 0 || application == kApplicationId)) {
            if (access != Access::kCreate) return RegistryStatus::kNotFound;
            std::string marks = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
            int rc = sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_exec(db_, marks.c_str(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return StatusOf(rc);
            version = kSchemaVersion;
            application = kApplicationId;
        }
        // Another program's database, or a later format of ours.
        if (application != kApplicationId || version != kSchemaVersion) return RegistryStatus::kStoreUnavailable;
        Statement root(db_, "SELECT id FROM keys WHERE parent IS NULL AND folded = ?");
        if (root.Bind(1, std::string(kRootName)).Step()) root_ = root.Int(0);
        if (root.Status() != RegistryStatus::kOk) return root.Status();
        return root_ != 0 ? RegistryStatus::kOk : RegistryStatus::kStoreUnavailable;
    }

    sqlite3* db_ = nullptr;
    int64_t root_ = 0;
};

// The id of `parent`'s subkey `name` in `id`, 0 when there is none.
RegistryStatus FindSubkey(Transaction& t, int64_t parent, const Name& name, int64_t& id, std::u16string* stored) {
    Statement find(t.db(), "SELECT id, name FROM keys WHERE parent = ? AND folded = ?");
    id = 0;
    if (find.Bind(1, parent).Bind(2, name.folded).Step()) {
        id = find.Int(0);
        if (stored != nullptr) *stored = find.Text(1);
    }
    return find.Status();
}

// The id of the key at `names`; kNotFound when it does not exist. `path`,
// when given, receives the key's path with the names as stored.
RegistryStatus ResolveKey(Transaction& t, const std::vector<Name>& names, int64_t& id, std::u16string* path) {
    id = t.root();
    for (const Name& name : names) {
        std::u16string stored;
        RegistryStatus status = FindSubkey(t, id, name, id, path != nullptr ? &stored : nullptr);
        if (status != RegistryStatus::kOk) return status;
        if (id == 0) return RegistryStatus::kNotFound;
        if (path != nullptr) {
            if (!path->empty()) path->push_back(u'\\');
            *path += stored;
        }
    }
    return RegistryStatus::kOk;
}

// Opens a transaction on the store and finds the existing key at `names`:
// how every call that works on a key given by its path begins.
RegistryStatus BeginOnExistingKey(Transaction& t, Access access, const std::vector<Name>& names, int64_t& id,
                                  std::u16string* path = nullptr) {
    Location location;
    if (!FindLocation(location)) return RegistryStatus::kStoreUnavailable;
    RegistryStatus status = t.Begin(location, access);
    if (status != RegistryStatus::kOk) return status;
    return ResolveKey(t, names, id, path);
}

// The values of `key`: all of them, or only the one named `only`.
RegistryStatus ReadValues(Transaction& t, int64_t key, const Name* only, std::vector<RegistryValue>& values) {
    Statement read(t.db(), only != nullptr ? "SELECT name, type, data FROM key_values WHERE key = ? AND folded = ?"
                                           : "SELECT name, type, data FROM key_values WHERE key = ? ORDER BY folded");
    read.Bind(1, key);
    if (only != nullptr) read.Bind(2, only->folded);
    while (read.Step()) {
        RegistryValue value;
        value.name = read.Text(0);
        value.type = static_cast<uint32_t>(read.Int(1));
        value.data = read.Blob(2);
        values.push_back(std::move(value));
    }
    return read.Status();
}

// Runs a call body; memory exhaustion becomes a status, as nothing may
// leave these calls.
template <typename Body>
RegistryStatus Contained(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return RegistryStatus::kOutOfMemory;
    } catch (...) {
        return RegistryStatus::kStoreUnavailable;
    }
}

}  // namespace

// ---- Public calls -----------------------------------------------------------

struct RegistryKey::State {
    Location location;  // the store the key was opened in
    int64_t id = 0;
};

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;

RegistryStatus RegistryKey::Create(const KDWCHAR* path) noexcept {
    Close();
    return Contained([&] {
        std::vector<Name> names;
        RegistryStatus status = SplitPath(path, names);
        if (status != RegistryStatus::kOk) return status;
        auto state = std::make_unique<State>();
        if (!FindLocation(state->location)) return RegistryStatus::kStoreUnavailable;
        Transaction t;
        if ((status = t.Begin(state->location, Access::kCreate)) != RegistryStatus::kOk) return status;
        int64_t id = t.root();
        for (const Name& name : names) {
            int64_t parent = id;
            if ((status = FindSubkey(t, parent, name, id, nullptr)) != RegistryStatus::kOk) return status;
            if (id != 0) continue;
            Statement insert(t.db(), "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)");
            insert.Bind(1, parent).Bind(2, name.text).Bind(3, name.folded).Step();
            if (insert.Status() != RegistryStatus::kOk) return insert.Status();
            id = sqlite3_last_insert_rowid(t.db());
        }
        if ((status = t.Commit()) != RegistryStatus::kOk) return status;
        state->id = id;
        state_ = std::move(state);
        return RegistryStatus::kOk;
    });
}

RegistryStatus RegistryKey::SetStringValue(const KDWCHAR* valueName, const KDWCHAR* data, uint32_t byteSize) noexcept {
    if (state_ == nullptr || (data == nullptr && byteSize > 0)) return RegistryStatus::kInvalidArgument;
    return Contained([&] {
        Name name;
        RegistryStatus status = ValueName(valueName, name);
        if (status != RegistryStatus::kOk) return status;
        Transaction t;
        status = t.Begin(state_->location, Access::kChange);
        // A store that is gone or empty took the key with it.
        if (status == RegistryStatus::kNotFound) return RegistryStatus::kKeyDeleted;
        if (status != RegistryStatus::kOk) return status;
        {
            Statement exists(t.db(), "SELECT 1 FROM keys WHERE id = ?");
            bool found = exists.Bind(1, state_->id).Step();
            if (exists.Status() != RegistryStatus::kOk) return exists.Status();
            if (!found) return RegistryStatus::kKeyDeleted;
        }
        // A value set again keeps the case its name was first written with.
        Statement set(t.db(),
                      "INSERT INTO key_values(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
                      "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
        set.Bind(1, state_->id).Bind(2, name.text).Bind(3, name.folded).Bind(4, int64_t{kRegistryStringType});
        set.BindBlob(5, data, byteSize).Step();
        if (set.Status() != RegistryStatus::kOk) return set.Status();
        return t.Commit();
    });
}

void RegistryKey::Close() noexcept { state_.reset(); }

RegistryStatus DeleteClassesKey(const KDWCHAR* path) noexcept {
    return Contained([&] {
        std::vector<Name> names;
        RegistryStatus status = SplitPath(path, names);
        if (status != RegistryStatus::kOk) return status;
        Transaction t;
        int64_t id = 0;
        if ((status = BeginOnExistingKey(t, Access::kChange, names, id)) != RegistryStatus::kOk) return status;
        {
            Statement subkey(t.db(), "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
            bool hasSubkeys = subkey.Bind(1, id).Step();
            if (subkey.Status() != RegistryStatus::kOk) return subkey.Status();
            if (hasSubkeys) return RegistryStatus::kHasSubkeys;
        }
        Statement values(t.db(), "DELETE FROM key_values WHERE key = ?");
        values.Bind(1, id).Step();
        if (values.Status() != RegistryStatus::kOk) return values.Status();
        Statement key(t.db(), "DELETE FROM keys WHERE id = ?");
        key.Bind(1, id).Step();
        if (key.Status() != RegistryStatus::kOk) return key.Status();
        return t.Commit();
    });
}

RegistryStatus QueryClassesValue(const KDWCHAR* path, const KDWCHAR* valueName, RegistryValue& value) noexcept {
    return Contained([&] {
        std::vector<Name> names;
        Name name;
        RegistryStatus status = SplitPath(path, names);
        if (status == RegistryStatus::kOk) status = ValueName(valueName, name);
        if (status != RegistryStatus::kOk) return status;
        Transaction t;
        int64_t id = 0;
        if ((status = BeginOnExistingKey(t, Access::kRead, names, id)) != RegistryStatus::kOk) return status;
        std::vector<RegistryValue> found;
        if ((status = ReadValues(t, id, &name, found)) != RegistryStatus::kOk) return status;
        if (found.empty()) return RegistryStatus::kNotFound;
        value = std::move(found.front());
        return t.Commit();
    });
}

RegistryStatus ListClassesKey(const KDWCHAR* path, RegistryKeyListing& listing) noexcept {
    return Contained([&] {
        std::vector<Name> names;
        RegistryStatus status = SplitPath(path, names);
        if (status != RegistryStatus::kOk) return status;
        Transaction t;
        RegistryKeyListing result;
        int64_t id = 0;
        if ((status = BeginOnExistingKey(t, Access::kRead, names, id, &result.path)) != RegistryStatus::kOk)
            return status;
        {
            Statement subkeys(t.db(), "SELECT name FROM keys WHERE parent = ? ORDER BY folded");
            subkeys.Bind(1, id);
            while (subkeys.Step()) result.subkeys.push_back(subkeys.Text(0));
            if (subkeys.Status() != RegistryStatus::kOk) return subkeys.Status();
        }
        if ((status = ReadValues(t, id, nullptr, result.values)) != RegistryStatus::kOk) return status;
        if ((status = t.Commit()) != RegistryStatus::kOk) return status;
        listing = std::move(result);
        return RegistryStatus::kOk;
    });
}

std::string RegistryLocation() {
    try {
        Location location;
        return FindLocation(location) ? location.file : std::string();
    } catch (const std::bad_alloc&) {
        return std::string();
    }
}

}  // namespace kdplatform
