// Group files: whatever the loader accepts must give two well-formed trees, and the quick reading
// of plain documents builds exactly what the full XML reader builds, or leaves the text to it.

#include <QByteArray>
#include <algorithm>
#include <vector>

#include "endpoint/group.h"
#include "fuzzsupport.h"

namespace {

struct TreeFacts {
    int records = 0;
    int deepest = 0;
};

// Walks a tree without recursion: each record's parent is the record above it, children are
// within the 16-bit bound, and nesting stays within what the loader allows.
void checkTree(cEndpoint* root, TreeFacts& facts) {
    struct Step {
        cEndpoint* record;
        int depth;
    };
    std::vector<Step> todo{{root, 1}};
    while (!todo.empty()) {
        const Step step = todo.back();
        todo.pop_back();
        ++facts.records;
        facts.deepest = std::max(facts.deepest, step.depth);
        FUZZ_CHECK(step.depth <= cEndpoint::kMaxTreeDepth + 1, "a record %d levels deep", step.depth);
        const cEndpoint& r = *step.record;
        const int n = r.NumberChildEndPoints();
        FUZZ_CHECK(n >= 0 && n <= cEndpoint::kMaxChildren, "%d children", n);
        FUZZ_CHECK(r.ChildEndpoints(0) == nullptr, "a child numbered 0");
        FUZZ_CHECK(n == cEndpoint::kMaxChildren || r.ChildEndpoints(qint16(n + 1)) == nullptr,
                   "a child beyond %d", n);
        FUZZ_CHECK(r.VisibleState() >= 0 && r.VisibleState() <= 2, "VisibleState %d", r.VisibleState());
        const qint32 mode = r.EndpointMode();
        FUZZ_CHECK(mode == modeDisplay || mode == modeOndera35 || mode == modeOnderaNet35 ||
                       mode == modeRAZSplitMaster || mode == modeRAZSplitSlave,
                   "EndpointMode %d", mode);
        FUZZ_CHECK(r.ChildOrientation() == 0 || r.ChildOrientation() == 1, "ChildOrientation %d",
                   r.ChildOrientation());
        FUZZ_CHECK(r.EndpointType() == endpointSource || r.EndpointType() == endpointDestination,
                   "EndpointType %d", r.EndpointType());
        for (int i = 1; i <= n; ++i) {
            cEndpoint* child = r.ChildEndpoints(i);
            FUZZ_CHECK(child != nullptr, "child %d of %d missing", int(i), n);
            FUZZ_CHECK(child->ParentEndpoint() == step.record, "child %d does not name its parent", int(i));
            todo.push_back({child, step.depth + 1});
        }
    }
}

// The routines the window runs over every loaded tree.
void exercise(cEndpoint* root) {
    FUZZ_CHECK(root->ParentEndpoint() == nullptr, "a root with a parent");
    FUZZ_CHECK(root->TotalNumberChildEndPoints() >= 0, "negative total");
    FUZZ_CHECK(root->NumberChildGenerations() >= 0, "negative generations");
    FUZZ_CHECK(root->MaxNumberHorizSiblings() >= 0, "negative siblings");
    (void)root->labelText();
    (void)root->GetEndpointByAddress(root->IPAddress(), root->IPPort());
    root->setSelected(true);
    root->setHighlit(true);
    if (cEndpoint* child = root->ChildEndpoints(1)) {
        child->setSelected(false);
        child->setHighlit(false);
    }
    root->setSelected(false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString quick = describeGroupFileReading(xml, GroupFileReading::Quick);
    if (!quick.isEmpty()) {
        const QString reader = describeGroupFileReading(xml, GroupFileReading::Reader);
        FUZZ_CHECK(reader == QStringLiteral("result 0\n") + quick, "the quick reading differs:\n%s\nfrom the reader's:\n%s",
                   qPrintable(quick), qPrintable(reader));
    }
    cGroup group;
    // A failed load may leave the trees of an earlier group element: they must be sound too.
    (void)group.LoadXml(xml, QStringLiteral("Fuzz.xml"));
    takeOperatorMessageCount();
    TreeFacts facts;
    for (cEndpoint* root : {group.mclsSourceGroup(), group.mclsDestinationGroup()}) {
        if (!root)
            continue;
        checkTree(root, facts);
        exercise(root);
    }
    return 0;
}
