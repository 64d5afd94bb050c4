/*
 * Tests a key-value settings store that answers reads from memory and saves to a JSON file. A
 * change is visible at once; its write waits for the main executor's turn to end, then goes to the
 * background executor, while synchronize() writes immediately. Manual executors let the tests stop
 * between these steps, and temporary folders and scoped stores keep them away from the user's
 * settings. Other tests cover suites shared by name, files that cannot be read or written, file
 * permissions and use from several threads.
 */
#include "ZorlanFoundation/UserDefaults.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// Each typed read returns a value only if the stored JSON value fits that type. A key of another
// type reads the same as a missing key, so callers cannot tell the two apart through these
// methods.
TEST(UserDefaultsTest, TypedReadsGiveNothingForMissingKeysAndOtherTypes) {
    auto defaults = UserDefaults::inMemory();
    defaults->set("string", "Панель");
    defaults->set("bool", true);
    defaults->set("int", 42);
    // A double without a fraction also reads as an integer, so 3.0 gives 3, while 0.35 below gives
    // no integer at all. The other way round, the integer 42 reads as the number 42.0. A boolean
    // is not taken for a number.
    defaults->set("integralDouble", 3.0);
    defaults->set("fraction", 0.35);
    defaults->set("strings", Json::array({"a", "b"}));
    // One element of the wrong type makes the whole array unreadable as strings; the strings in it
    // are not picked out. object() still returns the array as stored.
    defaults->set("mixed", Json::array({"a", 1}));
    defaults->set("null", nullptr);

    const struct {
        const char* key;
        std::optional<std::string> string;
        std::optional<bool> boolean;
        std::optional<std::int64_t> integer;
        std::optional<double> number;
        bool stringArray;
    } cases[] = {
        {"missing",        std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {"string",         "Панель",     std::nullopt, std::nullopt, std::nullopt, false},
        {"bool",           std::nullopt, true,         std::nullopt, std::nullopt, false},
        {"int",            std::nullopt, std::nullopt, 42,           42.0,         false},
        {"integralDouble", std::nullopt, std::nullopt, 3,            3.0,          false},
        {"fraction",       std::nullopt, std::nullopt, std::nullopt, 0.35,         false},
        {"strings",        std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
        {"mixed",          std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {"null",           std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults->string(c.key), c.string);
        EXPECT_EQ(defaults->boolean(c.key), c.boolean);
        EXPECT_EQ(defaults->integer(c.key), c.integer);
        EXPECT_EQ(defaults->number(c.key), c.number);
        EXPECT_EQ(defaults->stringArray(c.key).has_value(), c.stringArray);
    }
    EXPECT_EQ(defaults->stringArray("strings"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults->object("mixed"), Json::array({"a", 1}));
    EXPECT_EQ(defaults->stringArray("missing"), std::nullopt);
}

TEST(UserDefaultsTest, WritesRemovalKeysAndData) {
    auto defaults = UserDefaults::inMemory("com.varnel.app.workspace.2");
    EXPECT_EQ(defaults->suiteName(), "com.varnel.app.workspace.2");
    EXPECT_TRUE(defaults->set("panelEdge", "left"));
    EXPECT_TRUE(defaults->set("panelFraction", 0.3));
    EXPECT_TRUE(defaults->set("panelEdge", "right"));
    EXPECT_EQ(defaults->string("panelEdge"), "right");
    EXPECT_EQ(defaults->keys(), (std::vector<std::string>{"panelEdge", "panelFraction"}));

    EXPECT_TRUE(defaults->remove("panelEdge"));
    // Removing a key that was never set succeeds, so callers need not check for it first.
    EXPECT_TRUE(defaults->remove("never-set"));
    EXPECT_FALSE(defaults->contains("panelEdge"));
    EXPECT_TRUE(defaults->contains("panelFraction"));

    // Every length modulo 3, so each padding form is covered.
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, {0x00}, {0xFF, 0x10}, {0x01, 0x02, 0x03}, {0xFB, 0xFF, 0xBF, 0x7E}}) {
        // Bytes are stored as Base64 text and must come back unchanged. The empty vector must come
        // back as an empty value, not as a missing one. FB FF BF splits into the six-bit values
        // 62, 63, 62, 63, so the last case also covers the alphabet's two symbols, "+" and "/".
        defaults->setData("blob", bytes);
        EXPECT_EQ(defaults->data("blob"), bytes);
    }
    defaults->setData("blob", {'M', 'a', 'n'});
    // Three bytes make four characters without padding: 4D 61 6E splits into 19, 22, 5 and 46,
    // which are T, W, F and u. It also shows that the data is stored as a plain string.
    EXPECT_EQ(defaults->string("blob"), "TWFu");
    // Decoding is strict. These have a length that is not a multiple of four, padding in the
    // middle, too much padding, a foreign character, nothing but padding, and more text after the
    // padding. Each must give nothing rather than the part that could be decoded.
    for (const char* text : {"TWF", "TW=u", "T===", "TWFu!", "====", "TQ==TQ=="}) {
        SCOPED_TRACE(text);
        defaults->set("blob", text);
        EXPECT_EQ(defaults->data("blob"), std::nullopt);
    }
    defaults->set("blob", 5);
    EXPECT_EQ(defaults->data("blob"), std::nullopt);
}

TEST(UserDefaultsTest, SuitesPersistUnderZorlanHomeAndAreShared) {
    TemporaryDirectory dir;
    // The variable has to be set before the suite is first asked for, because it decides the
    // folder in which the file is placed.
    ScopedEnvironment home("ZORLAN_HOME", dir.path().string());
    const fs::path file = dir.path() / "Preferences" / "com.varnel.app.workspace.2.json";

    auto suite = UserDefaults::suite("com.varnel.app.workspace.2");
    ASSERT_NE(suite, nullptr);
    // Asking again by the same name gives the same object, so a change made through one holder is
    // seen by the others without going through the file.
    EXPECT_EQ(UserDefaults::suite("com.varnel.app.workspace.2"), suite);
    EXPECT_TRUE(suite->set("disabledGroups", Json::array({"pdf"})));
    EXPECT_TRUE(suite->set("panelFraction", 0.25));
    EXPECT_TRUE(suite->remove("panelFraction"));
    // Forces the pending write, so that the file can be read on the next lines.
    EXPECT_TRUE(suite->synchronize());

    const auto written = parseJson(readFile(file).value_or(""));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, Json::parse(R"({"disabledGroups":["pdf"]})"));

    // A fresh store on the same file sees what was saved.
    auto reread = UserDefaults::persisted("com.varnel.app.workspace.2", file);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->stringArray("disabledGroups"), std::vector<std::string>{"pdf"});
    EXPECT_FALSE(reread->contains("panelFraction"));
    // The folder holds the settings file alone: no temporary file remains after the write.
    EXPECT_EQ(dir.entries(file.parent_path()), std::vector<std::string>{"com.varnel.app.workspace.2.json"});
}

TEST(UserDefaultsTest, InvalidSuiteNamesAreRefused) {
    ScopedStandardDefaults scope;
    // 243 characters is the longest name accepted; the "too long" row adds one more.
    const std::string longest(243, 'a');
    // A suite's name becomes its file name, so separators, dot sequences and control characters
    // are refused. The standard store's name is refused too, because a suite of that name would
    // share the file com.zorlan.app.json. The NUL row passes a length of 5, so the name really
    // contains the NUL and the "x" after it.
    const struct { const char* name; std::string suiteName; bool valid; } cases[] = {
        {"ordinary",          "com.varnel.app.workspace.2", true},
        {"longest",           longest,                      true},
        {"too long",          longest + "a",                false},
        {"empty",             "",                           false},
        {"standard name",     "com.zorlan.app",             false},
        {"slash",             "com/varnel",                 false},
        {"parent",            "..",                         false},
        {"dots inside",       "com..varnel",                false},
        {"newline",           "com.varnel\n",               false},
        {"nul",               std::string("com\0x", 5),     false},
        {"delete character",  "com\x7F",                   false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserDefaults::suite(c.suiteName) != nullptr, c.valid);
    }
}

TEST(UserDefaultsTest, ACorruptedSuiteFileGivesNoSuiteAndIsLeftUntouched) {
    TemporaryDirectory dir;
    ScopedStandardDefaults scope(dir.path());
    // The file must hold a JSON object. Valid JSON of another kind is refused just like broken
    // text, and so is an array nested 1000 levels deep.
    const struct { const char* name; std::string contents; } cases[] = {
        {"not json",      "{\"panelEdge\": "},
        {"json array",    "[1, 2]"},
        {"json string",   "\"text\""},
        {"too deep",      std::string(1000, '[') + std::string(1000, ']')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / "com.varnel.app.workspace.3.json";
        ASSERT_TRUE(writeFileAtomically(file, c.contents).has_value());
        EXPECT_EQ(UserDefaults::suite("com.varnel.app.workspace.3"), nullptr);
        EXPECT_EQ(UserDefaults::persisted("com.varnel.app.workspace.3", file), nullptr);
        // The contents must be unchanged byte for byte, so that a damaged file can still be
        // examined or repaired by hand.
        EXPECT_EQ(readFile(file).value_or(""), c.contents);
    }
}

// Unlike a suite, the standard store always exists, even when its file cannot be read. It then
// works from memory alone, returns false from writes, logs one message and leaves whatever is at
// the path alone.
TEST(UserDefaultsTest, AnUnreadableStandardFileIsReportedOnceKeptAndWritesStayInMemory) {
    enum class Fault { notJson, folder, lockedFolder, namedPipe };
    const struct {
        const char* name;
        Fault fault;
        const char* reason;
    } cases[] = {
        {"not JSON", Fault::notJson, "not a JSON object"},
        {"a folder in its place", Fault::folder, "is a folder"},
        {"a preferences folder that may not be read", Fault::lockedFolder, std::strerror(EACCES)},
        {"a named pipe in its place", Fault::namedPipe, "is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        const fs::path file = dir.path() / "com.zorlan.app.json";
        const std::string stored = c.fault == Fault::notJson ? "not json" : R"({"panelEdge":"top"})";
        // Creating a folder inside makes the path itself a folder, and one that is not empty, so
        // losing its contents would be noticed at the end.
        if (c.fault == Fault::folder) fs::create_directories(file / "inside");
        if (c.fault == Fault::notJson || c.fault == Fault::lockedFolder) {
            ASSERT_TRUE(writeFileAtomically(file, stored).has_value());
        }
        std::optional<testing::NamedPipe> pipe;
        if (c.fault == Fault::namedPipe) pipe.emplace(file);
        // Done last, because the file could not be created once the folder is closed.
        if (c.fault == Fault::lockedFolder) fs::permissions(dir.path(), fs::perms::none);

        LogCapture capture;
        {
            // Permission bits do not stop the superuser, so the locked folder gives EACCES only
            // while they are enforced for this process.
            const testing::ScopedFilePermissionsEnforced asAUser;
            ScopedStandardDefaults scope(dir.path());
            // The folder is opened again only after the scope has tried to read the file. The
            // store must go on refusing to write even though the file is now readable; otherwise
            // its nearly empty contents would replace the stored "top".
            fs::permissions(dir.path(), fs::perms::owner_all);
            // False means the value will not reach the disk. It is still kept in memory, as the
            // read two lines below shows.
            EXPECT_FALSE(scope.standard().set("panelEdge", "left"));
            EXPECT_FALSE(scope.standard().set("panelFraction", 0.3));
            EXPECT_EQ(scope.standard().string("panelEdge"), "left");
            EXPECT_FALSE(scope.standard().synchronize());
            EXPECT_EQ(scope.standard().writeCount(), 0u);
        }
        const auto messages = capture.messages("UserDefaults");
        // Two changes, a synchronize() and the end of the scope all lie behind, yet there must be
        // a single message.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(file.string()), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
        if (c.fault == Fault::notJson || c.fault == Fault::lockedFolder) {
            EXPECT_EQ(readFile(file).value_or(""), stored);
        }
        if (c.fault == Fault::folder) {
            EXPECT_TRUE(fs::is_directory(file / "inside"));
        }
        if (c.fault == Fault::namedPipe) {
            EXPECT_EQ(fs::status(file).type(), fs::file_type::fifo);
        }
    }
}

TEST(UserDefaultsTest, SettingsFilesAndTheFoldersMadeForThemAreTheirOwnersOnly) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "Preferences" / "suite.json";
    // The mask leaves the permission bits alone, so they can be compared with an exact set.
    const auto modeOf = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::mask; };
    const fs::perms ownerReadWrite = fs::perms::owner_read | fs::perms::owner_write;

    auto defaults = UserDefaults::persisted("suite", file);
    ASSERT_NE(defaults, nullptr);
    ASSERT_TRUE(defaults->set("recentFolder", "/Users/me/Отчёты"));
    ASSERT_TRUE(defaults->synchronize());
    // The file ends up with mode 0600 and the folder created for it with 0700.
    EXPECT_EQ(modeOf(file), ownerReadWrite);
    EXPECT_EQ(modeOf(file.parent_path()), fs::perms::owner_all);

    // A file an earlier version left readable by others is narrowed by the next write.
    fs::permissions(file, fs::perms(0644));
    // A new value is needed here, because a write with nothing to save would leave the file and
    // its mode as they are.
    ASSERT_TRUE(defaults->set("panelEdge", "left"));
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(modeOf(file), ownerReadWrite);
}

// A temporary file is recognised by the settings file's full name followed by ".tmp-" and a
// suffix. A similar file that belongs to other.json has to stay, since another store may be using
// it.
TEST(UserDefaultsTest, OpeningAStoreRemovesTheLeftoverTemporaryFilesOfItsFile) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "suite.json";
    const fs::path leftover = dir.path() / "suite.json.tmp-0123456789ABCDEF";
    const fs::path lookAlike = dir.path() / "other.json.tmp-0123456789ABCDEF";
    // Puts both files back, as the opening of a store removes one of them. The leftover holds "a"
    // as 2 and the settings file holds it as 1, which tells the two apart when read.
    auto leave = [&] {
        ASSERT_TRUE(writeFileAtomically(leftover, R"({"a":2})").has_value());
        ASSERT_TRUE(writeFileAtomically(lookAlike, "{}").has_value());
    };

    // Nothing stored yet, then a stored file.
    leave();
    ASSERT_NE(UserDefaults::persisted("suite", file), nullptr);
    // Opening a store without a file removes the leftover and does not create suite.json.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"other.json.tmp-0123456789ABCDEF"});
    ASSERT_TRUE(writeFileAtomically(file, R"({"a":1})").has_value());
    leave();
    const auto store = UserDefaults::persisted("suite", file);
    ASSERT_NE(store, nullptr);
    // The value comes from the settings file; the leftover is deleted, not merged or preferred.
    EXPECT_EQ(store->integer("a"), 1);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"other.json.tmp-0123456789ABCDEF", "suite.json"}));

    // Beside a file that cannot be read, a complete temporary file may be the only good copy: it stays.
    ASSERT_TRUE(writeFileAtomically(file, "not json").has_value());
    leave();
    EXPECT_EQ(UserDefaults::persisted("suite", file), nullptr);
    EXPECT_TRUE(fs::exists(leftover));
}

TEST(UserDefaultsTest, AFailedSaveIsReportedAndKeepsTheValueAndThePreviousFile) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "suite.json";
    // Held, never run: a queued write on a pool thread could take the injected fault instead of synchronize(), or
    // land after the folder is gone.
    ManualBackgroundExecutor background;
    // Installed before the store is made and, being declared earlier, removed after it is
    // destroyed, so the store meets this executor for its whole life.
    ScopedBackgroundExecutor installed(background);
    auto defaults = UserDefaults::persisted("suite", file);
    ASSERT_NE(defaults, nullptr);
    ASSERT_TRUE(defaults->set("a", 1));
    ASSERT_TRUE(defaults->synchronize());
    LogCapture capture;
    {
        ScopedFileFaultInjection fault(1);
        // The change itself succeeds, because no write has failed yet. synchronize() is the first
        // to meet the fault, and from then on set() returns false until a save succeeds.
        EXPECT_TRUE(defaults->set("b", 2));
        EXPECT_FALSE(defaults->synchronize());
        EXPECT_FALSE(defaults->set("c", 3));  // the store reports that its file is behind
    }
    EXPECT_EQ(defaults->integer("b"), 2);
    // The failed save must leave the previous file whole: it still has "a" alone, while memory
    // already holds all three keys.
    EXPECT_EQ(parseJson(readFile(file).value_or("")).value_or(Json()), Json::parse(R"({"a":1})"));
    EXPECT_EQ(capture.messages("UserDefaults").size(), 1u);
    // The next write catches up.
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_TRUE(defaults->set("d", 4));
    // "d" is absent, although its set() returned true: its write is only queued, and this executor
    // is never run. "b" and "c" arrived with the synchronize() above.
    EXPECT_EQ(parseJson(readFile(file).value_or("")).value_or(Json()), Json::parse(R"({"a":1,"b":2,"c":3})"));
}

TEST(UserDefaultsTest, ScopedStandardDefaultsReplacesAndRestoresTheStores) {
    UserDefaults* outerStandard = nullptr;
    std::shared_ptr<UserDefaults> outerSuite;
    {
        ScopedStandardDefaults outer;
        // The address is kept to prove later that the very same store comes back, not a copy with
        // equal contents.
        outerStandard = &UserDefaults::standard();
        EXPECT_EQ(&outer.standard(), outerStandard);
        outerStandard->set("level", "outer");
        outerSuite = UserDefaults::suite("com.varnel.app.workspace.2");
        outerSuite->set("level", "outer");
        {
            TemporaryDirectory dir;
            // Declared after the folder, so the inner stores are gone before the folder is
            // deleted.
            ScopedStandardDefaults inner(dir.path());
            EXPECT_NE(&UserDefaults::standard(), outerStandard);
            EXPECT_FALSE(UserDefaults::standard().contains("level"));
            auto innerSuite = UserDefaults::suite("com.varnel.app.workspace.2");
            ASSERT_NE(innerSuite, nullptr);
            // The same suite name leads to another store inside the inner scope, so the suites are
            // replaced along with the standard store.
            EXPECT_NE(innerSuite, outerSuite);
            EXPECT_TRUE(UserDefaults::standard().set("level", "inner"));
            EXPECT_TRUE(innerSuite->set("level", "inner"));
            EXPECT_TRUE(UserDefaults::standard().synchronize());
            EXPECT_TRUE(innerSuite->synchronize());
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"com.varnel.app.workspace.2.json", "com.zorlan.app.json"}));
        }
        // Ending the inner scope brings back both outer stores with their values; nothing written
        // as "inner" leaks out.
        EXPECT_EQ(&UserDefaults::standard(), outerStandard);
        EXPECT_EQ(UserDefaults::standard().string("level"), "outer");
        EXPECT_EQ(UserDefaults::suite("com.varnel.app.workspace.2"), outerSuite);
    }
}

TEST(UserDefaultsTest, ConcurrentReadsAndWritesAreSafe) {
    auto defaults = UserDefaults::inMemory();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread's number is captured by value, because the loop variable changes while the
        // threads are running. Each thread writes its own key, reads its neighbour's, with thread
        // 3 wrapping round to key 0, and lists the keys while others may be adding them.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                defaults->set("key" + std::to_string(t), i);
                (void)defaults->integer("key" + std::to_string((t + 1) % 4));
                (void)defaults->keys();
            }
        });
    }
    // All threads must finish before the final check, and destroying a thread that was not joined
    // would end the program.
    for (auto& thread : threads) thread.join();
    // Each key has one writer, so its last value is certain: 499, the end of a loop from 0.
    for (int t = 0; t < 4; ++t) EXPECT_EQ(defaults->integer("key" + std::to_string(t)), 499);
}

TEST(UserDefaultsTest, TheChangesOfOneTurnReachTheDiskInOneWriteAfterTheTurn) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "suite.json";
    // While this executor exists it stands for the main thread's turn: changes collect until
    // runUntilIdle() ends the turn.
    ManualExecutor executor;
    ManualBackgroundExecutor background;
    ScopedBackgroundExecutor installed(background);
    auto defaults = UserDefaults::persisted("suite", file);
    ASSERT_NE(defaults, nullptr);

    for (int i = 0; i < 6; ++i) EXPECT_TRUE(defaults->set("key" + std::to_string(i), i));
    EXPECT_EQ(background.pendingCount(), 0u);  // nothing leaves the turn
    executor.runUntilIdle();
    EXPECT_EQ(background.pendingCount(), 1u);  // one write, handed off the main thread
    EXPECT_FALSE(fs::exists(file));
    background.runAll();
    // Six changes in one turn cost one write.
    EXPECT_EQ(defaults->writeCount(), 1u);
    EXPECT_EQ(parseJson(readFile(file).value_or("")).value_or(Json()),
              Json::parse(R"({"key0":0,"key1":1,"key2":2,"key3":3,"key4":4,"key5":5})"));

    // The next turn's changes are the next write; a write with nothing new does not touch the file.
    EXPECT_TRUE(defaults->remove("key0"));
    executor.runUntilIdle();
    EXPECT_TRUE(defaults->synchronize());  // writes now and waits
    background.runAll();                   // the queued write finds nothing left to do
    // The first write, then the one made by synchronize(). The queued write that ran afterwards is
    // not counted, as it had nothing to save.
    EXPECT_EQ(defaults->writeCount(), 2u);
    EXPECT_FALSE(UserDefaults::persisted("suite", file)->contains("key0"));
}

TEST(UserDefaultsTest, AStoreWritesWhatIsPendingWhenItGoes) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "suite.json";
    ManualBackgroundExecutor background;  // never run: the store's end writes
    ScopedBackgroundExecutor installed(background);
    {
        // Declared before the store, so it is still there when the store is destroyed, but it is
        // never run. Only the store's own end can have saved the value read below.
        ManualExecutor executor;
        auto defaults = UserDefaults::persisted("suite", file);
        defaults->set("panelEdge", "left");
    }  // the store goes before its turn's write could run
    EXPECT_EQ(UserDefaults::persisted("suite", file)->string("panelEdge"), "left");
}

TEST(UserDefaultsTest, WritesFromThePoolLandInOrderAndComplete) {
    TemporaryDirectory dir;
    const fs::path file = dir.path() / "suite.json";
    // Four threads may pick up the queued writes in any order, so an older state could land last
    // if the store did not keep them in sequence.
    ThreadPoolExecutor pool(4);
    ScopedBackgroundExecutor installed(pool);
    auto defaults = UserDefaults::persisted("suite", file);
    for (int i = 0; i < 200; ++i) defaults->set("counter", i);  // no main executor: each change is handed off
    EXPECT_TRUE(defaults->synchronize());
    // A fresh store reads the file itself; the last value set must be there, not one from an
    // earlier write.
    EXPECT_EQ(UserDefaults::persisted("suite", file)->integer("counter"), 199);
    // An upper bound and not an exact number: a write saves all that is pending, so later ones may
    // find nothing to do.
    EXPECT_LE(defaults->writeCount(), 200u);
}

}  // namespace
}  // namespace zorlan
