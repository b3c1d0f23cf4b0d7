// Parser throughput over a recorded stream of station replies, in both dialects.

#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstring>

#include "benchmain.h"
#include "endpoint/endpoint.h"

namespace {

constexpr int kReplies = 100000;

// The stream as it arrives: replies cut into arrivals of uneven size, cuts inside messages.
QStringList arrivals(const QString& stream) {
    QStringList out;
    qsizetype at = 0;
    int step = 0;
    while (at < stream.size()) {
        const qsizetype size = 700 + (step++ * 389) % 3500;
        out << stream.mid(at, size);
        at += size;
    }
    return out;
}

QString textStream() {
    QString s;
    for (int i = 0; i < kReplies; ++i) {
        switch (i % 4) {
        case 0:
            s += QStringLiteral("SET SYS NM,2,10.1.1.%1:5000\r\n").arg(i % 250);
            break;
        case 1:
            s += QStringLiteral("SET SPLITS COUNTALL,a,%1\r\n").arg(i % 9);
            break;
        case 2:
            s += QStringLiteral("+OK\r\n");
            break;
        default:
            s += QStringLiteral("SET SYS NM,3,10.1.2.%1\n").arg(i % 250);
            break;
        }
    }
    return s;
}

QString xmlStream() {
    QString s;
    for (int i = 0; i < kReplies; ++i)
        s += QStringLiteral(
                 "<status slaves=\"%1\" status=\"ON AIR\" host=\"10.1.1.%2\" port=\"3999\" uid=\"ST-%3\" />")
                 .arg(i % 9)
                 .arg(i % 250)
                 .arg(i % 17);
    return s;
}

void run(benchmark::State& state, qint32 mode, const QString& stream) {
    const QStringList parts = arrivals(stream);
    int events = 0;
    for (auto _ : state) {
        cEndpoint record;
        record.setEndpointMode(mode);
        QObject::connect(&record, &cEndpoint::UpdateConnectedState, [&] { ++events; });
        QObject::connect(&record, &cEndpoint::UpdateDisplay, [&] { ++events; });
        for (const QString& part : parts)
            record.processReturnConnectionString(part);
        benchmark::DoNotOptimize(record.SourceName());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            stream.size()); // characters, one byte each on the wire
    state.SetItemsProcessed(int64_t(state.iterations()) * kReplies);
    state.counters["arrivals"] = double(parts.size());
}

void BM_TextDialect(benchmark::State& state) {
    static const QString stream = textStream();
    run(state, modeOnderaNet35, stream);
}
BENCHMARK(BM_TextDialect)->Unit(benchmark::kMillisecond);

void BM_XmlDialect(benchmark::State& state) {
    static const QString stream = xmlStream();
    run(state, modeRAZSplitSlave, stream);
}
BENCHMARK(BM_XmlDialect)->Unit(benchmark::kMillisecond);

// The bare reference: the same replies as the bytes on the wire, scanned for where each message
// ends (memchr for the line breaks of the text dialect, memmem for the "/>" of the XML dialect),
// in the same arrivals.
void scan(benchmark::State& state, const QString& stream, const char* end) {
    const QByteArray wire = stream.toLatin1();
    const QStringList parts = arrivals(stream);
    const size_t endSize = std::strlen(end);
    for (auto _ : state) {
        qint64 messages = 0;
        for (qsizetype at = 0, part = 0; part < parts.size(); at += parts[part].size(), ++part) {
            const char* p = wire.constData() + at;
            const char* last = p + parts[part].size();
            while (const void* found = endSize == 1 ? std::memchr(p, end[0], size_t(last - p))
                                                    : memmem(p, size_t(last - p), end, endSize)) {
                ++messages;
                p = static_cast<const char*>(found) + endSize;
            }
        }
        benchmark::DoNotOptimize(messages);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * wire.size());
}

void BM_TextScan(benchmark::State& state) {
    static const QString stream = textStream();
    scan(state, stream, "\n");
}
BENCHMARK(BM_TextScan)->Unit(benchmark::kMillisecond);

void BM_XmlScan(benchmark::State& state) {
    static const QString stream = xmlStream();
    scan(state, stream, "/>");
}
BENCHMARK(BM_XmlScan)->Unit(benchmark::kMillisecond);

// The whole stream in one arrival: one cut at the end, no re-scans.
void BM_XmlDialectOneArrival(benchmark::State& state) {
    static const QString stream = xmlStream();
    for (auto _ : state) {
        cEndpoint record;
        record.setEndpointMode(modeRAZSplitSlave);
        record.processReturnConnectionString(stream);
        benchmark::DoNotOptimize(record.SourceName());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
}
BENCHMARK(BM_XmlDialectOneArrival)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchMain::runCore(argc, argv);
}
