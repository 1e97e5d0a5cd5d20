// registry_store_test.cpp - the registry stand-in of the platform layer,
// called directly: its semantics, where it keeps the store, and stores it
// cannot use.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "host_protocol.h"
#include "platform/registry.h"
#include "platform/unicode.h"
#include "registration_fixture.h"
#include "support/module_under_test.h"

namespace {

using kdplatform::RegistryKey;
using kdplatform::RegistryStatus;
using kdtest::DumpTree;
using kdtest::KeyDump;
using kdtest::SzValue;

// Writes keys and values through RegistryKey, mostly by way of Put, then compares what DumpTree or
// QueryClassesValue reads back with a full expected list, so a surplus key fails a test just as a
// missing one does. The fixture gives a test its own store file through KD_REGISTRY_FILE. Tests
// that need another store override that variable with a ScopedEnv inside their loop, which relies
// on the platform layer looking up the location again when called. Writes under a file size limit
// run in a child process, so the test itself can still open and check the store afterwards.
class RegistryStore : public kdtest::RegistryTest {};

// Creates the key at `path` and sets its default value to `text`.
RegistryStatus Put(const WideString& path, const WideString& text, const KDWCHAR* valueName = nullptr) {
    // The two steps are separate calls: when the value fails, the key made by Create may remain,
    // so a status other than kOk does not mean that nothing was written.
    RegistryKey key;
    RegistryStatus status = key.Create(path.c_str());
    if (status != RegistryStatus::kOk) return status;
    // The size is in bytes and counts the terminator: "again" is 5 units, so (5 + 1) * 2 = 12.
    return key.SetStringValue(valueName, text.c_str(), static_cast<uint32_t>((text.size() + 1) * 2));
}

// True for folders as well as files; any failure of stat counts as absent.
bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST_F(RegistryStore, ValuesReadBackExactlyAsSet) {
    RegistryKey key;
    // One call makes all three levels; the parents come into being without values, as the expected
    // list below shows.
    ASSERT_EQ(key.Create(W("Software\\Kaldo\\Reader")), RegistryStatus::kOk);
    // With and without a terminator, empty, and with characters beyond
    // 7-bit ASCII: the bytes come back as they went in.
    WideString text = W("Caf\u00E9 \u266B \U0001F3B5");
    // size() counts UTF-16 units, not characters: the last character takes a surrogate pair, so
    // the text has 9 units and (9 + 1) * 2 = 20 bytes are stored.
    ASSERT_EQ(key.SetStringValue(nullptr, text.c_str(), static_cast<uint32_t>((text.size() + 1) * 2)),
              RegistryStatus::kOk);
    ASSERT_EQ(key.SetStringValue(W("Unterminated"), W("abc"), 6), RegistryStatus::kOk);
    // A null pointer is accepted only because the size is 0; the next call passes null with 2
    // bytes and must be refused.
    ASSERT_EQ(key.SetStringValue(W("Empty"), nullptr, 0), RegistryStatus::kOk);
    EXPECT_EQ(key.SetStringValue(W("NoData"), nullptr, 2), RegistryStatus::kInvalidArgument);
    key.Close();
    EXPECT_EQ(key.SetStringValue(nullptr, W("x"), 4), RegistryStatus::kInvalidArgument) << "closed key";

    // SzValue adds a terminator, so its data is cut to match what was set: "abc" goes from 8 bytes
    // to 6, and the empty text from 2 bytes to none.
    kdplatform::RegistryValue unterminated = SzValue(W("Unterminated"), W("abc"));
    unterminated.data.resize(6);
    kdplatform::RegistryValue empty = SzValue(W("Empty"), W(""));
    empty.data.clear();
    // Values are expected by name, the default one first, so Empty precedes Unterminated although
    // it was written later. NoData is absent because the refused call must store nothing.
    std::vector<KeyDump> want = {
        {W("Software"), {}},
        {W("Software\\Kaldo"), {}},
        {W("Software\\Kaldo\\Reader"), {SzValue(W(""), text), empty, unterminated}},
    };
    EXPECT_EQ(DumpTree(W("Software")), want);

    kdplatform::RegistryValue value;
    // The default value was set under a null name and is read here under an empty one: both mean
    // the same value.
    ASSERT_EQ(kdplatform::QueryClassesValue(W("Software\\Kaldo\\Reader"), W(""), value), RegistryStatus::kOk);
    EXPECT_EQ(value, SzValue(W(""), text));
    EXPECT_EQ(kdplatform::QueryClassesValue(W("Software\\Kaldo\\Reader"), W("Missing"), value),
              RegistryStatus::kNotFound);
    EXPECT_EQ(kdplatform::QueryClassesValue(W("Software\\Missing"), nullptr, value), RegistryStatus::kNotFound);
}

TEST_F(RegistryStore, NamesCompareWithoutCaseAndKeepTheCaseFirstWritten) {
    ASSERT_EQ(Put(W("Software\\Kaldo \u00C4rger"), W("first"), W("Name")), RegistryStatus::kOk);
    struct Case {
        const KDWCHAR* key;
        const KDWCHAR* value;
    } cases[] = {
        {W("SOFTWARE\\KALDO \u00C4RGER"), W("NAME")},
        {W("software\\kaldo \u00E4rger"), W("name")},
        {W("SoFtWaRe\\kAlDo \u00E4RGER"), W("nAmE")},
    };
    for (const Case& c : cases) {
        std::string label = kdplatform::EncodeUtf8Lenient(c.key, kdplatform::WideLength(c.key));
        ASSERT_EQ(Put(c.key, W("again"), c.value), RegistryStatus::kOk) << label;
        // Still the one key with the one value, under the names first written.
        std::vector<KeyDump> want = {{W("Software"), {}},
                                     {W("Software\\Kaldo \u00C4rger"), {SzValue(W("Name"), W("again"))}}};
        EXPECT_EQ(DumpTree(W("software")), want) << label;
        kdplatform::RegistryValue value;
        EXPECT_EQ(kdplatform::QueryClassesValue(c.key, c.value, value), RegistryStatus::kOk) << label;
    }
    // Deletion matches names the same way, and takes only the last key of the path: its parent
    // stays.
    ASSERT_EQ(kdplatform::DeleteClassesKey(W("SOFTWARE\\kaldo \u00E4RGER")), RegistryStatus::kOk);
    EXPECT_EQ(DumpTree(W("Software")), (std::vector<KeyDump>{{W("Software"), {}}}));
}

TEST_F(RegistryStore, DeletionFailsForKeysWithSubkeysAndForMissingKeys) {
    // No store yet: nothing to delete, and nothing is made for it.
    EXPECT_EQ(kdplatform::DeleteClassesKey(W("A")), RegistryStatus::kNotFound);
    EXPECT_FALSE(Exists(storeFile));

    ASSERT_EQ(Put(W("A"), W("a")), RegistryStatus::kOk);
    ASSERT_EQ(Put(W("A\\B"), W("b")), RegistryStatus::kOk);
    std::vector<KeyDump> both = {{W("A"), {SzValue(W(""), W("a"))}}, {W("A\\B"), {SzValue(W(""), W("b"))}}};
    EXPECT_EQ(kdplatform::DeleteClassesKey(W("A")), RegistryStatus::kHasSubkeys);
    EXPECT_EQ(DumpTree(W("A")), both) << "a refused deletion changes nothing";
    EXPECT_EQ(kdplatform::DeleteClassesKey(W("A\\C")), RegistryStatus::kNotFound);
    EXPECT_EQ(kdplatform::DeleteClassesKey(W("A\\B")), RegistryStatus::kOk);
    EXPECT_EQ(kdplatform::DeleteClassesKey(W("A\\B")), RegistryStatus::kNotFound);
    // The same call that gave kHasSubkeys above succeeds now that A\B is gone, so callers must
    // delete children before parents.
    EXPECT_EQ(kdplatform::DeleteClassesKey(W("A")), RegistryStatus::kOk);
    EXPECT_EQ(kdplatform::DeleteClassesKey(W("A")), RegistryStatus::kNotFound);
    EXPECT_TRUE(DumpTree(W("A")).empty());
}

TEST_F(RegistryStore, OpenKeyNoticesThatItsKeyWasDeleted) {
    RegistryKey key;
    ASSERT_EQ(key.Create(W("A")), RegistryStatus::kOk);
    ASSERT_EQ(kdplatform::DeleteClassesKey(W("A")), RegistryStatus::kOk);
    EXPECT_EQ(key.SetStringValue(nullptr, W("x"), 4), RegistryStatus::kKeyDeleted);
    // A new key of the same name is another key.
    ASSERT_EQ(Put(W("A"), W("new")), RegistryStatus::kOk);
    // The handle is bound to the key it created, not to the path. If it went by path, this write
    // would replace "new" with "x" in the key made since.
    EXPECT_EQ(key.SetStringValue(nullptr, W("x"), 4), RegistryStatus::kKeyDeleted);
    EXPECT_EQ(DumpTree(W("A")), (std::vector<KeyDump>{{W("A"), {SzValue(W(""), W("new"))}}}));
}

TEST_F(RegistryStore, MalformedPathsAreRefused) {
    const WideString longest(255, W('n'));
    const WideString tooLong(256, W('n'));
    const KDWCHAR unpaired[] = {W('A'), 0xD800, W('B'), 0};
    struct Case {
        const char* label;
        const KDWCHAR* path;
        RegistryStatus want;
    } cases[] = {
        {"null", nullptr, RegistryStatus::kInvalidArgument},
        {"empty", W(""), RegistryStatus::kInvalidArgument},
        {"leading separator", W("\\A"), RegistryStatus::kInvalidArgument},
        {"trailing separator", W("A\\"), RegistryStatus::kInvalidArgument},
        {"empty name inside", W("A\\\\B"), RegistryStatus::kInvalidArgument},
        {"name of 256 units", tooLong.c_str(), RegistryStatus::kInvalidArgument},
        {"unpaired surrogate", unpaired, RegistryStatus::kInvalidArgument},
        {"name of 255 units", longest.c_str(), RegistryStatus::kOk},
    };
    for (const Case& c : cases) {
        // A new handle for each case, so that IsOpen tells the outcome of this Create alone.
        RegistryKey key;
        EXPECT_EQ(key.Create(c.path), c.want) << c.label;
        EXPECT_EQ(key.IsOpen(), c.want == RegistryStatus::kOk) << c.label;
        // No key has been made when the malformed paths run, as the valid one comes last. A mere
        // lookup would answer kNotFound, so kInvalidArgument shows that the path itself is
        // checked.
        if (c.want != RegistryStatus::kOk) {
            kdplatform::RegistryValue value;
            EXPECT_EQ(kdplatform::DeleteClassesKey(c.path), c.want) << c.label;
            EXPECT_EQ(kdplatform::QueryClassesValue(c.path, nullptr, value), c.want) << c.label;
        }
    }
    RegistryKey key;
    ASSERT_EQ(key.Create(W("A")), RegistryStatus::kOk);
    EXPECT_EQ(key.SetStringValue(unpaired, W("x"), 4), RegistryStatus::kInvalidArgument) << "value name";
}

// Where the store lives when KD_REGISTRY_FILE is not set.
TEST(RegistryLocation, DefaultsFollowTheBaseDirectorySpecification) {
    kdtest::TempDir dir;
    // Only home is created below; config is left missing, so the first case also needs the XDG
    // folder itself to be made.
    const std::string home = dir.File("home"), config = dir.File("config");
    std::filesystem::create_directories(home);
    struct Case {
        const char* label;
        const char* explicitFile;
        const char* xdgConfigHome;
        std::string want;
    } cases[] = {
        {"XDG_CONFIG_HOME", nullptr, config.c_str(), config + "/kaldo/registry.db"},
        {"relative XDG_CONFIG_HOME is ignored", nullptr, "relative/config", home + "/.config/kaldo/registry.db"},
        {"HOME", nullptr, nullptr, home + "/.config/kaldo/registry.db"},
        {"empty KD_REGISTRY_FILE is unset", "", nullptr, home + "/.config/kaldo/registry.db"},
    };
    for (const Case& c : cases) {
        // A null value unsets the variable. HOME must be replaced too: without it, the cases that
        // fall back to it would write to the real registry store of whoever runs the tests.
        kdtest::ScopedEnv file("KD_REGISTRY_FILE", c.explicitFile);
        kdtest::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        kdtest::ScopedEnv homeEnv("HOME", home.c_str());
        EXPECT_EQ(kdplatform::RegistryLocation(), c.want) << c.label;
        // The first key makes the store and the folders above it, private
        // to the user.
        EXPECT_EQ(Put(W("A"), W("a")), RegistryStatus::kOk) << c.label;
        EXPECT_TRUE(Exists(c.want)) << c.label;
        struct stat info;
        std::string folder = c.want.substr(0, c.want.rfind('/'));
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << c.label;
        // The mask drops the file type bits from st_mode and leaves the permissions: 0700 is full
        // access for the owner and none for others.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.label;
        // Three cases expect the same path below home, so a store left by one would let the next
        // pass without making anything.
        std::filesystem::remove_all(home + "/.config");
        std::filesystem::remove_all(config);
    }
}

TEST_F(RegistryStore, ExplicitFileInAMissingFolderIsNotMade) {
    std::string file = dir.File("missing/registry.db");
    kdtest::ScopedEnv env("KD_REGISTRY_FILE", file.c_str());
    // The location is reported as given, whether or not it can be used; the failure appears only
    // when a key is created.
    EXPECT_EQ(kdplatform::RegistryLocation(), file);
    EXPECT_EQ(Put(W("A"), W("a")), RegistryStatus::kStoreUnavailable);
    EXPECT_FALSE(Exists(dir.File("missing")));
}

// Files that are no store of ours: refused by every call and left as they
// were.
TEST_F(RegistryStore, FilesThatAreNoStoreAreRefusedAndLeftAlone) {
    std::string foreign = dir.File("foreign.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
        // The table is named keys on purpose of the check: a valid SQLite file holding a table of
        // that name must still be refused.
        ASSERT_EQ(
            sqlite3_exec(db, "CREATE TABLE keys(id INTEGER); INSERT INTO keys VALUES(1);", nullptr, nullptr, nullptr),
            SQLITE_OK);
        // Closed before the loop, so this connection holds no lock that could itself cause the
        // refusals.
        sqlite3_close(db);
    }
    std::filesystem::create_directories(dir.File("folder.db"));
    struct Case {
        const char* label;
        std::string file;
    } cases[] = {
        {"not a database", dir.Write("text.db", std::string(8192, 'x'))},
        {"another program's database", foreign},
        {"a folder", dir.File("folder.db")},
    };
    for (const Case& c : cases) {
        kdtest::ScopedEnv env("KD_REGISTRY_FILE", c.file.c_str());
        // FileContents gives nothing for a folder, so for that case the later comparison shows
        // only that no regular file with content has taken its place.
        std::vector<unsigned char> before = kdtest::FileContents(c.file);
        kdplatform::RegistryValue value;
        kdplatform::RegistryKeyListing listing;
        EXPECT_EQ(Put(W("A"), W("a")), RegistryStatus::kStoreUnavailable) << c.label;
        // An unusable store is told apart from one that does not exist yet, for which deletion
        // gives kNotFound.
        EXPECT_EQ(kdplatform::DeleteClassesKey(W("A")), RegistryStatus::kStoreUnavailable) << c.label;
        EXPECT_EQ(kdplatform::QueryClassesValue(W("A"), nullptr, value), RegistryStatus::kStoreUnavailable) << c.label;
        EXPECT_EQ(kdplatform::ListClassesKey(W("A"), listing), RegistryStatus::kStoreUnavailable) << c.label;
        EXPECT_EQ(kdtest::FileContents(c.file), before) << c.label;
    }
}

// A store that cannot grow: every call that fails changes nothing, and
// what succeeded is all there. The child writes keys until a write fails
// for the file size limit given to it.
TEST_F(RegistryStore, WriteFailuresLeaveEveryCallWholeOrUndone) {
    ASSERT_EQ(Put(W("Before"), W("kept")), RegistryStatus::kOk);
    // Each limit starts from a copy of these bytes, so keys written under one limit cannot affect
    // the next.
    const std::vector<unsigned char> seed = kdtest::ReadFileBytes(storeFile);
    bool sawFailure = false;
    // Limits in bytes on the size of any file the child writes; at 0 no file can grow at all.
    for (long limit : {0L, 8192L, 16384L, 24576L, 32768L, 49152L, 65536L}) {
        kdtest::TempDir run;
        std::string file = run.Write("registry.db", seed);
        kdtest::ScopedEnv env("KD_REGISTRY_FILE", file.c_str());
        kdtest::Child::Options options;
        options.fileSizeLimit = limit;
        kdtest::Child child({"keys", "Keys", "60"}, options);
        std::string output = child.ReadAll();
        // The host exits with 0 even when a key fails, so another status means that it could not
        // run or was ended by a signal.
        ASSERT_EQ(child.Wait(), 0) << "limit " << limit << ": " << output;
        // -1 stands for a line that was not printed. From "ready", "failed 17 1", "keys 17" the
        // loop gets done 17, failedAt 17 and stage 1; "ready" matches neither word and is skipped.
        long done = -1, failedAt = -1, stage = -1;
        for (std::istringstream words(output); words;) {
            std::string word;
            words >> word;
            if (word == "keys") words >> done;
            if (word == "failed") words >> failedAt >> stage;
        }
        ASSERT_GE(done, 0) << "limit " << limit << ": " << output;
        sawFailure = sawFailure || failedAt >= 0;

        // Comes before the dumps because it first recovers from a transaction that the child may
        // have left interrupted.
        EXPECT_EQ(kdtest::IntegrityCheck(file), "ok") << "limit " << limit;
        std::vector<KeyDump> want = {{W("Before"), {SzValue(W(""), W("kept"))}}};
        EXPECT_EQ(DumpTree(W("Before")), want) << "limit " << limit;
        std::vector<KeyDump> keys = DumpTree(W("Keys"));
        std::vector<KeyDump> wantKeys;
        // The parent exists once any Create has succeeded. With done 0 and stage 0 the first
        // Create failed, and Keys must be absent too: a path is made whole or not at all.
        if (done > 0 || stage == 1) wantKeys.push_back({W("Keys"), {}});
        for (long i = 0; i < done; ++i)
            wantKeys.push_back({W("Keys\\") + kdtest::Wide(kdtest::NumberedKeyName(i)),
                                {SzValue(W(""), kdtest::Wide(kdtest::NumberedKeyValue(i)))}});
        // A key made by a call that succeeded before its value failed.
        if (stage == 1) wantKeys.push_back({W("Keys\\") + kdtest::Wide(kdtest::NumberedKeyName(done)), {}});
        // Subkeys are listed by name, not in the order of writing.
        auto byPath = [](const KeyDump& a, const KeyDump& b) { return a.path < b.path; };
        std::sort(keys.begin(), keys.end(), byPath);
        std::sort(wantKeys.begin(), wantKeys.end(), byPath);
        EXPECT_EQ(keys, wantKeys) << "limit " << limit << ": " << output;
    }
    // Guards the test itself: if all 60 keys fitted under each limit, the loop would have checked
    // only successful writes.
    EXPECT_TRUE(sawFailure) << "no limit made a write fail";
}

}  // namespace
