// The real program, started as the operator starts it, against simulated stations on loopback.
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include "programworld.h"
#include "stationsim.h"

using namespace StationSim;

namespace {

// Names the folder under Profiles; the tests also spell it out in the "/Profile=E2E" switch and in
// the expected file list, so the three must change together.
const QString kProfile = QStringLiteral("E2E");

// Built from the version macros, so a version bump needs no edit here. With version 3.2.1 the
// bytes are +Connected AppName="konvel" Version="3.2.1" and a closing CR LF.
QByteArray greeting() {
    return QStringLiteral("+Connected AppName=\"konvel\" Version=\"%1.%2.%3\"\r\n")
        .arg(KONVEL_VERSION_MAJOR)
        .arg(KONVEL_VERSION_MINOR)
        .arg(KONVEL_VERSION_PATCH)
        .toLatin1();
}

// The bytes are compared exactly: the text form ends in CR LF, the XML form has no terminator, and
// its element name is lower case.
QByteArray statusRequest(Dialect dialect) {
    return dialect == Dialect::Text ? QByteArray("get sys nm\r\n")
                                    : QByteArray("<control cmd=\"STATUS?\" />");
}

// In XML only the capital C of Control tells a probe from the status request. A repeated status
// request therefore does not count as a probe.
QByteArray probe(Dialect dialect) {
    return dialect == Dialect::Text ? QByteArray("?\r\n") : QByteArray("<Control cmd=\"STATUS?\" />");
}

// The greeting, the status request, then one or more probes and nothing else.
bool isGreetRequestProbes(const QByteArray& got, Dialect dialect) {
    const QByteArray head = greeting() + statusRequest(dialect);
    if (!got.startsWith(head))
        return false;
    QByteArray rest = got.mid(head.size());
    const QByteArray one = probe(dialect);
    // At least one probe is required. Without this check an empty rest would pass the loop below
    // as a valid run of no probes.
    if (!rest.startsWith(one))
        return false;
    // Strips whole probes only. In the text dialect "?\r\n?\r\n" shrinks to nothing and passes,
    // while "?\r\n?" leaves "?" and fails, as does any foreign byte between or after the probes.
    while (rest.startsWith(one))
        rest.remove(0, one.size());
    return rest.isEmpty();
}

// Failure output only: the bytes are escaped so that CR, LF and the like can be read in the test
// report.
QString describe(const QList<SimStation*>& stations) {
    QString text;
    for (const SimStation* s : stations)
        text += QStringLiteral("%1: %2 connection(s), received \"%3\"\n")
                    .arg(s->name())
                    .arg(s->totalConnections())
                    .arg(escapeBytes(s->receivedBytes()));
    return text;
}

// One endpoint element: its attributes as written, the station it points at, its children.
QByteArray endpoint(const char* element, const char* attributes, const SimStation* at,
                    const QByteArray& children = QByteArray()) {
    // The attributes are pasted in unescaped, so the caller must pass well-formed XML attribute
    // text.
    QByteArray xml = QByteArray("<") + element + " " + attributes + ">";
    // A null station leaves out both address and port.
    if (at)
        xml += "<address>" + at->address().toUtf8() + "</address><port>" + QByteArray::number(at->port()) +
               "</port>";
    // Children go inside the element, after its own address and port; this is how the destinations
    // become a tree.
    return xml + children + "</" + element + ">\n";
}

} // namespace

// Every linked station is greeted once, asked for its status and, after the first health tick,
// probed; stations of unlinked endpoints hear nothing. The debug log keeps its line layout and
// never holds the profile's password.
TEST(Program, GreetsAsksAndProbesEveryLinkedStation) {
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    ProgramWorld world;
    ASSERT_TRUE(world.isValid());

    StationSimulator simulator;
    // Uses EXPECT because a gtest ASSERT returns without a value and so cannot stand in a lambda
    // that returns a pointer. A failed add therefore still hands back a null pointer.
    auto add = [&simulator](const QString& name, int mode) {
        StationConfig config;
        config.name = name;
        config.mode = mode;
        QString error;
        SimStation* station = simulator.addStation(config, &error);
        EXPECT_NE(station, nullptr) << error.toStdString();
        return station;
    };
    // Each mode number here goes with a mode name in the group file below: 2 with OnderaNet35, 11
    // with RCSSplitMaster and 12 with SplitControl. Change both sides together, since the expected
    // bytes follow the dialect of the simulated station.
    SimStation* textSource = add(QStringLiteral("Text Source"), 2);
    SimStation* xmlSource = add(QStringLiteral("Xml Source"), 11);
    SimStation* textDest = add(QStringLiteral("Text Dest"), 2);
    SimStation* hiddenDest = add(QStringLiteral("Hidden Dest"), 2);
    SimStation* slaveDest = add(QStringLiteral("Slave Dest"), 12);
    // Endpoints in modes "Display" and "Ondera35" point here, and must never link.
    SimStation* unlinked = add(QStringLiteral("Unlinked"), 2);
    // Turns a failure recorded in the lambda into a stop, before a null station is dereferenced
    // below.
    ASSERT_FALSE(::testing::Test::HasFailure());
    const QList<SimStation*> linked{textSource, xmlSource, textDest, hiddenDest, slaveDest};

    // Root has no mode attribute and points at the unlinked station. Hidden Dest is nested in Text
    // Dest and has visible="0", yet it is in the linked list: being invisible does not excuse an
    // endpoint from linking.
    const QByteArray destinations = endpoint(
        "destination", R"(name="Root" visible="1")", unlinked,
        endpoint(
            "destination", R"(name="Text Dest" visible="1" mode="OnderaNet35" childorientation="Vertical")",
            textDest,
            endpoint("destination", R"(name="Hidden Dest" visible="0" mode="OnderaNet35")", hiddenDest)) +
            endpoint("destination", R"(name="Slave Dest" visible="1" mode="SplitControl")", slaveDest));
    // Plain Source shares its address with Root, so a connection from either of them breaks the
    // zero count checked for the unlinked station.
    const QByteArray group =
        "<?xml version=\"1.0\"?>\n<GROUP name=\"E2E\">\n<Sources>\n" +
        endpoint("source", R"(name="Text Source" visible="1" mode="OnderaNet35")", textSource) +
        endpoint("source", R"(name="Xml Source" visible="1" mode="RCSSplitMaster")", xmlSource) +
        endpoint("source", R"(name="Plain Source" visible="1" mode="Ondera35")", unlinked) +
        "</Sources>\n<Destinations>\n" + destinations + "</Destinations>\n</GROUP>\n";
    // A distinctive string, so that finding it in the log can only mean that the password was
    // written there.
    const QByteArray password = "Quartz-7731-e2e";
    const QByteArray settings = "[Display]\r\nMaxNumberOfTabs=3\r\n[Security]\r\nPassword=" + password +
                                "\r\n[General]\r\nCloseControlAfterTake=0\r\n";
    // Both files must be in place before the start: a profile without a group file would get the
    // template, which knows nothing of these stations.
    ASSERT_TRUE(world.writeFile(world.profileFolder(kProfile) + QStringLiteral("/e2e.xml"), group));
    ASSERT_TRUE(world.writeFile(world.profileFolder(kProfile) + QStringLiteral("/Settings.ini"), settings));

    world.start({QStringLiteral("/DEBUG=MAX"), QStringLiteral("/Profile=E2E")});
    ASSERT_TRUE(world.process().waitForStarted(10000)) << world.process().errorString().toStdString();

    // The first health tick comes 10 s after start-up.
    auto everyStationProbed = [&] {
        // Compares lengths only; the content is judged after the program has stopped. A text
        // station must have the greeting plus 15 bytes (12 for the request, 3 for one probe), an
        // XML station the greeting plus 50 (25 and 25).
        for (const SimStation* s : linked)
            if (s->receivedBytes().size() <
                greeting().size() + statusRequest(s->dialect()).size() + probe(s->dialect()).size())
                return false;
        return true;
    };
    // Leaves 15 s beyond the first tick for a slow start-up. The wait uses qWait because it runs
    // the event loop, through which QProcess also learns that the program has ended; a plain sleep
    // would not.
    QDeadlineTimer deadline(25000);
    while (!everyStationProbed() && !deadline.hasExpired() && world.process().state() == QProcess::Running)
        QTest::qWait(50);
    // Must be read before stop(), which ends the program itself and would make this false on a
    // good run.
    const bool stillRunning = world.process().state() == QProcess::Running;
    world.stop();

    // Not fatal, so that a program that ended early still gets its stations and log examined.
    EXPECT_TRUE(stillRunning) << "the program ended early: " << world.standardError().toStdString();
    for (const SimStation* s : linked) {
        SCOPED_TRACE(s->name().toStdString());
        EXPECT_EQ(s->totalConnections(), 1);
        EXPECT_TRUE(isGreetRequestProbes(s->receivedBytes(), s->dialect()))
            << escapeBytes(s->receivedBytes()).toStdString();
    }
    EXPECT_EQ(unlinked->totalConnections(), 0);
    // Adds one dump of all six stations, the unlinked one included, if anything so far has failed.
    if (::testing::Test::HasFailure())
        ADD_FAILURE() << describe(simulator.stations()).toStdString();

    // Read after stop(), when the program can no longer append to it.
    const QByteArray log = world.logBytes();
    // An empty log would give the loop below no lines to check, and the layout would pass unseen.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.endsWith("\r\n"));
    // A time, one space, two columns ten characters wide of digits or spaces with a space between
    // them, optional indents of four spaces, then a space and the text, which may be empty.
    const QRegularExpression layout(QStringLiteral(R"(^\d\d:\d\d:\d\d {1}[ \d]{10} [ \d]{10}( {4})* .*$)"));
    // Splitting at the line feed leaves the carriage return at the end of each piece, where the
    // loop checks for it.
    QByteArrayList lines = log.split('\n');
    lines.removeLast(); // after the final line feed
    int badLines = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& raw = lines.at(i);
        // Only the final CR is cut off, so a CR still found in the line is a stray one and makes
        // the line bad.
        const bool crlf = raw.endsWith('\r');
        const QString line = QString::fromLocal8Bit(crlf ? raw.chopped(1) : raw);
        if (!crlf || line.contains(QLatin1Char('\r')) || !layout.match(line).hasMatch()) {
            // Counts all bad lines but prints the first five: with 12 of them there are five
            // messages, and the check after the loop reports 12.
            if (++badLines <= 5)
                ADD_FAILURE() << "log line out of layout: \"" << escapeBytes(raw).toStdString()
                              << "\" after \""
                              << escapeBytes(i > 0 ? lines.at(i - 1) : QByteArray()).toStdString() << "\"";
        }
    }
    EXPECT_EQ(badLines, 0);
    EXPECT_FALSE(log.contains(password)) << "the password is in the debug log";

    // Start-up writes Settings.ini back; the password survives it.
    QFile written(world.profileFolder(kProfile) + QStringLiteral("/Settings.ini"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Looks for the key and value without a line ending, so either style of line ending passes.
    EXPECT_TRUE(written.readAll().contains("Password=" + password));
}

// A profile without group files gets the shipped template as Group.xml and the program goes on.
TEST(Program, EmptyProfileGetsTheTemplateAndKeepsRunning) {
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    // Only a path: the test does not create the profile folder, so the program has to do that as
    // well.
    const QString groupFile = world.profileFolder(kProfile) + QStringLiteral("/Group.xml");

    world.start({QStringLiteral("/Profile=E2E")});
    ASSERT_TRUE(world.process().waitForStarted(10000));
    // This returns as soon as the file exists, perhaps before it is fully written. The content is
    // therefore compared only after the program has run on and been stopped.
    ASSERT_TRUE(world.waitForFile(groupFile, 15000)) << world.standardError().toStdString();
    // It must not end on its own: give it time to finish start-up and fail if it does.
    EXPECT_FALSE(world.process().waitForFinished(2000)) << world.standardError().toStdString();
    world.stop();

    QFile copy(groupFile);
    QFile shipped(QStringLiteral(KONVEL_RESOURCES_DIR "/GroupTemplate.xml"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    // Byte for byte against the template in the resources folder: a copy that was parsed and
    // written out again would fail.
    EXPECT_EQ(copy.readAll(), shipped.readAll());
    EXPECT_TRUE(QFileInfo::exists(world.profileFolder(kProfile) + QStringLiteral("/Settings.ini")));
}

// A profile whose only group file is not well-formed: both messages, in order, then the program
// ends by itself, keeps the settings and the broken file as they were, and leaves nothing else
// behind but the placement and the log.
TEST(Program, BrokenOnlyGroupFileEndsTheProgramWithItsMessages) {
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    const QString folder = world.profileFolder(kProfile);
    // GROUP, Sources and source are opened but not closed, so an XML parser has to reject the text
    // at its end.
    const QByteArray broken =
        "<?xml version=\"1.0\"?>\n<GROUP name=\"Broken\"><Sources><source name=\"A\">\n";
    ASSERT_TRUE(world.writeFile(folder + QStringLiteral("/broken.xml"), broken));
    ASSERT_TRUE(world.writeFile(folder + QStringLiteral("/Settings.ini"),
                                "[Display]\nMaxNumberOfTabs=4\n[Security]\nPassword=Basalt-2290\n"
                                "[General]\nCloseControlAfterTake=1\n"));

    world.start({QStringLiteral("/DEBUG=MAX"), QStringLiteral("/Profile=E2E")});
    ASSERT_TRUE(world.process().waitForStarted(10000));
    // Taken before stop(), which would end a hanging program and hide that it did not finish by
    // itself.
    const bool ended = world.process().waitForFinished(20000);
    const QString err = QString::fromLocal8Bit(world.standardError());
    world.stop();
    // Asserted only after stop(), so the message can show all of standard error and no process is
    // left running.
    ASSERT_TRUE(ended) << "still running; stderr: " << err.toStdString();
    EXPECT_EQ(world.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(world.process().exitCode(), 1) << "a start-up that fails ends with an error status";

    // indexOf gives -1 for a missing text. The two checks below thus cover presence as well as
    // order: with the first message at 0, the second can start at 43 at the earliest, and a
    // missing second one is never greater than the first.
    const qsizetype loadMessage = err.indexOf(QStringLiteral("Loading XML document failed check filename\n"));
    const qsizetype noFiles =
        err.indexOf(QStringLiteral("No XML files where found in '") + folder + QStringLiteral("'\n"));
    EXPECT_GE(loadMessage, 0) << err.toStdString();
    EXPECT_GT(noFiles, loadMessage) << err.toStdString();

    QFile groupFile(folder + QStringLiteral("/broken.xml"));
    ASSERT_TRUE(groupFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(groupFile.readAll(), broken);
    QFile settingsFile(folder + QStringLiteral("/Settings.ini"));
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray settings = settingsFile.readAll();
    // The values are searched without line endings, so the program may rewrite the file as long as
    // it keeps them.
    for (const char* line : {"MaxNumberOfTabs=4", "Password=Basalt-2290", "CloseControlAfterTake=1"})
        EXPECT_TRUE(settings.contains(line)) << line << " in\n" << settings.toStdString();

    QStringList files = world.files();
    const QRegularExpression logName(QStringLiteral(R"(^state/DebugFiles/konvel\.\d{8}\.log$)"));
    // The eight digits in the log name are not known beforehand, so logs are taken out by pattern
    // and counted. What remains can be compared with a fixed list.
    const qsizetype logs = files.removeIf([&](const QString& f) { return logName.match(f).hasMatch(); });
    EXPECT_GE(logs, 1);
    // The same folder as ProgramWorld::profileFolder() gives, but relative to the root, as files()
    // reports it; keep the two in step.
    const QString profileRelative =
        QStringLiteral("data/Quillon/Ondera Network v3/Tools/Konvel/Profiles/E2E/");
    // A failed start-up saves no window placement: no registry file at all.
    EXPECT_EQ(files, (QStringList{profileRelative + QStringLiteral("Settings.ini"),
                                  profileRelative + QStringLiteral("broken.xml")}));
}

// --version and --help answer without any display; the exit status tells an operator's end (0)
// from an error (1); a quoted profile name passed as one argument keeps its spaces.
TEST(Program, SwitchesWithoutADisplayExitStatusAndAQuotedProfile) {
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    for (const char* flag : {"--version", "--help"}) {
        SCOPED_TRACE(flag);
        QProcess p;
        // Starts from the test's own environment, which may name a display or a platform. All
        // three variables are removed, since any of them could hide that a switch needs a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        p.setProcessEnvironment(env);
        p.start(ProgramWorld::programPath(), {QLatin1String(flag)});
        // Also fails if the program could not be started, so no separate wait for the start is
        // needed.
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        if (QLatin1String(flag) == QLatin1String("--version"))
            EXPECT_EQ(out, QStringLiteral("konvel %1.%2.%3\n")
                               .arg(KONVEL_VERSION_MAJOR)
                               .arg(KONVEL_VERSION_MINOR)
                               .arg(KONVEL_VERSION_PATCH));
        else
            EXPECT_TRUE(out.startsWith(QStringLiteral("Usage: konvel"))) << out.toStdString();
    }

    // A profile name becomes a folder under Profiles, so ".." would lead out of it and must be
    // refused with status 1. Cancelling the chooser is the operator's choice and gives 0.
    const struct {
        const char* what;
        QStringList arguments;
        int status;
    } runs[] = {
        {"refused profile name", {QStringLiteral("/Profile=..")}, 1},
        {"chooser cancelled", {}, 0},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        // A new world for each run, so files left by one cannot affect the next.
        ProgramWorld world;
        ASSERT_TRUE(world.isValid());
        // Without "/Profile" the headless operator cancels the chooser.
        world.start(r.arguments);
        ASSERT_TRUE(world.process().waitForStarted(10000));
        ASSERT_TRUE(world.process().waitForFinished(20000)) << "still running";
        EXPECT_EQ(world.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(world.process().exitCode(), r.status) << world.standardError().toStdString();
    }

    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    // The endpoints carry no address or port, so this group loads without any simulated station.
    ASSERT_TRUE(world.writeFile(world.profileFolder(QStringLiteral("Two Words")) + QStringLiteral("/g.xml"),
                                "<?xml version=\"1.0\"?>\n<GROUP name=\"G\"><Sources><source name=\"A\" "
                                "visible=\"1\"/></Sources><Destinations><destination name=\"R\" "
                                "visible=\"1\"/></Destinations></GROUP>\n"));
    // No shell is involved, so the double quotes reach the program as part of the argument and it
    // has to strip them itself. The single quotes in the expected log line belong to the message.
    world.start({QStringLiteral("/DEBUG=MAX"), QStringLiteral("/Profile=\"Two Words\"")});
    ASSERT_TRUE(world.process().waitForStarted(10000));
    // With a valid profile the program keeps running, so the log is polled while it is being
    // written instead of waiting for an end.
    QDeadlineTimer deadline(15000);
    while (!world.logBytes().contains("Command line forcing Profile 'Two Words'") && !deadline.hasExpired() &&
           world.process().state() == QProcess::Running)
        QTest::qWait(50);
    // Read again because the loop can also end at the deadline or when the program stops.
    EXPECT_TRUE(world.logBytes().contains("Command line forcing Profile 'Two Words'"))
        << world.standardError().toStdString();
    EXPECT_EQ(world.process().state(), QProcess::Running) << "the profile's group did not load";
    world.stop();
}

// A switch the program does not know is named on standard error and in the log with the known
// ones; start-up goes on as without it: here no profile is forced, so the (headless) chooser is
// asked and cancelled, and the program ends with status 0.
TEST(Program, UnknownSwitchesAreNamedAndStartUpGoesOn) {
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    ProgramWorld world;
    ASSERT_TRUE(world.isValid());
    // The unknown switches come before /DEBUG=MAX, yet must show up in the log: reporting them has
    // to wait until the debug switch has been read.
    world.start(
        {QStringLiteral("--profile=Demo"), QStringLiteral("/Profle=Demo"), QStringLiteral("/DEBUG=MAX")});
    ASSERT_TRUE(world.process().waitForStarted(10000));
    ASSERT_TRUE(world.process().waitForFinished(20000)) << "still running";
    EXPECT_EQ(world.process().exitCode(), 0);
    const QByteArray err = world.standardError();
    const QByteArray log = world.logBytes();
    // Starts with the quote that closes the switch name, so that prefix, name and this text join
    // into one message.
    const QByteArray known =
        "\" ignored; known switches: /Profile=Name, /DEBUG[=MAX|NORMAL|MEDIUM|NONE|OFF], "
        "--help (-h), --version (-v)";
    for (const char* name : {"--profile=Demo", "/Profle=Demo"}) {
        SCOPED_TRACE(name);
        // Standard error has the "konvel: " prefix and a line feed after the message; the log is
        // searched for the bare message, since its lines have their own layout.
        EXPECT_TRUE(err.contains(QByteArray("konvel: Unknown switch \"") + name + known + "\n"))
            << err.toStdString();
        EXPECT_TRUE(log.contains(QByteArray("Unknown switch \"") + name + known)) << log.toStdString();
    }
    // Searched with its quotes, the form in which an unknown switch is named; the list of known
    // switches has /DEBUG without them.
    EXPECT_FALSE(err.contains("\"/DEBUG=MAX\"")) << "a known switch is not named";
    EXPECT_TRUE(log.contains("No Profile chosen so finished")) << "the chooser was asked, as without them";
}

// No run has a display; they differ in whether a platform is named, and where. Without one the
// program must end with status 1 and its message. Named in the environment or by -platform, it
// gets as far as the chooser, whose cancelling gives 0.
TEST(Program, WithoutADisplayItSaysSoAndExitsWithStatusOneUnlessAPlatformIsNamed) {
    ASSERT_TRUE(QFileInfo(ProgramWorld::programPath()).isExecutable()) << "build the konvel target first";
    const struct {
        const char* what;
        const char* platform; // QT_QPA_PLATFORM
        QStringList arguments;
        int status;
        bool saysNoDisplay;
    } runs[] = {
        {"no display, no platform named", "", {}, 1, true},
        {"no display, the offscreen platform in the environment", "offscreen", {}, 0, false},
        {"no display, -platform offscreen", "", {QStringLiteral("-platform"), QStringLiteral("offscreen")}, 0, false},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        ProgramWorld world;
        ASSERT_TRUE(world.isValid());
        // Empty is unset for Qt as for the program; the headless operator cancels the chooser.
        world.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(r.platform));
        world.setEnvironment(QStringLiteral("DISPLAY"), QString());
        world.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QString());
        world.start(r.arguments);
        ASSERT_TRUE(world.process().waitForStarted(10000));
        ASSERT_TRUE(world.process().waitForFinished(20000)) << "still running";
        const QByteArray err = world.standardError();
        EXPECT_EQ(world.process().exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(world.process().exitCode(), r.status) << err.toStdString();
        // Compares two booleans, so the message must be there in the first run and must be absent
        // in the others.
        EXPECT_EQ(err.contains("konvel: no display: neither DISPLAY nor WAYLAND_DISPLAY is set."), r.saysNoDisplay)
            << err.toStdString();
        if (r.saysNoDisplay) {
            // The program has to give up before it writes anything: not even a log or a profile
            // folder's settings may appear.
            EXPECT_TRUE(world.files().isEmpty()) << world.files().join(QLatin1Char(' ')).toStdString();
        }
    }
}
