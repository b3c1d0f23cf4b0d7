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
