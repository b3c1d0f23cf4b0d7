#pragma once
// Shared pieces of the fuzz targets: a quiet, self-contained process world, and the cutting of
// one input into the arrivals a socket might deliver.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Creates the QCoreApplication, points every XDG folder at a temporary folder of this process,
// turns the debug log off and installs an operator double that shows nothing. Idempotent.
void fuzzInitialize(int* argc, char*** argv);
// A folder of this process that the targets may write into.
QString fuzzScratchFolder();
// Messages the silent operator was asked to show since the last call.
int takeOperatorMessageCount();

// Stops the run with a message; libFuzzer then saves the input as a crash.
#define FUZZ_CHECK(cond, ...)                                                                                \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "FUZZ_CHECK failed at %s:%d: %s\n  ", __FILE__, __LINE__, #cond);           \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fprintf(stderr, "\n");                                                                      \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// How one reply input is fed. Header bytes, then the payload:
//   byte 0: bit 0 payload is UTF-8 (else Latin-1, as a socket hands over 8-bit text),
//           bit 1 an event handler hands over the next arrival from inside the parse,
//           bit 2 an event handler deletes the record (at the event numbered by byte 1),
//           bits 3-4 the payload is sent 1 to 4 times, bit 5 the second mode of the dialect
//   byte 1: the event at which the record is deleted
//   byte 2: number of split lengths (0..15), followed by that many 16-bit little-endian lengths
//           used in turn to cut the text into arrivals; a length of 0 is an empty arrival.
struct ReplyPlan {
    bool utf8 = false;
    bool reentrant = false;
    bool deleteInHandler = false;
    int deleteAtEvent = 0;
    int repeats = 1;
    bool secondMode = false;
    QString text;         // the decoded payload, once
    QStringList arrivals; // text cut up, repeats included
};
ReplyPlan planReplies(const uint8_t* data, size_t size);
