// Station replies in the XML dialect, delivered in arbitrary pieces.

#include <cstring>

#include "replyfuzz.h"

namespace {

// Every "/>" ends a message that the parser takes at once.
bool noCompleteMessage(const QString& pending) {
    return !pending.contains(QStringLiteral("/>"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzInitialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bit 5 of the first byte picks the slave's mode; both speak the same dialect.
    const bool slave = size > 0 && (data[0] & 0x20);
    return runReplyInput(data, size, slave ? modeRAZSplitSlave : modeRAZSplitMaster, noCompleteMessage);
}
