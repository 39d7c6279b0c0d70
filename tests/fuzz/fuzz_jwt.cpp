// Token claims as the client reads them from whatever the identity service
// or the secret store hands back.
#include "fuzz_support.h"

#include "foundation/jwt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    const QString token = QString::fromUtf8(tovana::fuzz::bytesOf(data, size));
    try {
        (void)tovana::Jwt::decodePayload(token);
    } catch (const tovana::JwtDecodeException &) {
    }
    try {
        (void)tovana::Jwt::expirySeconds(token);
    } catch (const tovana::JwtDecodeException &) {
    }
    return 0;
}
