/*
 * Checks folder lookup and creation, file copying, profile names, resource lookup and system
 * information against the real file system and environment. Tests that write files do so in a
 * QTemporaryDir, which removes its folder when it goes out of scope. Expected base folders are
 * built from the XDG variables of the running process, not from fixed paths. The resource test
 * changes the program folder and the identity test changes USER; both are shared by the whole
 * process, so each test puts its value back.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "outside/appservices.h"
#include "outside/konvelpaths.h"
#include "outside/specialfolders.h"
#include "outside/systeminfo.h"
#include "support/debuglog.h"

namespace {
// WriteOnly empties an existing file first, so a second call replaces the content. A failed
// ASSERT_TRUE leaves only this helper, and the calling test runs on.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}
// A file that cannot be opened gives the same empty array as an empty file, so callers should
// compare against content that is not empty.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(SpecialFoldersTest, SpecialFoldersMapToTheXdgFolders) {
    const SpecialFolders& folders = SpecialFolders::instance();
    EXPECT_EQ(folders.SpecialFolderPath(SpecialFolder::CommonAppData), qEnvironmentVariable("XDG_DATA_HOME"));
    EXPECT_EQ(folders.SpecialFolderPath(SpecialFolder::Windows), qEnvironmentVariable("XDG_STATE_HOME"));
    EXPECT_EQ(KonvelPaths::profilesRoot(),
              qEnvironmentVariable("XDG_DATA_HOME") +
                  QStringLiteral("/Quillon/Ondera Network v3/Tools/Konvel/Profiles"));
    EXPECT_EQ(KonvelPaths::profileFolder(QStringLiteral("Studio")),
              KonvelPaths::profilesRoot() + QStringLiteral("/Studio"));
}

TEST(SpecialFoldersTest, EnsureFolderCreatesParentsAndFailsUnderAFile) {
    QTemporaryDir dir;
    const SpecialFolders& folders = SpecialFolders::instance();
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    EXPECT_TRUE(folders.EnsureFolder(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // Asking again for a folder that is already there counts as success.
    EXPECT_TRUE(folders.EnsureFolder(deep));
    writeFile(dir.filePath(QStringLiteral("plain")), "x");
    // A plain file blocks the call both as a parent and as the target itself.
    EXPECT_FALSE(folders.EnsureFolder(dir.filePath(QStringLiteral("plain/sub"))));
    EXPECT_FALSE(folders.EnsureFolder(dir.filePath(QStringLiteral("plain"))));
    EXPECT_FALSE(folders.EnsureFolder(QString()));
}

TEST(SpecialFoldersTest, FolderOfPathAndFileTests) {
    EXPECT_EQ(SpecialFolders::FolderOfPath(QStringLiteral("/a/b/Settings.ini")), QStringLiteral("/a/b"));
    // A backslash counts as a separator too, even on Linux. A bare name has no folder and gives an
    // empty string, while a file in the root keeps the "/".
    EXPECT_EQ(SpecialFolders::FolderOfPath(QStringLiteral("C:\\x\\y.xml")), QStringLiteral("C:\\x"));
    EXPECT_EQ(SpecialFolders::FolderOfPath(QStringLiteral("bare.gif")), QString());
    EXPECT_EQ(SpecialFolders::FolderOfPath(QStringLiteral("/root.ini")), QStringLiteral("/"));

    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.gif"));
    writeFile(empty, QByteArray());
    EXPECT_TRUE(SpecialFolders::FileExists(empty));
    // Only the sign is checked: above zero for an existing file, even one of zero bytes, and zero
    // or less for a missing file or an empty path.
    EXPECT_GT(SpecialFolders::FileTestValue(empty), 0);
    EXPECT_FALSE(SpecialFolders::FileExists(dir.path())); // a folder is not a file
    EXPECT_LE(SpecialFolders::FileTestValue(dir.filePath(QStringLiteral("missing"))), 0);
    EXPECT_LE(SpecialFolders::FileTestValue(QString()), 0);
}

TEST(SpecialFoldersTest, CopyNeverOverwritesAnExistingTarget) {
    QTemporaryDir dir;
    const SpecialFolders& folders = SpecialFolders::instance();
    const QString source = dir.filePath(QStringLiteral("GroupTemplate.xml"));
    const QString target = dir.filePath(QStringLiteral("Group.xml"));
    writeFile(source, "<template/>");
    // With a read-only source, the writable check below shows that the copy does not simply
    // inherit the mode.
    ASSERT_TRUE(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadUser));

    EXPECT_EQ(folders.CopyFileWithProgress(source, target, QStringLiteral("Copying"), nullptr), 0);
    EXPECT_EQ(readFile(target), QByteArray("<template/>"));
    EXPECT_TRUE(QFileInfo(target).isWritable()); // the copy of a read-only template can be edited

    // The target now differs from the source, so the check can tell a kept file from an
    // overwritten one. Success is 0; a refused copy gives another value.
    writeFile(target, "<mine/>");
    EXPECT_NE(folders.CopyFileWithProgress(source, target, QStringLiteral("Copying"), nullptr), 0);
    EXPECT_EQ(readFile(target), QByteArray("<mine/>"));
    EXPECT_NE(folders.CopyFileWithProgress(dir.filePath(QStringLiteral("none.xml")),
                                           dir.filePath(QStringLiteral("new.xml")), QString(), nullptr),
              0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("new.xml"))));
}

TEST(KonvelPathsTest, SafeProfileNames) {
    struct Case {
        QString name;
        bool safe;
    };
    // A name becomes one folder below profilesRoot(), so separators, colons and control characters
    // are refused. Dots are refused only when the whole name is "." or "..", which is why
    // "..hidden" passes. 0x7f needs its own row because it lies outside the control range below
    // 0x20.
    const Case cases[] = {
        {QStringLiteral("Studio"), true},
        {QStringLiteral("Studio One"), true},
        {QStringLiteral("v3.1"), true},
        {QStringLiteral("..hidden"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../etc"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("/abs"), false},
        {QStringLiteral("C:"), false},
        {QStringLiteral("c:Profiles"), false},
        {QStringLiteral("line\nbreak"), false},
        {QStringLiteral("tab\there"), false},
        {QString(QStringLiteral("nul") + QChar(0)), false},
        {QString(QStringLiteral("del") + QChar(0x7f)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KonvelPaths::isSafeProfileName(c.name), c.safe) << c.name.toStdString();
}

TEST(KonvelPathsTest, ResourcesComeFromTheProgramFolderFirst) {
    QTemporaryDir dir;
    AppServices& app = AppServices::instance();
    const QString before = app.appFolder();
    app.setAppFolder(dir.path());
    const QString name = QStringLiteral("konvel-test-resource.gif");
    // Nothing may be found yet, so the name must be one that no other searched folder holds. The
    // same call succeeds once the file is in the program folder.
    EXPECT_EQ(KonvelPaths::findResource(name), QString());
    writeFile(dir.filePath(name), "GIF89a");
    EXPECT_EQ(KonvelPaths::findResource(name), dir.filePath(name));
    app.setAppFolder(before);
}

TEST(SystemInfoTest, LinuxReportsTheMemoryCountersAndIdentities) {
    OsVersionInfo info;
    SystemInfo::instance().GetVersionInfo(info);
    EXPECT_EQ(info.platformId, 2);
    // Both starting values would fail the checks below, so the call has to fill them in.
    qint64 workingSet = 0;
    qint64 pagefile = -1;
    EXPECT_TRUE(GetProcessMemory(workingSet, pagefile));
    EXPECT_GT(workingSet, 1024 * 1024); // a Qt test process takes well over a megabyte
    EXPECT_GE(pagefile, 0);

    const QByteArray saved = qgetenv("USER");
    qputenv("USER", "operator7");
    // A made-up user name proves that the text is taken from the environment at the time of the
    // call.
    EXPECT_EQ(SystemInfo::instance().SecondIdentityText(QString(), true), QStringLiteral("operator7"));
    qputenv("USER", saved);
    EXPECT_FALSE(SystemInfo::instance().FirstIdentityText().isEmpty());
}
