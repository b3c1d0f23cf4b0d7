/*
 * Keeps the current operator service and a fallback that answers without a user. operatorService()
 * picks g_current when it is set and g_headless otherwise, so callers never handle a null service.
 */
#include "operatorservice.h"

#include <cstdio>

namespace {

// Used until the program or a test installs a real service: never blocks, never shows anything.
class HeadlessOperator final : public OperatorService {
public:
    void messageBox(const QString& text, MsgIcon, const QString&) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    // No is the answer that changes nothing.
    bool askYesNo(const QString& text, const QString&, QObject*) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return false;
    }
    // True means cancelled, unlike in askYesNo; clearing the text leaves no earlier content to be
    // taken as input.
    bool inputBox(const InputRequest&, QString& result) override {
        result.clear();
        return true;
    }
    QString chooseProfile(const QStringList&, const QString&) override { return QString(); }
    QString chooseFromList(const QString&, const QList<ChooserEntry>&, const QString&, QObject*) override {
        return QString();
    }
    bool startProgram(const QString&, const QStringList&) override { return false; }
    bool openUrl(const QString&) override { return false; }
};

HeadlessOperator g_headless;
OperatorService* g_current = nullptr;

} // namespace

OperatorService& operatorService() { return g_current ? *g_current : g_headless; }

// The caller keeps the service alive while it is installed. Passing the returned pointer back
// restores the earlier state, even when it is nullptr.
OperatorService* setOperatorService(OperatorService* service) {
    OperatorService* previous = g_current;
    g_current = service;
    return previous;
}

QString applicationTitle() { return QStringLiteral("Konvel"); }
