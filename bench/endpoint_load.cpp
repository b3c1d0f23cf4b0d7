// Loading group files and spreading marks over large trees.

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

#include "benchmain.h"
#include "endpoint/group.h"

namespace {

// 1,000 sources; a destination tree of 4,000 records, six levels deep.
QByteArray largeGroup() {
    QByteArray xml =
        "<?xml version=\"1.0\"?>\n<Group name=\"Large\">\n<Sources name=\"all\" visible=\"1\">\n";
    for (int i = 0; i < 1000; ++i)
        xml += "<source name=\"Source " + QByteArray::number(i) +
               "\" visible=\"1\" mode=\"onderanet35\"><address>10.1." + QByteArray::number(i / 250) + "." +
               QByteArray::number(i % 250) +
               "</address><port>5000</port><logofile>s.gif</logofile></source>\n";
    xml += "</Sources>\n<Destinations>\n";
    // Levels: 1 root, 3, 12, 60, 300, and 3,624 leaves (12 or 13 under each): 4,000 records in all.
    int made = 0;
    int levelFour = 0;
    // Writes one record with its whole subtree between the start and end tags, so names are
    // numbered parent first. It is a std::function because it has to call itself.
    const std::function<void(int)> addDestination = [&](int level) {
        ++made;
        xml += "<destination name=\"D" + QByteArray::number(made) +
               "\" visible=\"1\" mode=\"rcssplitslave\">"
               "<address>10.2.0." +
               QByteArray::number(made % 250) + "</address><port>3999</port>";
        static const int fanOut[] = {3, 4, 5, 5};
        // Levels 0 to 3 take their count from fanOut. The 300 records of level 4 get 12 children
        // each and the first 24 of them one more: 3,600 + 24 = 3,624. Level 5 gets none, which
        // ends the recursion.
        const int children = level < 4 ? fanOut[level] : level == 4 ? 12 + (levelFour++ < 24 ? 1 : 0) : 0;
        for (int i = 0; i < children; ++i)
            addDestination(level + 1);
        xml += "</destination>\n";
    };
    addDestination(0);
    xml += "</Destinations>\n</Group>\n";
    return xml;
}

// Built on first use and then shared, so the benchmarks all load the same bytes. Each of them asks
// for it before its timed loop.
const QByteArray& largeGroupXml() {
    static const QByteArray xml = largeGroup();
    return xml;
}

void BM_LoadLargeGroup(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Large.xml"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(largeGroupXml());
    file.close();
    int records = 0;
    for (auto _ : state) {
        // The group is local to the iteration, so the time covers destroying the tree as well as
        // loading it.
        cGroup group;
        if (!group.LoadFile(path))
            state.SkipWithError("load failed");
        // The two ones add the source and destination group records themselves to the counts below
        // them.
        records = 1 + group.mclsSourceGroup()->NumberChildGenerations() + 1 +
                  group.mclsDestinationGroup()->NumberChildGenerations();
        benchmark::DoNotOptimize(group.mclsDestinationGroup());
    }
    state.counters["records"] = records;
    state.counters["fileKiB"] = double(largeGroupXml().size()) / 1024.0;
}
BENCHMARK(BM_LoadLargeGroup)->Unit(benchmark::kMillisecond);

void BM_LoadProfileOf50(benchmark::State& state) {
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 50; ++i) {
        paths << dir.filePath(QStringLiteral("Group%1.xml").arg(i));
        // The file is closed when it leaves scope at the end of each round, so its buffered data
        // is written out before the loading starts.
        QFile file(paths.back());
        file.open(QIODevice::WriteOnly);
        file.write(largeGroupXml());
    }
    for (auto _ : state) {
        // All 50 groups are held at once, as a profile would hold them, and released within the
        // timed iteration.
        std::vector<std::unique_ptr<cGroup>> groups;
        for (const QString& path : paths) {
            groups.push_back(std::make_unique<cGroup>());
            groups.back()->LoadFile(path);
        }
        benchmark::DoNotOptimize(groups.data());
    }
}
BENCHMARK(BM_LoadProfileOf50)->Unit(benchmark::kMillisecond);

void BM_SpreadHighlitFromDestinationRoot(benchmark::State& state) {
    cGroup group;
    group.LoadXml(largeGroupXml(), QStringLiteral("Large.xml"));
    cEndpoint* root = group.mclsDestinationGroup();
    int events = 0;
    const auto count = [&events] { ++events; };
    // Connects the counter to a record and then to everything below it. ChildEndpoints counts from
    // 1.
    std::function<void(cEndpoint*)> watch = [&](cEndpoint* r) {
        QObject::connect(r, &cEndpoint::HighlitRaised, count);
        for (int i = 1; i <= r->NumberChildEndPoints(); ++i)
            watch(r->ChildEndpoints(i));
    };
    watch(root);
    // The value flips each time, so every iteration after the first asks for a change instead of
    // repeating the last setting.
    bool on = true;
    for (auto _ : state) {
        // Reset per iteration, so the counter reports the events of the last spread, not a sum.
        events = 0;
        root->setHighlit(on);
        on = !on;
    }
    state.counters["records"] = 1 + root->NumberChildGenerations();
    state.counters["events"] = events;
}
BENCHMARK(BM_SpreadHighlitFromDestinationRoot)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchMain::runCore(argc, argv);
}
