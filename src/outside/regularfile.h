#pragma once
// Files named by outside data are opened only when they are regular files. A FIFO blocks the
// open (and the window with it) until someone writes, a device can stream without end; a link is
// judged by what it points to.

#include <QString>

class QFile;

namespace RegularFile {

enum class Kind { Missing, Regular, Folder, Other };

// What the path names, following links. Nothing is opened.
Kind kindOf(const QString& path);

// Why the path cannot be opened as a regular file ("" for a regular file), for messages.
QString problemOf(Kind kind);

// Opens a regular file for reading. False with the reason when the path is missing, is not a
// regular file or cannot be opened. Never blocks, even when the path turns into a FIFO between
// the check and the open.
bool openForReading(QFile& file, const QString& path, QString* reason = nullptr);

} // namespace RegularFile
