#pragma once
// The profile's salvos: named sets of routes (destination name -> source name) of one group, kept
// in Salvos.json in the profile folder, so every operator of the profile shares them.
//
// The file is read whole (at most kMaxFileBytes) and written whole through WholeFile, or not at all.
// A file from another hand is taken as far as it is sound: unknown fields are ignored, a value of
// the wrong type refuses the whole file, naming the file and the line. Names are kept as text.

#include <QByteArray>
#include <QString>
#include <vector>

namespace Salvos {

struct Route {
    QString destination;
    QString source;
};

struct Salvo {
    QString name;
    QString group;
    std::vector<Route> routes;
};

constexpr qint64 kMaxFileBytes = 10 * 1024 * 1024;
constexpr int kMaxNameLength = 100;

struct ReadResult {
    bool ok = false;      // salvos holds what the file says
    bool missing = false; // no file yet: ok, and no salvos
    std::vector<Salvo> salvos;
    // Why the file was refused: "'/p/Salvos.json', line 4: \"source\" must be text".
    QString problem;
};

// Salvos.json in a profile folder.
QString fileIn(const QString& profileFolder);

// The bytes of a file, named in a refusal by `fileName`.
ReadResult parse(const QByteArray& bytes, const QString& fileName);
// The file at path; a missing file is an empty list.
ReadResult read(const QString& path);

QByteArray toJson(const std::vector<Salvo>& salvos);
// Replaces the file whole; false with the reason when it could not.
bool write(const QString& path, const std::vector<Salvo>& salvos, QString* reason);

// The first salvo of that group with that name, or -1.
int find(const std::vector<Salvo>& salvos, const QString& group, const QString& name);

} // namespace Salvos
