/*
 * Gives a fuzz target one process-wide world, built on first use, and turns raw input bytes into
 * the arrivals to feed. fuzzInitialize has to run before fuzzScratchFolder, which reads the path
 * of the folder created there; it also installs the operator double whose count
 * takeOperatorMessageCount returns and resets. planReplies uses none of that state, so the same
 * bytes always give the same plan.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "outside/appservices.h"
#include "outside/operatorservice.h"

namespace {

// Counts what the loader would have shown the operator; shows nothing, cancels every question and
// answers No.
class SilentOperator : public OperatorService {
public:
    void messageBox(const QString&, MsgIcon, const QString&) override { ++messages; }
    bool askYesNo(const QString&, const QString&, QObject*) override { return false; }
    bool inputBox(const InputRequest&, QString& result) override {
        result.clear();
        return true;
    }
    QString chooseProfile(const QStringList&, const QString&) override { return QString(); }
    QString chooseFromList(const QString&, const QList<ChooserEntry>&, const QString&, QObject*) override {
        return QString();
    }
    bool startProgram(const QString&, const QStringList&) override { return false; }
    bool openUrl(const QString&) override { return false; }
    int messages = 0;
};

struct World {
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<QCoreApplication> app;
    SilentOperator silent;
    // QCoreApplication keeps references to argc and argv, so both live here as long as app does;
    // the null ends the list as in main.
    int argc = 1;
    char name[16] = "konvel-fuzz";
    char* argv[2] = {name, nullptr};
};

World& world() {
    static World* w = new World; // never destroyed: targets run until the process ends
    return *w;
}

} // namespace

void fuzzInitialize(int*, char***) {
    World& w = world();
    if (w.app)
        return;
    // The folder and the variables come before the application object and AppServices, so that an
    // XDG path looked up from there on already lies under the temporary root.
    w.folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/konvel-fuzz-XXXXXX"));
    const QString root = w.folder->path();
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        qputenv(name, (root + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (root + QLatin1String("/etc-xdg")).toUtf8());
    qputenv("XDG_DATA_DIRS", (root + QLatin1String("/usr-share")).toUtf8());
    QDir().mkpath(root + QStringLiteral("/scratch"));
    w.app = std::make_unique<QCoreApplication>(w.argc, w.argv);
    AppServices::instance().AttachApplication(w.app.get());
    AppServices::instance().setDebugLevel(0);
    setOperatorService(&w.silent);
}

QString fuzzScratchFolder() {
    return world().folder->path() + QStringLiteral("/scratch");
}

int takeOperatorMessageCount() {
    const int n = world().silent.messages;
    world().silent.messages = 0;
    return n;
}

ReplyPlan planReplies(const uint8_t* data, size_t size) {
    ReplyPlan plan;
    size_t pos = 0;
    // Past the end of the input a header byte reads as 0, so an empty input still gives a plan:
    // one repeat and no arrivals.
    const auto next = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };
    const uint8_t flags = next();
    plan.utf8 = flags & 0x01;
    plan.reentrant = flags & 0x02;
    plan.deleteInHandler = flags & 0x04;
    plan.repeats = 1 + ((flags >> 3) & 0x03);
    plan.secondMode = flags & 0x20;
    plan.deleteAtEvent = next();
    const int splitCount = next() % 16;
    std::vector<int> lengths;
    for (int i = 0; i < splitCount; ++i) {
        // Read in a statement of its own, since the operands of | have no fixed order and the low
        // byte must come first: bytes 0x02, 0x01 give 258.
        const int low = next();
        lengths.push_back(low | (next() << 8));
    }
    const char* payload = reinterpret_cast<const char*>(data + pos);
    const qsizetype payloadSize = qsizetype(size - qMin(pos, size));
    plan.text =
        plan.utf8 ? QString::fromUtf8(payload, payloadSize) : QString::fromLatin1(payload, payloadSize);

    // Cut the decoded text, so a split never changes what the characters are.
    for (int r = 0; r < plan.repeats; ++r) {
        // Lengths 2, 0, 3 cut "abcdef" into "ab", "", "cde" and "f": turn wraps round to the 2,
        // and mid stops at the end of the text. Both counters restart here, so all repeats are cut
        // alike.
        qsizetype at = 0;
        size_t turn = 0;
        // An empty arrival does not move at, so without this count the lengths 0, 0 would loop
        // forever; with it they give "", "" and then the whole text.
        int emptyInRow = 0;
        while (at < plan.text.size()) {
            const int length = lengths.empty() ? int(plan.text.size()) : lengths[turn++ % lengths.size()];
            if (length == 0) {
                plan.arrivals << QString();
                // Only zero lengths: hand over the rest in one piece.
                if (++emptyInRow >= int(lengths.size())) {
                    plan.arrivals << plan.text.mid(at);
                    break;
                }
                continue;
            }
            emptyInRow = 0;
            plan.arrivals << plan.text.mid(at, length);
            at += length;
        }
    }
    return plan;
}
