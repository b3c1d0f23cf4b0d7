/*
 * Turns the bytes of a salvo file into checked records and back, and moves them between memory and
 * disk. Reading has two stages: a small recursive JSON parser builds a tree of nodes that remember
 * their lines, then the tree is walked, its shapes and types are checked, and the wanted text is
 * copied into the result. The first fault found in either stage ends the reading with a refusal
 * that names the file and a line, and no salvos come with it. Writing builds the whole document in
 * memory first and then replaces the file in one call. Nothing is kept between calls.
 */
#include "profile/salvofile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cmath>
#include <memory>
#include <optional>

#include "outside/regularfile.h"
#include "outside/wholefile.h"

namespace Salvos {

namespace {

// A JSON value with the line it starts on: QJsonDocument keeps no positions, and a refusal
// names the line.
struct Node {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    int line = 1;
    // Filled for String nodes only; a number or boolean is checked while parsing and its value
    // dropped.
    QString text;
    std::vector<Node> items;    // an array's, or an object's values
    std::vector<QString> names; // an object's field names, in file order, beside its values

    // Returns the first field of that name, or null; a node that is no object has no names and so
    // gives null. The pointer leads into items and lasts only while the node is unchanged.
    const Node* member(const char* key) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == QLatin1String(key))
                return &items[i];
        return nullptr;
    }
};

// The words are chosen to complete "must be text, not ...", as in "must be text, not a number".
const char* typeName(Node::Type type) {
    switch (type) {
    case Node::Type::Null:
        return "null";
    case Node::Type::Bool:
        return "true or false";
    case Node::Type::Number:
        return "a number";
    case Node::Type::String:
        return "text";
    case Node::Type::Array:
        return "a list";
    case Node::Type::Object:
        return "an object";
    }
    return "";
}

// Recursive descent over borrowed bytes, which must outlive the parser. m_p only moves forward: a
// method starts at it and leaves it just behind what it consumed. A failure stops everything at
// once, so m_line still tells where it happened. One object parses one document.
class Parser {
public:
    explicit Parser(const QByteArray& bytes)
        : m_p(bytes.constData())
        , m_end(bytes.constData() + bytes.size()) {}

    std::optional<Node> document() {
        skipSpace();
        Node root;
        if (!value(root, 0))
            return std::nullopt;
        // A line break at the end of the file is allowed; anything else behind the root value is
        // refused.
        skipSpace();
        if (m_p != m_end)
            return fail("text after the end of the document");
        return root;
    }

    int line() const { return m_line; }
    const QString& error() const { return m_error; }

private:
    // Bounds the recursion, and with it the stack a hostile or broken file can use up. The root
    // has depth 0, so 65 lists inside one another still pass when the innermost is empty, and a
    // 66th is refused.
    static constexpr int kMaxDepth = 64;

    // Keeps the first message, the one nearest the cause. The nullopt lets document() return the
    // call directly; failed() does the same for the methods that return bool.
    std::nullopt_t fail(const char* what) {
        if (m_error.isEmpty())
            m_error = QLatin1String(what);
        return std::nullopt;
    }
    bool failed(const char* what) {
        fail(what);
        return false;
    }

    // The only place where lines are counted. That is enough because a raw line break inside a
    // text is refused. "\r\n" counts once, through its '\n'.
    void skipSpace() {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n')) {
            if (*m_p == '\n')
                ++m_line;
            ++m_p;
        }
    }

    // Does not look at what follows the word: in "nullx" the 'x' is refused by the caller, which
    // expects a separator or the end.
    bool literal(const char* word) {
        const qsizetype n = qsizetype(qstrlen(word));
        if (m_end - m_p < n || qstrncmp(m_p, word, n) != 0)
            return failed("not JSON");
        m_p += n;
        return true;
    }

    bool value(Node& node, int depth) {
        if (depth > kMaxDepth)
            return failed("nested too deeply");
        // Taken before anything is consumed; the callers have already skipped the space, so this
        // is the line the value starts on, even when it ends many lines further down.
        node.line = m_line;
        if (m_p == m_end)
            return failed("the document ends too early");
        switch (*m_p) {
        case '{':
            node.type = Node::Type::Object;
            return object(node, depth);
        case '[':
            node.type = Node::Type::Array;
            return array(node, depth);
        case '"':
            node.type = Node::Type::String;
            return string(node.text);
        case 't':
            node.type = Node::Type::Bool;
            return literal("true");
        case 'f':
            node.type = Node::Type::Bool;
            return literal("false");
        case 'n':
            node.type = Node::Type::Null;
            return literal("null");
        default:
            // Any other character lands here too; number() refuses it as "not JSON" when no digit
            // is found.
            node.type = Node::Type::Number;
            return number();
        }
    }

    bool number() {
        const char* start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        // No leading zeros: "01" is not a JSON number.
        if (m_p != m_end && *m_p == '0' && m_end - m_p > 1 && m_p[1] >= '0' && m_p[1] <= '9')
            return failed("not JSON");
        // Consumes a run of digits and tells whether there was at least one, so "-", "1." and "1e"
        // are all refused.
        auto digits = [this] {
            const char* from = m_p;
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p != from;
        };
        if (!digits())
            return failed("not JSON");
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return failed("not JSON");
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return failed("not JSON");
        }
        // Beyond a double's range no JSON reader agrees on its value.
        bool ok = false;
        // Converted only to test the range: "1e400" is well formed but refused here. The value
        // itself is not stored.
        const double value = QByteArray(start, m_p - start).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return failed("a number out of range");
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Collects the text as UTF-8 bytes, with escapes already replaced by their bytes, and decodes
    // it once at the end, so a character of several bytes is never decoded in pieces.
    bool string(QString& out) {
        ++m_p; // the opening quote
        QByteArray raw;
        while (true) {
            if (m_p == m_end)
                return failed("a text without its closing quote");
            const char c = *m_p++;
            if (c == '"')
                break;
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // every non-ASCII letter would pass for a control character.
            if (static_cast<unsigned char>(c) < 0x20)
                return failed("a control character inside a text");
            if (c != '\\') {
                raw += c;
                continue;
            }
            if (m_p == m_end)
                return failed("a text without its closing quote");
            const char e = *m_p++;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                raw += e;
                break;
            case 'b':
                raw += '\b';
                break;
            case 'f':
                raw += '\f';
                break;
            case 'n':
                raw += '\n';
                break;
            case 'r':
                raw += '\r';
                break;
            case 't':
                raw += '\t';
                break;
            case 'u': {
                // Reads four hex digits and moves on only when all are good: "00e9" gives 0, 0,
                // 14, then 14 * 16 + 9 = 233.
                auto unit = [this](char16_t& u) {
                    if (m_end - m_p < 4)
                        return false;
                    int v = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = hex(m_p[i]);
                        if (h < 0)
                            return false;
                        v = v * 16 + h;
                    }
                    m_p += 4;
                    u = char16_t(v);
                    return true;
                };
                char16_t units[2] = {};
                if (!unit(units[0]))
                    return failed("a bad \\u escape");
                qsizetype count = 1;
                if (QChar::isHighSurrogate(units[0])) {
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return failed("a bad \\u escape");
                    m_p += 2;
                    if (!unit(units[1]) || !QChar::isLowSurrogate(units[1]))
                        return failed("a bad \\u escape");
                    count = 2;
                } else if (QChar::isLowSurrogate(units[0])) {
                    return failed("a bad \\u escape");
                }
                raw += QString(reinterpret_cast<const QChar*>(units), count).toUtf8();
                break;
            }
            default:
                return failed("a bad escape in a text");
            }
        }
        // Stateless makes a sequence cut off at the end of the text an error, instead of being
        // held back for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = decoder(raw);
        // Meaningful only after the assignment above, which does the decoding.
        if (decoder.hasError())
            return failed("a text that is not UTF-8");
        return true;
    }

    bool array(Node& node, int depth) {
        ++m_p;
        skipSpace();
        // The empty list is accepted only here. After a comma a value must follow, so "[1,]" is
        // refused.
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        while (true) {
            Node item;
            if (!value(item, depth + 1))
                return false;
            node.items.push_back(std::move(item));
            skipSpace();
            if (m_p == m_end)
                return failed("the document ends too early");
            if (*m_p == ']') {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return failed("a ',' or ']' is missing");
            ++m_p;
            skipSpace();
        }
    }

    bool object(Node& node, int depth) {
        ++m_p;
        skipSpace();
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        while (true) {
            if (m_p == m_end)
                return failed("the document ends too early");
            // Also catches a comma before the closing brace: in {"a":1,} the '}' stands where a
            // name must begin.
            if (*m_p != '"')
                return failed("a field name is missing");
            QString key;
            if (!string(key))
                return false;
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                return failed("a ':' is missing");
            ++m_p;
            skipSpace();
            Node item;
            if (!value(item, depth + 1))
                return false;
            // Names and values are added together, so the same index in both vectors is the same
            // field. A repeated name is kept as well, for twice() to find.
            node.names.push_back(std::move(key));
            node.items.push_back(std::move(item));
            skipSpace();
            if (m_p == m_end)
                return failed("the document ends too early");
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return failed("a ',' or '}' is missing");
            ++m_p;
            skipSpace();
        }
    }

    // The end is told by m_end alone, as the bytes may contain NUL; compare with it before reading
    // through m_p.
    const char* m_p;
    const char* m_end;
    int m_line = 1;
    QString m_error;
};

// A field this file reads, given twice: which copy counts would be a guess.
const Node* twice(const Node& object, std::initializer_list<const char*> fields) {
    // Gives back the second copy, so the refusal names the line of the repetition. Fields not
    // listed may be repeated freely.
    for (const char* field : fields) {
        int seen = 0;
        for (size_t i = 0; i < object.names.size(); ++i)
            if (object.names[i] == QLatin1String(field) && ++seen == 2)
                return &object.items[i];
    }
    return nullptr;
}

// Finds the name by the address of the value, so it must be the very node inside the object, not a
// copy.
QString twiceText(const Node& object, const Node& value) {
    for (size_t i = 0; i < object.names.size(); ++i)
        if (&object.items[i] == &value)
            return QStringLiteral("\"%1\" is given twice").arg(object.names[i]);
    return QString();
}

// Starts from a fresh result, so salvos read before the fault are dropped and ok stays false.
ReadResult refused(const QString& fileName, int line, const QString& why) {
    ReadResult r;
    r.problem = QStringLiteral("'%1', line %2: %3").arg(fileName).arg(line).arg(why);
    return r;
}

// The value of a field that must be non-empty text; an error text when it is not.
QString textField(const Node& object, const char* key, const char* what, QString& out, int& line) {
    const Node* value = object.member(key);
    // Set before any check, so the caller has a line for each refusal; a missing field is reported
    // at the start of its object.
    line = value ? value->line : object.line;
    if (!value)
        return QStringLiteral("%1 has no \"%2\"").arg(QLatin1String(what), QLatin1String(key));
    if (value->type != Node::Type::String)
        return QStringLiteral("\"%1\" must be text, not %2")
            .arg(QLatin1String(key), QLatin1String(typeName(value->type)));
    // Text of blanks alone counts as empty, but accepted text is stored untrimmed: " A " keeps its
    // blanks.
    if (value->text.trimmed().isEmpty())
        return QStringLiteral("\"%1\" must not be empty").arg(QLatin1String(key));
    out = value->text;
    return QString();
}

} // namespace

QString fileIn(const QString& profileFolder) {
    return profileFolder + QStringLiteral("/Salvos.json");
}

ReadResult parse(const QByteArray& bytes, const QString& fileName) {
    Parser parser(bytes);
    const std::optional<Node> root = parser.document();
    if (!root)
        return refused(fileName, parser.line(),
                       QStringLiteral("not JSON (") + parser.error() + QLatin1Char(')'));
    if (root->type != Node::Type::Object)
        return refused(fileName, root->line,
                       QStringLiteral("the document must be an object, not %1")
                           .arg(QLatin1String(typeName(root->type))));
    // Comes before member(), which would silently take the first of two copies; the entries and
    // routes below are checked in the same order.
    if (const Node* again = twice(*root, {"salvos"}))
        return refused(fileName, again->line, twiceText(*root, *again));
    ReadResult result;
    // Set early because an object without "salvos" is a sound file with an empty list.
    result.ok = true;
    const Node* list = root->member("salvos");
    if (!list)
        return result; // no salvos yet
    if (list->type != Node::Type::Array)
        return refused(
            fileName, list->line,
            QStringLiteral("\"salvos\" must be a list, not %1").arg(QLatin1String(typeName(list->type))));
    for (const Node& entry : list->items) {
        if (entry.type != Node::Type::Object)
            return refused(
                fileName, entry.line,
                QStringLiteral("a salvo must be an object, not %1").arg(QLatin1String(typeName(entry.type))));
        if (const Node* again = twice(entry, {"name", "group", "routes"}))
            return refused(fileName, again->line, twiceText(entry, *again));
        Salvo salvo;
        int line = entry.line;
        if (QString why = textField(entry, "name", "a salvo", salvo.name, line); !why.isEmpty())
            return refused(fileName, line, why);
        if (QString why = textField(entry, "group", "a salvo", salvo.group, line); !why.isEmpty())
            return refused(fileName, line, why);
        const Node* routes = entry.member("routes");
        // The field must be there, though its list may be empty: a salvo without routes is
        // accepted.
        if (!routes)
            return refused(fileName, entry.line, QStringLiteral("a salvo has no \"routes\""));
        if (routes->type != Node::Type::Array)
            return refused(fileName, routes->line,
                           QStringLiteral("\"routes\" must be a list, not %1")
                               .arg(QLatin1String(typeName(routes->type))));
        for (const Node& item : routes->items) {
            if (item.type != Node::Type::Object)
                return refused(fileName, item.line,
                               QStringLiteral("a route must be an object, not %1")
                                   .arg(QLatin1String(typeName(item.type))));
            if (const Node* again = twice(item, {"destination", "source"}))
                return refused(fileName, again->line, twiceText(item, *again));
            Route route;
            if (QString why = textField(item, "destination", "a route", route.destination, line);
                !why.isEmpty())
                return refused(fileName, line, why);
            if (QString why = textField(item, "source", "a route", route.source, line); !why.isEmpty())
                return refused(fileName, line, why);
            // Routes keep their file order, and two with the same destination are both kept.
            salvo.routes.push_back(std::move(route));
        }
        result.salvos.push_back(std::move(salvo));
    }
    return result;
}

ReadResult read(const QString& path) {
    const RegularFile::Kind kind = RegularFile::kindOf(path);
    // Asked before opening, so that a profile without the file gives an empty success rather than
    // a refusal.
    if (kind == RegularFile::Kind::Missing) {
        ReadResult r;
        r.ok = true;
        r.missing = true;
        return r;
    }
    QFile file;
    QString reason;
    ReadResult r;
    if (!RegularFile::openForReading(file, path, &reason)) {
        r.problem = QStringLiteral("'%1' cannot be read: %2").arg(path, reason);
        return r;
    }
    // One byte past the limit tells a file that is too large, whatever its size says.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // The limit is 10485760 bytes, and one more was asked for: a file of exactly the limit passes,
    // a longer one yields 10485761 bytes and stops here.
    if (bytes.size() > kMaxFileBytes) {
        r.problem = QStringLiteral("'%1' is larger than %2 MB").arg(path).arg(kMaxFileBytes / (1024 * 1024));
        return r;
    }
    // A read that breaks off can still return the bytes it got; without this check that part would
    // be parsed as if it were the whole file.
    if (file.error() != QFileDevice::NoError) {
        r.problem = QStringLiteral("'%1' cannot be read: %2").arg(path, file.errorString());
        return r;
    }
    return parse(bytes, path);
}

// Lists keep their order, while QJsonObject sorts its fields by name, so "group" comes before
// "name" in the file. Texts are not checked here: a blank name would be written, and parse() would
// then refuse the file.
QByteArray toJson(const std::vector<Salvo>& salvos) {
    QJsonArray list;
    for (const Salvo& s : salvos) {
        QJsonArray routes;
        for (const Route& r : s.routes)
            routes.append(QJsonObject{{QStringLiteral("destination"), r.destination},
                                      {QStringLiteral("source"), r.source}});
        list.append(QJsonObject{{QStringLiteral("name"), s.name},
                                {QStringLiteral("group"), s.group},
                                {QStringLiteral("routes"), routes}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("salvos"), list}}).toJson(QJsonDocument::Indented);
}

// Only what the salvos hold is written, so unknown fields that parse() skipped in the old file are
// lost.
bool write(const QString& path, const std::vector<Salvo>& salvos, QString* reason) {
    // Shared by the operators of the profile: an existing file keeps its permissions.
    const QFileDevice::Permissions permissions =
        QFileInfo::exists(path) ? QFile::permissions(path)
                                : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                   QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    return WholeFile::replace(path, toJson(salvos), permissions, reason);
}

// The group must match exactly, the name in any case: "Morning" finds "morning" of the same group.
// parse() lets such twins through, and the first one wins. The index holds only until the vector
// changes.
int find(const std::vector<Salvo>& salvos, const QString& group, const QString& name) {
    for (size_t i = 0; i < salvos.size(); ++i)
        if (salvos[i].group == group && salvos[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace Salvos
