#include "ui_support.h"

#include "core/failure.h"
#include "settings/registry.h"

using namespace ondrilo;
using namespace ondrilo::settings;
using test::failureOf;
using test::TestSettings;


TEST(Settings, TextsKeepTheirAppendedNulAndIntegersTheirDecimalForm)
{
    TestSettings store;
    WriteRegString(SettingsKey, QStringLiteral("prisoten"), QStringLiteral("ja"));
    WriteRegInteger(SettingsKey, QStringLiteral("left"), 10);
    WriteRegInteger(SettingsKey, QStringLiteral("top"), -20);
    WriteRegString(SettingsKey, QStringLiteral("direktorij"), QString::fromUtf8("/home/ana/Čebelice, & co"));
    EXPECT_EQ(store.read(), "[General]\n"
                            "direktorij=\"@String(/home/ana/\xC4\x8C" "ebelice, & co\\0)\"\n"
                            "left=10\n"
                            "prisoten=@String(ja\\0)\n"
                            "top=-20\n");
    EXPECT_EQ(ReadRegString(SettingsKey, QStringLiteral("prisoten"), QString()), QStringLiteral("ja"));
    EXPECT_EQ(ReadRegString(SettingsKey, QStringLiteral("direktorij"), QString()),
              QString::fromUtf8("/home/ana/Čebelice, & co"));
    EXPECT_EQ(ReadRegInteger(SettingsKey, QStringLiteral("left"), 0), 10);
    EXPECT_EQ(ReadRegInteger(SettingsKey, QStringLiteral("top"), 0), -20);
}

TEST(Settings, MissingValuesGiveTheDefaultAndAnEmptyValueIsEmpty)
{
    TestSettings store;
    store.write("[General]\nempty=\nplain=text\n");
    EXPECT_EQ(ReadRegString(SettingsKey, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ReadRegString(SettingsKey, QStringLiteral("empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(ReadRegString(SettingsKey, QStringLiteral("plain"), QStringLiteral("d")), QStringLiteral("text"));
}

TEST(Settings, IntegersFollowTheConversionRuleOrGiveTheDefault)
{
    TestSettings store;
    store.write("[General]\n"
                "letters=abc\n"
                "trailing=12abc\n"
                "empty=\n"
                "blank=\" 25\"\n"
                "negative=-20\n"
                "dollar=$1F\n"
                "hex=0x1f\n"
                "overflow=4294967296\n"
                "stored=@String(77\\0)\n");
    const std::pair<const char*, int> cases[] = {
        {"letters", 650}, {"trailing", 650}, {"empty", 650}, {"blank", 25}, {"negative", -20},
        {"dollar", 31},   {"hex", 31},       {"overflow", 650}, {"stored", 77}, {"missing", 650},
    };
    for (const auto& [name, value] : cases)
        EXPECT_EQ(ReadRegInteger(SettingsKey, QString::fromUtf8(name), 650), value) << name;
}

TEST(Settings, ValueThatIsNotOneTextIsAnInvalidDataType)
{
    TestSettings store;
    store.write("[General]\nlist=x,y\nbytes=@ByteArray(zz)\njunk=@Variant(junk)\n");
    for (const char* name : {"list", "bytes", "junk"}) {
        EXPECT_EQ(failureOf([&] { ReadRegString(SettingsKey, QString::fromUtf8(name), QString()); }),
                  std::string("Invalid data type for '") + name + "'");
        EXPECT_EQ(failureOf([&] { ReadRegInteger(SettingsKey, QString::fromUtf8(name), 1); }),
                  std::string("Invalid data type for '") + name + "'");
    }
}

TEST(Settings, StoreThatCannotBeWrittenFailsEveryWriteAndReadsDefaults)
{
    TestSettings store;
    // The settings folder would have to be made under a regular file.
    store.folder.file("blocker", "x");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, TestSettings::qs(store.folder.path("blocker")));
    EXPECT_EQ(failureOf([] { WriteRegString(SettingsKey, QStringLiteral("jezik"), QStringLiteral("1")); }),
              "Failed to set data for 'jezik'");
    EXPECT_EQ(failureOf([] { WriteRegInteger(SettingsKey, QStringLiteral("left"), 1); }),
              "Failed to set data for 'left'");
    EXPECT_EQ(ReadRegString(SettingsKey, QStringLiteral("jezik"), QStringLiteral("1")), QStringLiteral("1"));
    EXPECT_EQ(ReadRegInteger(SettingsKey, QStringLiteral("left"), 10), 10);
}
