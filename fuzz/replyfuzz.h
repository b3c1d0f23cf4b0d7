/*
 * Checks that a cEndpoint ends up the same however its reply text is cut. runReplyInput builds the
 * plan and has feedReplies run it in pieces, with the planned reentrancy and deletion, then once
 * more with each repeat whole and neither of these. The two outcomes must match, and the second
 * must also match a ReferenceRecord given the same arrivals. checkRecord tests the record's
 * invariants between arrivals, and a failed check aborts the process.
 */
#pragma once
// The body both reply targets share: one record fed the input in pieces, checked after every
// arrival, and compared with a record fed the same text whole.

#include <QPointer>
#include <QQueue>
#include <memory>

#include "endpoint/endpoint.h"
#include "fuzzsupport.h"
#include "replyreference.h"

// What a dialect promises about the text it leaves waiting: no complete message.
using PendingCheck = bool (*)(const QString& pending);

// Holds copies, since feedReplies destroys its record on return. After a deletion only the event
// counts are filled in.
struct ReplyOutcome {
    QString sourceName;
    qint32 sourcePort = 0;
    qint16 slaveCount = 0;
    QString statusText;
    QString stationUid;
    QString pending;
    int connectedEvents = 0;
    int displayEvents = 0;
};

// Runs only when the outermost parse has returned; arrivals handed over by a handler are covered
// by the check after the parse they were nested in. The arrival size serves the failure message
// alone.
inline void checkRecord(const cEndpoint& record, qsizetype arrival, PendingCheck pendingOk) {
    const QString pending = record.ReceiveBuffer();
    FUZZ_CHECK(pending.size() <= cEndpoint::kMaxPendingText,
               "ReceiveBuffer holds %lld characters after an arrival of %lld",
               static_cast<long long>(pending.size()), static_cast<long long>(arrival));
    FUZZ_CHECK(pendingOk(pending), "a complete message was left in ReceiveBuffer (%lld characters)",
               static_cast<long long>(pending.size()));
    FUZZ_CHECK(record.SlaveCount() >= 0 && record.SlaveCount() <= 32767, "SlaveCount %d",
               int(record.SlaveCount()));
    // Holds after an empty arrival as well, since those go through the same loop.
    FUZZ_CHECK(record.connstatus() == 1, "connstatus %d after an arrival", int(record.connstatus()));
}

// Sets *deleted to true when a handler destroyed the record and otherwise leaves it alone, so the
// caller must start it at false.
inline ReplyOutcome feedReplies(const ReplyPlan& plan, qint32 mode, const QStringList& arrivals,
                                bool reentrant, bool deleteInHandler, PendingCheck pendingOk, bool* deleted) {
    ReplyOutcome out;
    auto owner = std::make_unique<cEndpoint>();
    // The QPointer turns null when owner destroys the record, which is how the code below notices
    // a deletion made inside a parse.
    QPointer<cEndpoint> record(owner.get());
    record->setEndpointMode(mode);
    // The loop below and the event handler take from this one queue, so an arrival is fed once and
    // in order whichever of them gets to it.
    QQueue<QString> queue;
    for (const QString& a : arrivals)
        queue.enqueue(a);

    int events = 0;
    // Events are counted from 1 across nested parses, so a deleteAtEvent of 0 deletes nothing.
    // With arrivals A, B and C, an event in A feeds B from inside that parse, and an event in B
    // then feeds C; the nesting ends when the queue is empty.
    const auto onEvent = [&] {
        ++events;
        if (deleteInHandler && events == plan.deleteAtEvent) {
            owner.reset(); // the tile's handlers may drop the whole group while a reply is parsed
            return;
        }
        // A handler running the event loop lets the next arrival in, inside this parse.
        if (reentrant && !queue.isEmpty() && record)
            record->processReturnConnectionString(queue.dequeue());
    };
    // Sender and context are the same object on one thread, so the handler runs directly inside
    // the parse, and the connection ends with the record. The event is counted before onEvent, so
    // one that deletes the record is included.
    QObject::connect(record, &cEndpoint::UpdateConnectedState, record, [&] {
        ++out.connectedEvents;
        onEvent();
    });
    QObject::connect(record, &cEndpoint::UpdateDisplay, record, [&] {
        ++out.displayEvents;
        onEvent();
    });

    while (!queue.isEmpty()) {
        const QString arrival = queue.dequeue();
        record->processReturnConnectionString(arrival);
        // The record may be gone by now, so this test must come before anything reads it.
        if (!record) {
            *deleted = true;
            return out;
        }
        checkRecord(*record, arrival.size(), pendingOk);
    }
    out.sourceName = record->SourceName();
    out.sourcePort = record->SourcePort();
    out.slaveCount = record->SlaveCount();
    out.statusText = record->StatusText();
    out.stationUid = record->StationUid();
    out.pending = record->ReceiveBuffer();
    return out;
}

inline int runReplyInput(const uint8_t* data, size_t size, qint32 mode, PendingCheck pendingOk) {
    const ReplyPlan plan = planReplies(data, size);
    bool deleted = false;
    const ReplyOutcome split =
        feedReplies(plan, mode, plan.arrivals, plan.reentrant, plan.deleteInHandler, pendingOk, &deleted);
    if (deleted)
        return 0;

    // Where nothing was dropped for length, the way the text was cut must not matter.
    if (plan.text.size() * plan.repeats > cEndpoint::kMaxPendingText)
        return 0;
    // For an empty text the plan has no arrivals, while this list has one empty string per repeat.
    // The outcomes then agree only if an empty arrival raises no event and changes no compared
    // field.
    QStringList whole;
    for (int r = 0; r < plan.repeats; ++r)
        whole << plan.text;
    const ReplyOutcome ref = feedReplies(plan, mode, whole, false, false, pendingOk, &deleted);
    FUZZ_CHECK(split.sourceName == ref.sourceName, "SourceName '%s' in pieces, '%s' whole",
               qPrintable(split.sourceName), qPrintable(ref.sourceName));
    FUZZ_CHECK(split.sourcePort == ref.sourcePort, "SourcePort %d in pieces, %d whole", split.sourcePort,
               ref.sourcePort);
    FUZZ_CHECK(split.slaveCount == ref.slaveCount, "SlaveCount %d in pieces, %d whole", int(split.slaveCount),
               int(ref.slaveCount));
    FUZZ_CHECK(split.statusText == ref.statusText, "StatusText differs");
    FUZZ_CHECK(split.stationUid == ref.stationUid, "StationUid differs");
    FUZZ_CHECK(split.pending == ref.pending, "ReceiveBuffer '%s' in pieces, '%s' whole",
               qPrintable(split.pending), qPrintable(ref.pending));
    // Event counts must match even when the first run was reentrant, so a nested parse may neither
    // lose nor double an event.
    FUZZ_CHECK(split.connectedEvents == ref.connectedEvents, "%d UpdateConnectedState in pieces, %d whole",
               split.connectedEvents, ref.connectedEvents);
    FUZZ_CHECK(split.displayEvents == ref.displayEvents, "%d UpdateDisplay in pieces, %d whole",
               split.displayEvents, ref.displayEvents);

    // And the plain reading of the same arrivals comes to the same record and events.
    ReferenceRecord plain;
    // Both modes other than modeOnderaNet35 that the targets pass in use the XML dialect; a mode
    // with another dialect would need its own branch here.
    for (const QString& arrival : whole) {
        if (mode == modeOnderaNet35)
            plain.textArrival(arrival);
        else
            plain.xmlArrival(arrival);
    }
    // Comparing with ref is enough, because split was already found equal to it in these same
    // fields.
    FUZZ_CHECK(plain.sourceName == ref.sourceName, "SourceName '%s' read plainly, '%s' in place",
               qPrintable(plain.sourceName), qPrintable(ref.sourceName));
    FUZZ_CHECK(plain.sourcePort == ref.sourcePort, "SourcePort %d read plainly, %d in place", plain.sourcePort,
               ref.sourcePort);
    FUZZ_CHECK(plain.slaveCount == ref.slaveCount, "SlaveCount %d read plainly, %d in place",
               int(plain.slaveCount), int(ref.slaveCount));
    FUZZ_CHECK(plain.statusText == ref.statusText, "StatusText '%s' read plainly, '%s' in place",
               qPrintable(plain.statusText), qPrintable(ref.statusText));
    FUZZ_CHECK(plain.stationUid == ref.stationUid, "StationUid differs read plainly");
    FUZZ_CHECK(plain.buffer == ref.pending, "ReceiveBuffer '%s' read plainly, '%s' in place",
               qPrintable(plain.buffer), qPrintable(ref.pending));
    FUZZ_CHECK(plain.connectedEvents == ref.connectedEvents, "%d UpdateConnectedState read plainly, %d in place",
               plain.connectedEvents, ref.connectedEvents);
    FUZZ_CHECK(plain.displayEvents == ref.displayEvents, "%d UpdateDisplay read plainly, %d in place",
               plain.displayEvents, ref.displayEvents);
    return 0;
}
