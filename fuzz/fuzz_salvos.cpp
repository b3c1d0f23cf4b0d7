// Salvos.json of any content: the reader never fails on it; what it accepts Qt's own JSON reader
// reads as the same salvos; a refusal names the file and a line inside it; and what the panel
// writes of accepted salvos reads back as the same salvos.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fuzzsupport.h"
#include "profile/salvofile.h"

namespace {

bool same(const std::vector<Salvos::Salvo>& a, const std::vector<Salvos::Salvo>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].group != b[i].group || a[i].routes.size() != b[i].routes.size())
            return false;
        for (size_t k = 0; k < a[i].routes.size(); ++k)
            if (a[i].routes[k].destination != b[i].routes[k].destination ||
                a[i].routes[k].source != b[i].routes[k].source)
                return false;
    }
    return true;
}

// The salvos as Qt's reader sees the same bytes.
std::vector<Salvos::Salvo> throughQt(const QJsonDocument& document) {
    std::vector<Salvos::Salvo> out;
    for (const QJsonValue& entry : document.object().value(QStringLiteral("salvos")).toArray()) {
        const QJsonObject o = entry.toObject();
        Salvos::Salvo s{
            o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("group")).toString(), {}};
        for (const QJsonValue& route : o.value(QStringLiteral("routes")).toArray())
            s.routes.push_back({route.toObject().value(QStringLiteral("destination")).toString(),
                                route.toObject().value(QStringLiteral("source")).toString()});
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = QStringLiteral("/p/Salvos.json");
    const Salvos::ReadResult read = Salvos::parse(bytes, name);
    if (!read.ok) {
        FUZZ_CHECK(read.problem.startsWith(QStringLiteral("'/p/Salvos.json', line ")), "%s",
                   qPrintable(read.problem));
        const int line =
            read.problem.section(QStringLiteral(", line "), 1).section(QLatin1Char(':'), 0, 0).toInt();
        FUZZ_CHECK(line >= 1 && line <= bytes.count('\n') + 1, "line %d of %lld", line,
                   bytes.count('\n') + 1);
        return 0;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject(),
               "Qt refuses what was accepted: %s", qPrintable(error.errorString()));
    FUZZ_CHECK(same(read.salvos, throughQt(document)), "Qt reads other salvos");
    const Salvos::ReadResult again = Salvos::parse(Salvos::toJson(read.salvos), name);
    FUZZ_CHECK(again.ok && same(again.salvos, read.salvos), "what was written reads back otherwise: %s",
               qPrintable(again.problem));
    return 0;
}
