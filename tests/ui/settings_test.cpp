/*
 * Tests the settings Store and StoredState's path encoding against a config file that belongs to
 * each test. Each test makes its TestSettings, and any pointAt, before its Store. It then either
 * writes raw file text and reads it through the Store, or writes through the Store and compares
 * the file's exact bytes. Thrown failures are compared by their text through failureOf, and
 * problems the Store reports without throwing are collected through its onProblem callback.
 */
#include "ui_support.h"

#include "core/failure.h"
#include "settings/store.h"
#include "settings/stored_state.h"

#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace ondrilo;
using settings::Store;
using settings::StoredState;
using test::failureOf;
using test::TestSettings;

TEST(Settings, TextsKeepTheirAppendedNulAndIntegersTheirDecimalForm)
{
    TestSettings files;
    Store store;
    store.writeText(QStringLiteral("prisoten"), QStringLiteral("ja"));
    store.writeInteger(QStringLiteral("left"), 10);
    store.writeInteger(QStringLiteral("top"), -20);
    store.writeText(QStringLiteral("direktorij"), QString::fromUtf8("/home/ana/Čebelice, & co"));
    // Keys come out sorted, whatever order they were written in. Each text carries an appended \0
    // inside @String(...), integers stay bare decimals, and only the value holding a comma is
    // wrapped in double quotes.
    EXPECT_EQ(files.read(), "[General]\n"
                            "direktorij=\"@String(/home/ana/\xC4\x8C"
                            "ebelice, & co\\0)\"\n"
                            "left=10\n"
                            "prisoten=@String(ja\\0)\n"
                            "top=-20\n");
    EXPECT_EQ(store.readText(QStringLiteral("prisoten"), QString()), QStringLiteral("ja"));
    EXPECT_EQ(store.readText(QStringLiteral("direktorij"), QString()), QString::fromUtf8("/home/ana/Čebelice, & co"));
    EXPECT_EQ(store.readInteger(QStringLiteral("left"), 0), 10);
    EXPECT_EQ(store.readInteger(QStringLiteral("top"), 0), -20);
}

TEST(Settings, MissingValuesGiveTheDefaultAndAnEmptyValueIsEmpty)
{
    TestSettings files;
    files.write("[General]\nempty=\nplain=text\n");
    Store store;
    EXPECT_EQ(store.readText(QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    // A key that is present but empty is not missing: it reads as an empty text, not the default
    // "d".
    EXPECT_EQ(store.readText(QStringLiteral("empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(store.readText(QStringLiteral("plain"), QStringLiteral("d")), QStringLiteral("text"));
}

TEST(Settings, IntegersFollowTheConversionRuleOrGiveTheDefault)
{
    TestSettings files;
    files.write("[General]\n"
                "letters=abc\n"
                "trailing=12abc\n"
                "empty=\n"
                "blank=\" 25\"\n"
                "negative=-20\n"
                "dollar=$1F\n"
                "hex=0x1f\n"
                "overflow=4294967296\n"
                "stored=@String(77\\0)\n");
    // Worked cases with 650 as the default: " 25" reads 25 despite its leading blank, and "$1F"
    // and "0x1f" both read as hexadecimal 31. 4294967296 does not fit and gives the default, as do
    // trailing letters. A stored @String(77\0) text converts to 77.
    const std::pair<const char*, int> cases[] = {
        {"letters", 650}, {"trailing", 650}, {"empty", 650},    {"blank", 25},  {"negative", -20},
        {"dollar", 31},   {"hex", 31},       {"overflow", 650}, {"stored", 77}, {"missing", 650},
    };
    Store store;
    for (const auto& [name, value] : cases)
        EXPECT_EQ(store.readInteger(QString::fromUtf8(name), 650), value) << name;
}

TEST(Settings, ValueThatIsNotOneTextIsAnInvalidDataType)
{
    TestSettings files;
    // None of these three is a single text: a comma list, a byte array and an unparsed variant.
    // Both kinds of read must fail on each with the same message.
    files.write("[General]\nlist=x,y\nbytes=@ByteArray(zz)\njunk=@Variant(junk)\n");
    Store store;
    for (const char* name : {"list", "bytes", "junk"}) {
        EXPECT_EQ(failureOf([&] { store.readText(QString::fromUtf8(name), QString()); }),
                  std::string("Invalid data type for '") + name + "'");
        EXPECT_EQ(failureOf([&] { store.readInteger(QString::fromUtf8(name), 1); }),
                  std::string("Invalid data type for '") + name + "'");
    }
}

TEST(Settings, StoreThatCannotBeWrittenFailsEveryWriteAndReadsDefaults)
{
    TestSettings files;
    // The settings folder would have to be made under a regular file.
    files.folder.file("blocker", "x");
    // Overrides the folder the constructor pointed at, so the Store made next finds a regular file
    // where its config home should be.
    TestSettings::pointAt(files.folder.path("blocker"));
    Store store;
    // Each write fails with its own key in the text, while the reads below still give their
    // defaults instead of failing.
    EXPECT_EQ(failureOf([&] { store.writeText(QStringLiteral("jezik"), QStringLiteral("1")); }),
              "Failed to set data for 'jezik'");
    EXPECT_EQ(failureOf([&] { store.writeInteger(QStringLiteral("left"), 1); }), "Failed to set data for 'left'");
    EXPECT_EQ(store.readText(QStringLiteral("jezik"), QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(store.readInteger(QStringLiteral("left"), 10), 10);
}

TEST(Settings, FileThatCannotBeParsedIsKeptBesideItBeforeItIsWrittenAgain)
{
    // The fixed seed makes the 300 noise bytes the same on every run, so a failing case can be
    // repeated.
    std::mt19937 random(12);
    std::string noise(300, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // Three unparseable files: a bare opening bracket, a broken header between two valid lines,
    // and the noise.
    for (const std::string& bytes : {std::string("[\nb"), std::string("left=5\n[\nb\njezik=0\n"), noise}) {
        TestSettings files;
        files.write(bytes);
        Store store;
        QStringList problems;
        store.onProblem = [&](const QString& p) { problems << p; };
        store.readText(QStringLiteral("prisoten"), QString());
        // The read above only meets the broken file; the write after it must still report no
        // failure.
        EXPECT_EQ(failureOf([&] { store.writeText(QStringLiteral("prisoten"), QStringLiteral("ja")); }), "no failure");
        store.writeText(QStringLiteral("verzija"), QStringLiteral("1.41"));
        // One problem in all, though a read and two writes met the store. The input's size in the
        // message tells which of the three cases failed.
        ASSERT_EQ(problems.size(), 1) << bytes.size();
        EXPECT_TRUE(problems[0].contains(TestSettings::qs(files.file() + ".bad"))) << problems[0].toStdString();
        // The kept copy holds the original bytes unchanged, noise included.
        EXPECT_EQ(test::readFile(files.file() + ".bad"), bytes);
        EXPECT_EQ(store.readText(QStringLiteral("prisoten"), QString()), QStringLiteral("ja"));
        // A second file that cannot be parsed is kept under a name of its own.
        files.write("[\nc");
        // A fresh Store meets a second broken file: the first .bad must stay as it was, and the
        // new copy goes to .bad.2.
        Store again;
        again.readText(QStringLiteral("prisoten"), QString());
        EXPECT_EQ(test::readFile(files.file() + ".bad"), bytes);
        EXPECT_EQ(test::readFile(files.file() + ".bad.2"), "[\nc");
    }
}

TEST(Settings, FileThatIsNotARegularFileIsNeitherReadNorWrittenAndToldOnce)
{
    for (const bool fifo : {true, false}) {
        TestSettings files;
        files.folder.dir("Velkaro");
        if (fifo)
            ASSERT_EQ(::mkfifo(files.file().c_str(), 0644), 0);
        else
            files.folder.dir("Velkaro/Ondrilo.conf");
        // A child, so that a read that waits for a FIFO's writer cannot hang
        // the test run: the alarm ends it.
        const int rc = test::runInChild([&] {
            ::alarm(10);
            Store store;
            int problems = 0;
            store.onProblem = [&](const QString&) { ++problems; };
            const bool defaults = store.readText(QStringLiteral("jezik"), QStringLiteral("1")) == QStringLiteral("1") &&
                                  store.readInteger(QStringLiteral("left"), 10) == 10;
            store.writeText(QStringLiteral("prisoten"), QStringLiteral("ja"));
            // The child exits 0 only when both reads gave their defaults and the problem was told
            // exactly once across the reads and the write.
            return defaults && problems == 1 ? 0 : 1;
        });
        EXPECT_EQ(rc, 0) << fifo;
        struct stat st {};
        ASSERT_EQ(::stat(files.file().c_str(), &st), 0);
        // The path keeps its kind afterwards: neither the FIFO nor the directory was replaced by a
        // regular file.
        EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true);
    }
}

TEST(Settings, DirectoriesReadBackToTheirExactBytes)
{
    // A non-UTF-8 path becomes a file URL with bytes percent-escaped: 0xE9 becomes %E9, a blank
    // %20 and a % %25. In UTF-8 paths a % stays as it is.
    const std::pair<std::string, const char*> cases[] = {
        {"/home/ana/\xC4\x8C"
         "ebelice",
         "/home/ana/\xC4\x8C"
         "ebelice"},  // UTF-8 text: as it always was
        {"/srv/100% sure", "/srv/100% sure"},
        {"/tmp/caf\xE9", "file:///tmp/caf%E9"},  // not UTF-8: a file URL
        {"/tmp/caf\xE9/a b%", "file:///tmp/caf%E9/a%20b%25"},
    };
    for (const auto& [bytes, stored] : cases) {
        EXPECT_EQ(StoredState::storedPath(bytes), QString::fromUtf8(stored));
        // Each mapping must undo the other, giving back the exact bytes.
        EXPECT_EQ(StoredState::pathFromStored(QString::fromUtf8(stored)), bytes);
    }
    TestSettings files;
    Store store;
    StoredState state(store);
    state.storeOnClose(true, "/tmp/caf\xE9", {});
    // The non-UTF-8 directory reaches the file in its URL form under direktorij.
    EXPECT_NE(files.read().find("direktorij=@String(file:///tmp/caf%E9\\0)"), std::string::npos) << files.read();
    // It reads back as the original bytes, so the fallback is not used.
    EXPECT_EQ(state.directory("fallback"), "/tmp/caf\xE9");
}
