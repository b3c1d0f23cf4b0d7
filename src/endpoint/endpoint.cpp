/*
 * Implements a node of the endpoint tree: it turns mode and link state into display text, keeps
 * the Selected and Highlit marks consistent across the tree, and answers size and address queries.
 * A mark set from outside runs down through the children, and each record whose mark changes then
 * has its parent recompute its own from its children. Both directions meet in ApplySelected() and
 * ApplyHighlit(), whose `spread` flag tells them apart. Parents own their children and children
 * hold a bare back pointer, so a parent detaches its children before they are destroyed.
 */
#include "endpoint.h"

#include <limits>

#include "endpoint/currentgroup.h"
#include "endpoint/group.h"
#include "support/debuglog.h"

namespace {

// Clamps only at the top; callers pass counts, which are not negative.
qint16 saturate16(int value) {
    return static_cast<qint16>(qMin(value, int(std::numeric_limits<qint16>::max())));
}

} // namespace

cEndpoint::cEndpoint() = default;

cEndpoint::~cEndpoint() {
    m_parent = nullptr;
    DestroyChildren();
}

QString cEndpoint::EndpointModeDesc() const {
    switch (m_EndpointMode) {
    case modeDisplay:
        return QStringLiteral("Display");
    case modeOndera35:
        return QStringLiteral("Ondera35");
    case modeOnderaNet35:
        return QStringLiteral("OnderaNet35");
    case modeRAZSplitMaster:
        return QStringLiteral("RAZSplitMaster");
    case modeRAZSplitSlave:
        return QStringLiteral("RAZSplitSlave");
    default:
        return QString();
    }
}

void cEndpoint::setEndpointModeDesc(const QString& text) {
    // The written names differ from the read ones for the split modes; files and callers use these.
    static const struct {
        QLatin1String name;
        qint32 mode;
    } names[] = {{QLatin1String("DISPLAY"), modeDisplay},
                 {QLatin1String("ONDERA35"), modeOndera35},
                 {QLatin1String("ONDERANET35"), modeOnderaNet35},
                 {QLatin1String("RCSSPLITMASTER"), modeRAZSplitMaster},
                 {QLatin1String("RCSSPLITSLAVE"), modeRAZSplitSlave}};
    for (const auto& entry : names) {
        // Ignoring case lets "Display" from EndpointModeDesc() be read back, but "RAZSplitMaster"
        // matches no entry and leaves the mode as it was.
        if (text.compare(entry.name, Qt::CaseInsensitive) == 0) {
            m_EndpointMode = entry.mode;
            return;
        }
    }
}

void cEndpoint::setIPPort(qint32 port) {
    if (port >= 1 && port <= 65535)
        m_IPPort = port;
}

// ---- live state ----

QString cEndpoint::labelText() const {
    // Only a leaf shows a label, and not in modeOndera35.
    if (!m_children.empty() || m_EndpointMode == modeOndera35)
        return QString();
    if (m_connstatus != 1)
        return stateWord(m_connstatus);
    if (m_EndpointType == endpointSource)
        return QStringLiteral("Connected (") + QString::number(m_SlaveCount) + QLatin1Char(')');
    if (const cGroup* group = currentGroupOrNull()) {
        if (cEndpoint* sources = group->mclsSourceGroup()) {
            // The exact address and port are tried first. This lookup refuses port 0, so a report
            // without a port is resolved below, and only if a single source has that address.
            if (const cEndpoint* source = sources->GetEndpointByAddress(m_SourceName, m_SourcePort))
                return source->endpointName();
            if (m_SourcePort == 0) {
                if (const cEndpoint* source = sources->SoleEndpointAtAddress(m_SourceName))
                    return source->endpointName();
            }
        }
    }
    // With no group, no source tree or no clear match, the reported text itself is shown.
    return m_SourceName;
}

QString cEndpoint::stateWord(qint32 connstatus) {
    switch (connstatus) {
    case 1:
        return QStringLiteral("Connected");
    case 2:
        return QStringLiteral("No Response");
    case 3:
        return QStringLiteral("Updating");
    default:
        return connstatus < 1 ? QStringLiteral("Not Connected") : QStringLiteral("Err");
    }
}

// Losing the response counts only from state 1, which becomes 2; states such as -1 or 3 stay as
// they are. The signal is raised only on a change, after the new state is stored.
bool cEndpoint::SetRespondingState(bool isResponding) {
    if (isResponding) {
        if (m_connstatus != 1) {
            m_connstatus = 1;
            DebugPrint(QStringLiteral("RaiseEvent UpdateConnectedState"), dbmNormal);
            emit UpdateConnectedState();
        }
    } else if (m_connstatus == 1) {
        m_connstatus = 2;
        DebugPrint(QStringLiteral("RaiseEvent UpdateConnectedState"), dbmNormal);
        emit UpdateConnectedState();
    }
    return false;
}

// ---- marks ----

void cEndpoint::setSelected(bool value) {
    ApplySelected(value, true);
}

void cEndpoint::setHighlit(bool value) {
    ApplyHighlit(value, true);
}

bool cEndpoint::ownsSelected() const {
    return m_EndpointType == endpointDestination && m_EndpointMode != modeDisplay && m_EndpointMode != modeOndera35;
}

// While spreading, each changed child calls back into ChildSelectionChanged() on this record, so
// the mark can flip on the way. With two unmarked children and value true, the first callback sees
// the second still unmarked and sets false, the second sets true again, and SelectedRaised is
// emitted three times in all. The signal is raised even when nothing changed.
void cEndpoint::ApplySelected(bool value, bool spread) {
    const bool changed = value != m_Selected;
    m_Selected = value;
    if (spread) {
        // Index loop: a handler of a child's event may change the tree. A station below keeps
        // the mark of its own report, and so does what hangs below it.
        for (size_t i = 0; i < m_children.size(); ++i)
            if (!m_children[i]->ownsSelected())
                m_children[i]->setSelected(value);
    }
    if (changed && m_parent)
        m_parent->ChildSelectionChanged(this);
    DebugPrint(QStringLiteral("RaiseEvent Selected"), dbmNormal);
    emit SelectedRaised();
}

void cEndpoint::ApplyHighlit(bool value, bool spread) {
    // Done before the spread, so asking a selected record to highlight clears the highlight of its
    // whole subtree.
    if (value && m_Selected)
        value = false; // the chosen source never becomes a target
    const bool changed = value != m_Highlit;
    m_Highlit = value;
    if (spread) {
        for (size_t i = 0; i < m_children.size(); ++i)
            m_children[i]->setHighlit(value);
    }
    if (changed && m_parent)
        m_parent->ChildHighlightChanged(this);
    DebugPrint(QStringLiteral("RaiseEvent Highlit"), dbmNormal);
    emit HighlitRaised();
}

void cEndpoint::ChildSelectionChanged(cEndpoint*) {
    if (ownsSelected())
        return; // its own station's report decides, not its children's
    bool all = true;
    for (const auto& child : m_children) {
        if (!child->m_Selected) {
            all = false;
            break;
        }
    }
    // No spread here: unmarking one of three children must clear this record without clearing the
    // other two.
    ApplySelected(all, false);
}

void cEndpoint::ChildHighlightChanged(cEndpoint*) {
    bool all = true;
    for (const auto& child : m_children) {
        // A selected child cannot be highlit, so it counts as done: one highlit and one selected
        // child still highlight the parent.
        if (!child->m_Highlit && !child->m_Selected) {
            all = false;
            break;
        }
    }
    ApplyHighlit(all, false);
}

// ---- tree ----

cEndpoint* cEndpoint::ChildEndpoints(qint16 index) const {
    if (index < 1 || size_t(index) > m_children.size())
        return nullptr;
    return m_children[size_t(index) - 1].get();
}

// Counts children and grandchildren only: 3 children with 2 each give 9, whatever lies deeper.
qint16 cEndpoint::TotalNumberChildEndPoints() const {
    int total = int(m_children.size());
    for (const auto& child : m_children)
        total += int(child->m_children.size());
    return saturate16(total);
}

// Counts all descendants, not levels: 2 children, one of which has 3 of its own, give 5. Clamping
// at each step keeps the sum in range.
qint16 cEndpoint::NumberChildGenerations() const {
    int total = int(m_children.size());
    for (const auto& child : m_children)
        total = qMin(total + int(child->NumberChildGenerations()), int(std::numeric_limits<qint16>::max()));
    return saturate16(total);
}

qint16 cEndpoint::MaxNumberHorizSiblings() const {
    if (m_children.empty())
        return 0;
    // Children stacked with orientation 1 are one wide. The result is the largest single row, not
    // a sum: two children with 4 each give 4.
    qint16 widest = m_ChildOrientation == 1 ? qint16(1) : NumberChildEndPoints();
    for (const auto& child : m_children)
        widest = qMax(widest, child->MaxNumberHorizSiblings());
    return widest;
}

void cEndpoint::DestroyChildren() {
    // Taken out first, so the list is already empty while the children go.
    std::vector<std::unique_ptr<cEndpoint>> children;
    children.swap(m_children);
    for (const auto& child : children) {
        child->m_parent = nullptr;
        child->DestroyChildren();
    }
}

// The returned pointer survives later additions, since the vector moves only the owning pointers.
// The marks of this record are not recomputed for the new child.
cEndpoint* cEndpoint::addChild() {
    if (m_children.size() >= size_t(kMaxChildren))
        return nullptr;
    m_children.push_back(std::make_unique<cEndpoint>());
    cEndpoint* child = m_children.back().get();
    child->m_parent = this;
    return child;
}

// ---- lookup ----

cEndpoint* cEndpoint::GetEndpointByAddress(const QString& strAddress, qint32 lPort) {
    // m_IPPort starts at 0, so searching for port 0 would match records whose port was never set.
    if (strAddress.isEmpty() || lPort == 0)
        return nullptr;
    if (m_IPPort == lPort && m_IPAddress.compare(strAddress, Qt::CaseInsensitive) == 0)
        return this;
    for (const auto& child : m_children) {
        if (cEndpoint* found = child->GetEndpointByAddress(strAddress, lPort))
            return found;
    }
    return nullptr;
}

namespace {

// Counts the records at this address up to two, depth-first; `found` is the first.
int countAtAddress(const cEndpoint& r, const QString& address, const cEndpoint*& found) {
    int n = 0;
    if (r.IPAddress().compare(address, Qt::CaseInsensitive) == 0) {
        found = &r;
        ++n;
    }
    // Stops once two are found, as the caller only needs to know whether there is exactly one.
    for (qint16 i = 1; i <= r.NumberChildEndPoints() && n < 2; ++i)
        n += countAtAddress(*r.ChildEndpoints(i), address, found);
    return n;
}

} // namespace

const cEndpoint* cEndpoint::SoleEndpointAtAddress(const QString& strAddress) const {
    if (strAddress.isEmpty())
        return nullptr;
    const cEndpoint* found = nullptr;
    // `found` is used only at a count of 1; with more matches it may point at a later one.
    return countAtAddress(*this, strAddress, found) == 1 ? found : nullptr;
}

bool cEndpoint::IsConnectedToEndpoint(const QString& endpointName, qint32 portNumber) const {
    // The name is compared with m_SourceName, the text labelText() looks up as an address. A
    // reported port of 0 matches any port.
    return m_connstatus == 1 && m_SourceName.compare(endpointName, Qt::CaseInsensitive) == 0 &&
           (m_SourcePort == 0 || m_SourcePort == portNumber);
}
