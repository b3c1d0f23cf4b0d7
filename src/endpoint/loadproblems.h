#pragma once
// Problems met while loading one group file. The first kShownBoxes are shown one box each; the
// rest are counted and told in one closing box, so a damaged file cannot bury the operator under
// thousands of boxes. Every problem goes to the debug log, shown or not.

#include <QString>
#include <vector>

#include "endpoint/group.h"
#include "outside/operatorservice.h"
#include "support/debuglog.h"

class GroupProblemReport {
public:
    static constexpr int kShownBoxes = 10;

    // Collects the problems reported on this thread until it is destroyed.
    explicit GroupProblemReport(const QString& fileName);
    // Shows the closing box when problems were held back.
    ~GroupProblemReport();
    GroupProblemReport(const GroupProblemReport&) = delete;
    GroupProblemReport& operator=(const GroupProblemReport&) = delete;

    int problems() const { return m_problems; }
    // "…and 2,990 more problems in 'X'; see the debug log".
    static QString closingText(int heldBack, const QString& fileName);

private:
    friend void reportGroupProblem(const QString& text, MsgIcon icon);
    QString m_fileName;
    int m_problems = 0;
    GroupProblemReport* m_outer = nullptr;
};

// One problem of the group file being loaded: a box while the file's share lasts, a log line
// always. Without a report in force, a box and a log line.
void reportGroupProblem(const QString& text, MsgIcon icon);

// A log line of the group loader, at a level as DebugPrint takes it; under a QuietLoad it is kept
// instead.
void logGroupLoad(const QString& text, int level = dbmNormal);

// The loader's lines about an endpoint element: "<tag> being searched", "End <tag>", "<tag>: <name>"
// and "End : <tag>: <name>".
enum class ElementLine { BeingSearched, End, Named, EndNamed };
QString elementLineText(ElementLine form, QStringView tag, QStringView name);
// The same, under a QuietLoad kept as the element, and spelled out only if it is written.
void logElementLine(const GroupFileNode& element, ElementLine form, int level);

struct LoadLogLine {
    QString text; // a line as written, or one of form about element
    GroupFileNode element;
    ElementLine form = ElementLine::Named;
    int level = dbmNormal;
    // Valid while the element's document lives.
    QString spelled() const;
};

// While one lives on a thread, the group loader shows and writes nothing there. Its log lines
// are kept, in order, for whoever takes the records to write. A box it would have shown marks
// the load spoiled instead; the file is then loaded again where the box can be shown in its place
// (a read-ahead builds its records this way).
class QuietLoad {
public:
    QuietLoad();
    ~QuietLoad();
    QuietLoad(const QuietLoad&) = delete;
    QuietLoad& operator=(const QuietLoad&) = delete;

    bool spoiled() const { return m_spoiled; }
    std::vector<LoadLogLine> takeLines() { return std::move(m_lines); }
    // Whether the loader on this thread must keep quiet.
    static bool active();
    // The loader had something to say: what it built does not stand for the file.
    static void spoil();

private:
    friend void logGroupLoad(const QString& text, int level);
    friend void logElementLine(const GroupFileNode& element, ElementLine form, int level);
    bool m_spoiled = false;
    std::vector<LoadLogLine> m_lines;
    QuietLoad* m_outer = nullptr;
};
