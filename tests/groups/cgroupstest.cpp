/*
 * Checks cGroups, the callback that presents a list of groups to the database chooser as if they
 * were databases. FixtureGroups holds three loaded groups, cGroups reads them through iGroupList,
 * and each entry is named by its index as text, from "1" to "3". The flag handled, passed by
 * reference, tells whether the callback dealt with a request, so the tests reset it before a call
 * whose refusal they check. Requests to change anything are refused, and both the files and the
 * groups must stay as they were.
 */
#include <QDir>
#include <gtest/gtest.h>

#include "../app/shellworld.h"
#include "endpoint/group.h"
#include "groups/cgroups.h"
#include "outside/databasechooser.h"
#include "testworld.h"

namespace {

// A minimal catalogue without a window. It owns its groups and hands out plain pointers, so it
// must outlive the callback built on it.
struct FixtureGroups : iGroupList {
    FixtureGroups() {
        // The loading order fixes the indexes: alpha is 1, bravo 2 and charlie 3.
        for (const char* name : {"alpha", "bravo", "charlie"}) {
            auto group = std::make_unique<cGroup>();
            group->LoadFile(
                TestWorld::fixture(QStringLiteral("groups/fixtures/%1.xml").arg(QLatin1String(name))));
            groups.push_back(std::move(group));
        }
    }
    int GroupCount() const override { return int(groups.size()); }
    cGroup* GroupAt(int index) const override {
        // Indexes count from 1, so GroupAt(2) returns groups[1]. The range is tested before the
        // subtraction, so 0 or a negative index gives null and never turns into a huge unsigned
        // position.
        return index >= 1 && index <= GroupCount() ? groups[size_t(index - 1)].get() : nullptr;
    }
    std::vector<std::unique_ptr<cGroup>> groups;
};

} // namespace

TEST(GroupsCallback, ListsIndexesBehindWhatTheListHeld) {
    ShellWorld world;
    FixtureGroups list;
    cGroups callback(list);
    QStringList names{QStringLiteral("kept")};
    bool handled = false;
    // The return value is false even when the names were delivered; success shows in handled
    // alone.
    EXPECT_FALSE(callback.GetAllDatabaseNames(QString(), QString(), &names, handled));
    EXPECT_TRUE(handled);
    EXPECT_EQ(names, (QStringList{QStringLiteral("kept"), QStringLiteral("1"), QStringLiteral("2"),
                                  QStringLiteral("3")}));

    handled = false;
    // Without a list to fill the request is left unhandled, and the flag stays as it was passed
    // in.
    EXPECT_FALSE(callback.GetAllDatabaseNames(QString(), QString(), nullptr, handled));
    EXPECT_FALSE(handled);
}

TEST(GroupsCallback, DescribesAnEntryByIndexAndRefusesOthers) {
    ShellWorld world;
    FixtureGroups list;
    cGroups callback(list);
    bool handled = false;
    const auto info =
        callback.GetDatabaseInformation(QString(), QString(), QStringLiteral("2"), false, handled);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(handled);
    EXPECT_EQ(info->Name, QStringLiteral("2"));
    EXPECT_EQ(info->Title, QStringLiteral("Bravo"));
    // The location is the bare file name, without its folder.
    EXPECT_EQ(info->Location, QStringLiteral("bravo.xml"));

    // 0 and 4 lie just outside the valid indexes 1 to 3; "two" and the empty string are not
    // numbers at all.
    for (const char* bad : {"0", "4", "-1", "two", ""}) {
        SCOPED_TRACE(bad);
        // Cleared on each round, since the successful call above left it true.
        handled = false;
        EXPECT_EQ(callback.GetDatabaseInformation(QString(), QString(), QLatin1String(bad), true, handled),
                  nullptr);
        EXPECT_FALSE(handled);
    }

    // The real chooser sees the catalogue through the callback.
    const QList<ChooserEntry> entries = DatabaseChooser::collectEntries(&callback, QString(), QString());
    ASSERT_EQ(entries.size(), 3);
    // The list position counts from 0 and the entry name from 1, so the third entry is "3".
    EXPECT_EQ(entries[2].name, QStringLiteral("3"));
    EXPECT_EQ(entries[2].title, QStringLiteral("Charlie"));
    EXPECT_EQ(entries[2].location, QStringLiteral("charlie.xml"));
}

TEST(GroupsCallback, RefusesEveryChangeAndLeavesTheProfileFolderAlone) {
    ShellWorld world;
    const QString profile = ShellWorld::uniqueProfile(QStringLiteral("Callback"));
    TestWorld::installGroupFile(profile, QStringLiteral("groups/fixtures/alpha.xml"));
    const QString folder = KonvelPaths::profileFolder(profile);
    // A snapshot of the folder, compared by name after all the calls, shows whether one of them
    // created, renamed or deleted a file.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    FixtureGroups list;
    cGroups callback(list);
    const QString a = QStringLiteral("1");
    const QString b = QStringLiteral("2");
    bool handled = false;

    // The arguments name a real folder and existing groups, so a call is not refused merely for
    // lack of a target.
    EXPECT_FALSE(callback.CreateDatabase(0, folder, QString(), a, b, handled));
    EXPECT_FALSE(callback.CopyDatabase(0, folder, QString(), a, b, handled));
    EXPECT_FALSE(callback.DeleteDatabase(0, folder, QString(), a, handled));
    EXPECT_FALSE(callback.RenameDatabase(0, folder, QString(), a, b, handled));
    EXPECT_FALSE(callback.ReTitleDatabase(0, folder, QString(), a, b, handled));
    EXPECT_FALSE(callback.ValidateDatabase(0, folder, QString(), a, b, false));
    EXPECT_FALSE(callback.CompactRepairDatabase(folder, QString(), a, handled));
    // No databases are counted, although the list holds three groups.
    EXPECT_EQ(callback.GetNumberDatabases(0, folder, QString(), 0, 10), 0);
    // The notifications return nothing, so the checks on the folder and the first group below are
    // what shows that they had no effect.
    callback.DatabaseCopied(0, folder, QString(), a, b);
    callback.DatabaseCreated(0, folder, QString(), a, b);
    callback.DatabaseDeleted(0, folder, QString(), a);
    callback.DatabaseRenamed(0, folder, QString(), a, b);
    callback.DatabaseReTitled(0, folder, QString(), a, b);

    EXPECT_FALSE(handled);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(list.GroupAt(1)->GroupName(), QStringLiteral("Alpha"));
}
