#pragma once
// One endpoint record: configuration from the group file, live state from the station, the
// operator marks, and the node of a source or destination tree.

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class QDomElement;
class GroupFileNode;

enum EndpointModes {
    modeDisplay = 0,
    modeOndera35 = 1,
    modeOnderaNet35 = 2,
    modeRAZSplitMaster = 11,
    modeRAZSplitSlave = 12
};

enum EndpointTypes { endpointSource = 0, endpointDestination = 1 };

class cEndpoint : public QObject {
    Q_OBJECT
public:
    // Deepest record tree the loader builds; deeper files are refused or cut, so the recursive
    // tree routines stay far from the stack's limit.
    static constexpr int kMaxTreeDepth = 256;
    // Child counts and numbers are 16-bit. The cap stays below the 16-bit maximum, so a 16-bit
    // counter running up to a child count (j <= count) can never wrap.
    static constexpr int kMaxChildren = 32766;
    // A reply (a line, an XML message) longer than this many characters is dropped, whether it
    // came whole or in pieces. A record without a dialect keeps at most this much pending text.
    static constexpr int kMaxPendingText = 64 * 1024;
    // What a record without a dialect keeps of such text when it is cut.
    static constexpr int kKeptTail = 4 * 1024;

    // Records are owned by their parent record or by their group, never by a Qt parent.
    cEndpoint();
    ~cEndpoint() override;
    cEndpoint(const cEndpoint&) = delete;
    cEndpoint& operator=(const cEndpoint&) = delete;

    // Configuration.
    QString IPAddress() const { return m_IPAddress; }
    qint32 IPPort() const { return m_IPPort; }
    QString LogoFilename() const { return m_LogoFilename; }
    QString StationUid() const { return m_StationUid; }
    QString endpointName() const { return m_endpointName; }
    qint32 EndpointMode() const { return m_EndpointMode; }
    qint32 VisibleState() const { return m_VisibleState; }
    qint32 EndpointType() const { return m_EndpointType; }
    qint32 ChildOrientation() const { return m_ChildOrientation; }
    qint16 UserCtlIndex() const { return m_UserCtlIndex; }
    QString EndpointModeDesc() const;
    bool endpointIsVisible() const { return m_VisibleState > 0; }

    void setIPPort(qint32 port); // keeps only 1..65535
    void storeIPPort(qint32 port) { m_IPPort = port; }
    void setEndpointName(const QString& name) { m_endpointName = name; }
    void setEndpointMode(qint32 mode) { m_EndpointMode = mode; }
    void setEndpointModeDesc(const QString& text); // unknown text leaves the mode alone
    void isEndpointVisible(qint32 isVisible) { m_VisibleState = isVisible; }
    void setUserCtlIndex(qint16 index) { m_UserCtlIndex = index; }
    void setIPAddress(const QString& address) { m_IPAddress = address; }
    void setLogoFilename(const QString& file) { m_LogoFilename = file; }
    void setEndpointType(qint32 type) { m_EndpointType = type; }
    void setChildOrientation(qint32 orientation) { m_ChildOrientation = orientation; }

    // Live state.
    bool isHealthy() const { return m_isHealthy; }
    void setIsHealthy(bool healthy) { m_isHealthy = healthy; }
    qint32 connstatus() const { return m_connstatus; }
    void setConnstatus(qint32 status) { m_connstatus = status; }
    qint16 SlaveCount() const { return m_SlaveCount; }
    QString StatusText() const { return m_StatusText; }
    QString SourceName() const { return m_SourceName; }
    qint32 SourcePort() const { return m_SourcePort; }
    QString ReceiveBuffer() const { return m_ReceiveBuffer; }
    // Drops unfinished text of a link that is gone, so a reply cut off there is not read as the
    // start of the next link's first reply.
    void DiscardPendingText();
    QString labelText() const;
    // The word the tile's second line gives a link and response status: "Connected" (1),
    // "Updating" (3), "No Response" (2), "Not Connected" (below 1), "Err" (anything else).
    // Every other view names a station's state with the same word.
    static QString stateWord(qint32 connstatus);
    bool SetRespondingState(bool isResponding);                        // always false
    bool processReturnConnectionString(const QString& incomingString); // always false

    // How many source reports the parsers have read (a text "SET SYS NM" line, an XML status
    // element), so a reader can tell a report from other replies such as a probe's "+OK".
    quint32 SourceReports() const { return m_sourceReports; }

    // Marks: assignment spreads to the subtree and is recomputed upwards.
    bool Selected() const { return m_Selected; }
    bool Highlit() const { return m_Highlit; }
    void setSelected(bool value);
    void setHighlit(bool value);
    // A destination with a station of its own: its Selected says what that station reports, so
    // it is never given the mark by its parent or its children, nor passes it on to them.
    bool ownsSelected() const;

    // Tree.
    cEndpoint* ParentEndpoint() const { return m_parent; }
    void setParentEndpoint(cEndpoint* parent) { m_parent = parent; }
    cEndpoint* ChildEndpoints(qint16 index) const; // 1-based; nullptr outside 1..count
    qint16 NumberChildEndPoints() const { return static_cast<qint16>(m_children.size()); }
    qint16 TotalNumberChildEndPoints() const;
    qint16 NumberChildGenerations() const;
    qint16 MaxNumberHorizSiblings() const;
    void DestroyChildren();
    // Appends an owned child (parent reference set); nullptr when the record is full.
    cEndpoint* addChild();

    // Lookup.
    cEndpoint* GetEndpointByAddress(const QString& strAddress, qint32 lPort);
    // The one record of the subtree at this address (any port, any case); nullptr when none or
    // several are: a report without a port names no one of several.
    const cEndpoint* SoleEndpointAtAddress(const QString& strAddress) const;
    bool IsConnectedToEndpoint(const QString& endpointName, qint32 portNumber) const;

    // Loader for one element of a group file.
    bool LoadFromXMLNode(const QDomElement& xmlNode);
    bool ProcessChildNodes(const QDomElement& xmlNode);
    // The same on an element of a file read by cGroup.
    bool LoadFromXMLNode(const GroupFileNode& xmlNode);
    bool ProcessChildNodes(const GroupFileNode& xmlNode);

signals:
    void SelectedRaised();
    void HighlitRaised();
    void UpdateConnectedState();
    void UpdateDisplay();

private:
    void ApplySelected(bool value, bool spread);
    void ApplyHighlit(bool value, bool spread);
    void ChildSelectionChanged(cEndpoint* child);
    void ChildHighlightChanged(cEndpoint* child);
    bool ParseTextReplies();
    bool ParseXmlReplies();
    void handleTextLine(QStringView line, qsizetype readable);
    void handleXmlMessage(QStringView message);
    void boundPendingText();
    void logOverlongReply();
    template <class Node> bool loadElement(const Node& xmlNode, int depth);
    template <class Node> bool processChildren(const Node& xmlNode, int depth);

    QString m_IPAddress;
    qint32 m_IPPort = 0;
    QString m_LogoFilename;
    bool m_isHealthy = false;
    QString m_StationUid;
    QString m_endpointName;
    qint32 m_EndpointMode = modeDisplay;
    qint32 m_VisibleState = 0;
    bool m_Selected = false;
    qint32 m_connstatus = -1;
    qint16 m_SlaveCount = 0;
    QString m_StatusText;
    qint32 m_EndpointType = endpointSource;
    bool m_Highlit = false;
    qint32 m_ChildOrientation = 0;
    qint16 m_UserCtlIndex = 0;
    QString m_SourceName;
    qint32 m_SourcePort = 0;
    quint32 m_sourceReports = 0;
    cEndpoint* m_parent = nullptr;
    std::vector<std::unique_ptr<cEndpoint>> m_children;
    QString m_ReceiveBuffer;

    // Parser state: where new text starts, and whether an over-long line is being skipped.
    qsizetype m_scanFrom = 0;
    qint32 m_scanMode = -1;
    bool m_skippingLine = false;
    bool m_parsing = false;
};
