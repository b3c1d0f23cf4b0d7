// The count under the history's list is said in words that fit it: "1 take", "2 takes".
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "dialogs/takehistoryviewer.h"
#include "general/takehistory.h"
#include "testwait.h"

// Writes a history file of one take, then of two, and reads the note once the viewer has loaded
// it. The two counts sit on either side of the change from singular to plural.
TEST(TakeHistoryNote, CountsOneTakeAndSeveralTakes) {
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("takes.jsonl"));
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            TakeHistory::Take take;
            take.id = QStringLiteral("t%1").arg(i);
            take.time = QDateTime::currentDateTime();
            take.source = {QStringLiteral("Studio C"), QStringLiteral("127.0.1.3"), 0};
            text += TakeHistory::takeLine(take);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Flushes the buffered text to disk before the viewer opens the same path.
        file.close();
        TakeHistoryViewer viewer({path});
        // Loading may finish after the constructor returns, so events are run until it has, for at
        // most five seconds.
        ASSERT_TRUE(TestWait::waitUntil([&] { return viewer.loaded(); }));
        EXPECT_EQ(viewer.note()->text(), count == 1 ? QStringLiteral("1 take") : QStringLiteral("2 takes"));
    }
}
