// Station replies in the text dialect, delivered in arbitrary pieces.

#include "replyfuzz.h"

namespace {

// Every line break ends a line that the parser takes at once.
bool noCompleteLine(const QString& pending) {
    return !pending.contains(QLatin1Char('\r')) && !pending.contains(QLatin1Char('\n'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return runReplyInput(data, size, modeOnderaNet35, noCompleteLine);
}
