#pragma once
// Choosing a source, marking destinations, the "Select Items" unlock and "Take Control".
//
// The marks live on the endpoint records (Selected, Highlit); this controller only turns the
// operator's clicks into mark changes and routing commands. Sends on a tile's link run pending
// events, so a group may be drawn again in the middle of any loop here: every loop re-reads the
// tile arrays on each step and skips tiles that are gone.

#include <QObject>
#include <QPointer>
#include <functional>

class GroupView;
class QWidget;
class cEndpoint;
class cSettings;
class uEndPoint;
class uPanel3;

struct SelectionControls {
    GroupView* view = nullptr;
    uPanel3* pnlSelectItems = nullptr; // latching
    uPanel3* pnlTakeControl = nullptr; // push
    uPanel3* pnlSourceCaption = nullptr;
    uPanel3* pnlDestinationsCaption = nullptr;
    QWidget* owner = nullptr; // owns the password dialog
    // The profile's settings as they are now ("Reload Settings" replaces them); may return nullptr.
    std::function<cSettings*()> settings;
};

class SelectionController : public QObject {
    Q_OBJECT
public:
    // Connects the four panels and every tile the view creates from now on.
    explicit SelectionController(const SelectionControls& controls, QObject* parent = nullptr);
    ~SelectionController() override;

    static constexpr int kPasswordMaxLength = 255;

    // Operator events, by tile number (sources 1.., destinations 2..).
    void sourceTileClick(int b);
    void destinationTileClick(int n);
    void destinationDataRecieved(int n);
    void pnlSourceCaption_Click();
    void pnlDestinationsCaption_Click();
    void pnlSelectItems_Click();
    void pnlTakeControl_Click();

    // Ends an unlock in force: "Take Control" disabled, "Select Items" released, so the next
    // Take needs the password again. The reason goes to the debug log. Used when the password
    // changes and when control has been left unused.
    void relock(const QString& reason);
    // True while "Take Control" is unlocked.
    bool unlocked() const;

private:
    void onTileCreated(uEndPoint* tile, bool isSource, int index);
    cEndpoint* sourceRecord(int i) const;
    cEndpoint* destinationRecord(int n) const;
    bool anySourceSelected() const;
    void restoreButtonsAfterTake();

    SelectionControls m_c;
    QPointer<GroupView> m_view;
    bool m_sourceClickGuard = false;
    bool m_destinationClickGuard = false;
};
