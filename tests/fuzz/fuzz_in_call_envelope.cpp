// The envelope of every in-call data message, as the partner writes it: the
// payload is read, and an envelope that reads is written and read again,
// which must give back its type and data.
#include "fuzz_support.h"

#include "call/in_call_message.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    const auto payload = QString::fromUtf8(tovana::fuzz::bytesOf(data, size));
    const auto envelope = tovana::InCallEnvelope::decode(payload);
    if (!envelope)
        return 0;
    const auto again = tovana::InCallEnvelope::decode(envelope->encode());
    if (!again || again->type != envelope->type || again->data != envelope->data) {
        std::fprintf(stderr, "an envelope the app wrote did not read back the same\n");
        std::abort();
    }
    return 0;
}
