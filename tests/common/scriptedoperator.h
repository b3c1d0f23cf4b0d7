#pragma once
// The scripted operator double: records every message, question and program start, and answers
// from scripts. Install it for the lifetime of a test with ScopedOperator.

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include "outside/operatorservice.h"

struct RecordedMessage {
    QString text;
    MsgIcon icon;
    QString title;
};

struct RecordedQuestion {
    QString text;
    QString title;
};

struct RecordedInput {
    InputRequest request;
};

struct RecordedStart {
    QString program;
    QStringList arguments;
};

class ScriptedOperator : public OperatorService {
public:
    ScriptedOperator();
    ~ScriptedOperator() override;

    // Answers, consumed in order. An input answer of std::nullopt-like cancel is scripted with
    // cancelInput(). When a script runs dry: inputs cancel, choosers return "", yes/no questions
    // are answered No.
    void answerYesNo(bool yes) { m_yesNo.enqueue(yes); }
    void answerInput(const QString& text) { m_inputs.enqueue({false, text}); }
    void cancelInput() { m_inputs.enqueue({true, QString()}); }
    void answerProfile(const QString& name) { m_profiles.enqueue(name); }
    void answerChooser(const QString& name) { m_choices.enqueue(name); }
    void failStarts(bool fail) { m_failStarts = fail; }

    QList<RecordedMessage> messages;
    QList<RecordedQuestion> questions;
    QList<RecordedInput> inputs;
    QList<RecordedStart> starts;
    QStringList openedUrls;
    QStringList profileSuggestions;
    QList<QStringList> profileLists;
    QList<QList<ChooserEntry>> chooserLists;
    QStringList chooserPreselects;

    QStringList messageTexts() const;

    void messageBox(const QString& text, MsgIcon icon, const QString& title) override;
    bool askYesNo(const QString& text, const QString& title, QObject* owner) override;
    bool inputBox(const InputRequest& request, QString& result) override;
    QString chooseProfile(const QStringList& existing, const QString& suggested) override;
    QString chooseFromList(const QString& title, const QList<ChooserEntry>& entries, const QString& preselect,
                           QObject* owner) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    bool openUrl(const QString& url) override;

private:
    struct InputAnswer {
        bool cancel;
        QString text;
    };
    QQueue<bool> m_yesNo;
    QQueue<InputAnswer> m_inputs;
    QQueue<QString> m_profiles;
    QQueue<QString> m_choices;
    bool m_failStarts = false;
    OperatorService* m_previous = nullptr;
};
