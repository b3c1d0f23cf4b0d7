/*
 * Calls are first appended to the public lists, then answered from the front of the matching
 * queue, so a test scripts its answers before running the code and reads the lists afterwards. The
 * object installs itself as the operator service on construction and puts the previous one back on
 * destruction, so nested instances must end in reverse order.
 */
#include "scriptedoperator.h"

#include "outside/wholefile.h"

// Each scripted operator stands for a run of its own: the one message about a file that could not
// be saved is told to it afresh.
ScriptedOperator::ScriptedOperator() {
    m_previous = setOperatorService(this);
    WholeFile::startNewRun();
}

ScriptedOperator::~ScriptedOperator() { setOperatorService(m_previous); }

QStringList ScriptedOperator::messageTexts() const {
    QStringList texts;
    for (const auto& m : messages)
        texts << m.text;
    return texts;
}

void ScriptedOperator::messageBox(const QString& text, MsgIcon icon, const QString& title) {
    messages.append({text, icon, title.isEmpty() ? applicationTitle() : title});
}

// The empty check comes first because dequeue() needs a non-empty queue.
bool ScriptedOperator::askYesNo(const QString& text, const QString& title, QObject*) {
    questions.append({text, title.isEmpty() ? applicationTitle() : title});
    return !m_yesNo.isEmpty() && m_yesNo.dequeue();
}

// Returns true for cancel, not for success: answerInput("abc") gives false with result "abc",
// while a cancel gives true and clears result.
bool ScriptedOperator::inputBox(const InputRequest& request, QString& result) {
    inputs.append({request});
    if (m_inputs.isEmpty()) {
        result.clear();
        return true;
    }
    const InputAnswer a = m_inputs.dequeue();
    result = a.cancel ? QString() : a.text;
    return a.cancel;
}

QString ScriptedOperator::chooseProfile(const QStringList& existing, const QString& suggested) {
    profileLists.append(existing);
    profileSuggestions.append(suggested);
    return m_profiles.isEmpty() ? QString() : m_profiles.dequeue();
}

QString ScriptedOperator::chooseFromList(const QString&, const QList<ChooserEntry>& entries,
                                         const QString& preselect, QObject*) {
    chooserLists.append(entries);
    chooserPreselects.append(preselect);
    return m_choices.isEmpty() ? QString() : m_choices.dequeue();
}

bool ScriptedOperator::startProgram(const QString& program, const QStringList& arguments) {
    starts.append({program, arguments});
    return !m_failStarts;
}

// Shares the failure flag with startProgram(); the URL is recorded even when false is returned.
bool ScriptedOperator::openUrl(const QString& url) {
    openedUrls.append(url);
    return !m_failStarts;
}
