/*
 * Routes the loader's problems and log lines to the operator, the debug log or a quiet collector.
 * Two thread-local pointers name the report and the quiet load in force on the current thread;
 * each object saves the previous pointer when made and restores it when destroyed, so they nest
 * and must end in reverse order on the thread that made them.
 */
#include "endpoint/loadproblems.h"

#include <QLocale>

#include "support/debuglog.h"

namespace {
thread_local GroupProblemReport* current = nullptr;
thread_local QuietLoad* quiet = nullptr;
} // namespace

QuietLoad::QuietLoad()
    : m_outer(quiet) {
    quiet = this;
}

QuietLoad::~QuietLoad() {
    quiet = m_outer;
}

bool QuietLoad::active() {
    return quiet != nullptr;
}

void QuietLoad::spoil() {
    if (quiet)
        quiet->m_spoiled = true;
}

GroupProblemReport::GroupProblemReport(const QString& fileName)
    : m_fileName(fileName)
    , m_outer(current) {
    current = this;
}

GroupProblemReport::~GroupProblemReport() {
    // Restored before the box, so a problem reported while it is open goes to the outer report,
    // not to this one. With 13 problems and ten shown, the box tells of 3.
    current = m_outer;
    if (m_problems > kShownBoxes)
        operatorService().messageBox(closingText(m_problems - kShownBoxes, m_fileName), MsgIcon::Warning);
}

QString GroupProblemReport::closingText(int heldBack, const QString& fileName) {
    return QStringLiteral("\u2026and ") + QLocale(QLocale::English).toString(heldBack) +
           (heldBack == 1 ? QStringLiteral(" more problem in '") : QStringLiteral(" more problems in '")) +
           fileName + QStringLiteral("'; see the debug log");
}

void reportGroupProblem(const QString& text, MsgIcon icon) {
    // A quiet load takes precedence over a report: the problem is neither counted nor logged, and
    // only marks the innermost quiet load spoiled.
    if (QuietLoad::active()) {
        QuietLoad::spoil();
        return;
    }
    GroupProblemReport* report = current;
    if (!report) {
        DebugPrint(QStringLiteral("Group file problem: ") + text, dbmNormal);
        operatorService().messageBox(text, icon);
        return;
    }
    ++report->m_problems;
    DebugPrint(QStringLiteral("Group file '") + report->m_fileName + QStringLiteral("' problem ") +
                   QString::number(report->m_problems) + QStringLiteral(": ") + text,
               dbmNormal);
    if (report->m_problems <= GroupProblemReport::kShownBoxes)
        operatorService().messageBox(text, icon);
}

void logGroupLoad(const QString& text, int level) {
    if (quiet)
        quiet->m_lines.push_back({text, {}, ElementLine::Named, level});
    else
        DebugPrint(text, level);
}

QString elementLineText(ElementLine form, QStringView tag, QStringView name) {
    QString line;
    // The 16 covers the longest fixed wording, " being searched" at 15 characters, so the appends
    // need not reallocate.
    line.reserve(tag.size() + name.size() + 16);
    switch (form) {
    case ElementLine::BeingSearched:
        line.append(tag).append(u" being searched");
        break;
    case ElementLine::End:
        line.append(u"End ").append(tag);
        break;
    case ElementLine::Named:
        line.append(tag).append(u": ").append(name);
        break;
    case ElementLine::EndNamed:
        line.append(u"End : ").append(tag).append(u": ").append(name);
        break;
    }
    return line;
}

void logElementLine(const GroupFileNode& element, ElementLine form, int level) {
    // A read-ahead keeps thousands of these for a log that is mostly off: no text is made for them.
    const LoadLogLine line{QString(), element, form, level};
    if (quiet)
        quiet->m_lines.push_back(line);
    else
        DebugPrint(line.spelled(), level);
}

QString LoadLogLine::spelled() const {
    // A null element marks a line that logGroupLoad kept already written out; form is then
    // ignored.
    if (element.isNull())
        return text;
    return elementLineText(form, element.tagName(), element.attribute(QLatin1String("name")));
}
