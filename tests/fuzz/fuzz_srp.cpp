// The numbers of the secure-remote-password exchange as the identity service
// (or, on the stand-in, a client) sends them: hex text that may be anything.
// The input holds up to four values, one per line.
#include "fuzz_support.h"

#include "platform/srp.h"

#include <functional>
#include <stdexcept>

namespace {

void tolerate(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::invalid_argument &) {
    } catch (const std::runtime_error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    namespace srp = tovana::srp;
    QStringList values = QString::fromLatin1(tovana::fuzz::bytesOf(data, size)).split(u'\n');
    while (values.size() < 4)
        values.append(QStringLiteral("1"));
    const QString &a = values[0];
    const QString &b = values[1];
    const QString &c = values[2];
    const QString &d = values[3];

    tolerate([&] { (void)srp::padHex(a); });
    tolerate([&] { (void)srp::isZeroModPrime(a); });
    tolerate([&] { (void)srp::scrambler(a, b); });
    tolerate([&] { (void)srp::clientPublic(a); });
    tolerate([&] { (void)srp::serverPublic(a, b); });
    tolerate([&] { (void)srp::verifier(a); });
    tolerate([&] { (void)srp::passwordHash(a, b, c, d); });
    tolerate([&] { (void)srp::clientSecret(a, b, c, d); });
    tolerate([&] { (void)srp::serverSecret(a, b, c, d); });
    tolerate([&] { (void)srp::sessionKey(a, b); });
    return 0;
}
