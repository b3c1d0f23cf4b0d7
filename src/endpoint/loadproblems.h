#pragma once
// Problems met while loading one group file. The first kShownBoxes are shown one box each; the
// rest are counted and told in one closing box, so a damaged file cannot bury the operator under
// thousands of boxes. Every problem goes to the debug log, shown or not.

#include <QString>

#include "outside/operatorservice.h"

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

// A log line of the group loader; under a QuietLoad it spoils the load instead.
void logGroupLoad(const QString& text);

// While one lives on a thread, the group loader says nothing there: no box and no log line.
// Anything it would have said marks the load spoiled instead; the file is then loaded again
// where its words can be said, in order (a read-ahead builds its records this way).
class QuietLoad {
public:
    QuietLoad();
    ~QuietLoad();
    QuietLoad(const QuietLoad&) = delete;
    QuietLoad& operator=(const QuietLoad&) = delete;

    bool spoiled() const { return m_spoiled; }
    // Whether the loader on this thread must keep quiet.
    static bool active();
    // The loader had something to say: what it built does not stand for the file.
    static void spoil();

private:
    bool m_spoiled = false;
    QuietLoad* m_outer = nullptr;
};
