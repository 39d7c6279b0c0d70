/*
 * Computes both sides of an SRP-6a password exchange on OpenSSL big numbers, with hex text in and
 * out. Each side turns its secret into a public value, both hash the two public values into the
 * scrambler, and each reaches the same shared secret by its own formula. sessionKey shortens that
 * secret to a key, and claimSignature proves possession of it. Text is parsed by fromHex, which
 * throws std::invalid_argument on bad digits, and numbers are padded before hashing so that both
 * sides hash the same bytes.
 */
#include "srp.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <openssl/bn.h>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace tovana::srp {

namespace {

// Spelled out so that only ASCII digits pass; toLatin1 in fromHex then cannot alter a character.
bool isAsciiHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Every OpenSSL object is owned from the moment it exists: the hex input
// comes from the network (the service's challenge, a client's SRP_A at the
// stand-in), and any throw on a malformed value must leave nothing behind.
struct BnFree
{
    // The numbers include passwords' hashes and secret exponents, so the memory is wiped before it
    // is freed.
    void operator()(BIGNUM *bn) const { BN_clear_free(bn); }
};
struct CtxFree
{
    void operator()(BN_CTX *ctx) const { BN_CTX_free(ctx); }
};
struct OpensslFree
{
    void operator()(char *text) const { OPENSSL_free(text); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;
using OpensslText = std::unique_ptr<char, OpensslFree>;

Bn newBn()
{
    Bn bn(BN_new());
    if (!bn)
        throw std::bad_alloc();
    return bn;
}

Ctx newCtx()
{
    Ctx ctx(BN_CTX_new());
    if (!ctx)
        throw std::bad_alloc();
    return ctx;
}

// The OpenSSL calls wrapped here return 1 on success and 0 on failure.
void check(int ok)
{
    if (!ok)
        throw std::runtime_error("big number arithmetic failed");
}

// Digits only: OpenSSL would also take a leading "-" and stop quietly at the
// first stray character, so the text is checked whole before it parses.
Bn fromHex(const QString &hex)
{
    // OpenSSL refuses numbers of more digits than an int can count in bits.
    constexpr qsizetype kMaxDigits = std::numeric_limits<int>::max() / 4;
    if (hex.isEmpty() || hex.size() > kMaxDigits)
        throw std::invalid_argument("not a hex number");
    for (const QChar c : hex) {
        if (!isAsciiHexDigit(c.unicode()))
            throw std::invalid_argument("not a hex number");
    }
    const auto latin = hex.toLatin1();
    // Has to start as null: BN_hex2bn then allocates the number itself instead of writing into an
    // existing one.
    BIGNUM *raw = nullptr;
    const int digits = BN_hex2bn(&raw, latin.constData());
    // Ownership is taken before the result is tested, so the throw below frees a partly parsed
    // number.
    Bn bn(raw);
    if (!bn || digits != latin.size())
        throw std::invalid_argument("not a hex number");
    return bn;
}

QString toHex(const BIGNUM *bn)
{
    const OpensslText text(BN_bn2hex(bn));
    if (!text)
        throw std::bad_alloc();
    return QString::fromLatin1(text.get()).toLower();
}

const BIGNUM *prime()
{
    // Built once on first use and owned by the static, so callers must not free the pointer. A
    // throw leaves the static unset and the next call tries again.
    static const Bn n = [] {
        Bn bn(BN_get_rfc3526_prime_3072(nullptr));
        if (!bn)
            throw std::bad_alloc();
        return bn;
    }();
    return n.get();
}

const BIGNUM *generator()
{
    static const Bn g = [] {
        auto bn = newBn();
        check(BN_set_word(bn.get(), 2));
        return bn;
    }();
    return g.get();
}

QByteArray hexBytes(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// k = H(N | g), both padded.
const BIGNUM *multiplier()
{
    // The padding shapes the hashed bytes: the prime starts with ff, so it gets a zero byte and
    // takes 385 bytes instead of 384, and "2" becomes the single byte 02.
    static const Bn k = fromHex(sha256Hex(hexBytes(padHex(toHex(prime()))) + hexBytes(padHex(u"2"_s))));
    return k.get();
}

Bn modExp(const BIGNUM *base, const BIGNUM *exponent, BN_CTX *ctx)
{
    auto result = newBn();
    check(BN_mod_exp(result.get(), base, exponent, prime(), ctx));
    return result;
}

} // namespace

QString primeHex()
{
    return toHex(prime());
}

QString randomSecretHex(int bytes)
{
    // Left uninitialised because the next line fills every byte from the system's generator. The
    // default of 128 bytes gives 256 hex digits.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
}

QString padHex(const QString &hex)
{
    // The round trip through a number rejects bad text and makes the result independent of the
    // caller's case and leading zeros.
    QString text = toHex(fromHex(hex).get());
    if (text.size() % 2 == 1)
        text.prepend(u'0');
    // Tested after the length is made even: "abc" becomes "0abc" and needs nothing more, while
    // "80" becomes "0080".
    if (u"89abcdef"_s.contains(text.at(0)))
        text.prepend(u"00"_s);
    return text;
}

QString clientPublic(const QString &a)
{
    const auto ctx = newCtx();
    // The temporary numbers live until the end of the full expression, so the raw pointers stay
    // valid during the call.
    return toHex(modExp(generator(), fromHex(a).get(), ctx.get()).get());
}

QString serverPublic(const QString &b, const QString &v)
{
    const auto ctx = newCtx();
    auto kv = newBn();
    check(BN_mod_mul(kv.get(), multiplier(), fromHex(v).get(), prime(), ctx.get()));
    auto gb = modExp(generator(), fromHex(b).get(), ctx.get());
    auto result = newBn();
    check(BN_mod_add(result.get(), kv.get(), gb.get(), prime(), ctx.get()));
    return toHex(result.get());
}

QString scrambler(const QString &A, const QString &B)
{
    // Order and padding matter: the other side must hash the same bytes to get the same scrambler.
    return sha256Hex(hexBytes(padHex(A)) + hexBytes(padHex(B)));
}

QString passwordHash(const QString &salt, const QString &poolName, const QString &userId, const QString &password)
{
    // The inner digest is joined as 32 raw bytes, not as hex. Pool name and user id have no
    // separator, so "Ab1", "u7" and "pw" hash as "Ab1u7:pw".
    const auto inner = QCryptographicHash::hash((poolName + userId + u':' + password).toUtf8(),
                                                QCryptographicHash::Sha256);
    return sha256Hex(hexBytes(padHex(salt)) + inner);
}

QString verifier(const QString &x)
{
    const auto ctx = newCtx();
    return toHex(modExp(generator(), fromHex(x).get(), ctx.get()).get());
}

QString clientSecret(const QString &B, const QString &x, const QString &a, const QString &u)
{
    const auto ctx = newCtx();
    auto gx = modExp(generator(), fromHex(x).get(), ctx.get());
    auto kgx = newBn();
    check(BN_mod_mul(kgx.get(), multiplier(), gx.get(), prime(), ctx.get()));
    auto base = newBn();
    // The modular subtraction gives a non-negative result even when the subtrahend is larger:
    // modulo 23, 3 - 10 gives 16.
    check(BN_mod_sub(base.get(), fromHex(B).get(), kgx.get(), prime(), ctx.get()));
    auto ux = newBn();
    // Not reduced modulo the prime: this product is an exponent, and such a reduction would change
    // the power.
    check(BN_mul(ux.get(), fromHex(u).get(), fromHex(x).get(), ctx.get()));
    auto exponent = newBn();
    check(BN_add(exponent.get(), fromHex(a).get(), ux.get()));
    return toHex(modExp(base.get(), exponent.get(), ctx.get()).get());
}

QString serverSecret(const QString &A, const QString &v, const QString &u, const QString &b)
{
    const auto ctx = newCtx();
    // A * v^u equals g^(a + u*x), so raising it to b gives the value clientSecret reaches from B.
    auto vu = modExp(fromHex(v).get(), fromHex(u).get(), ctx.get());
    auto base = newBn();
    check(BN_mod_mul(base.get(), fromHex(A).get(), vu.get(), prime(), ctx.get()));
    return toHex(modExp(base.get(), fromHex(b).get(), ctx.get()).get());
}

bool isZeroModPrime(const QString &hex)
{
    const auto ctx = newCtx();
    auto rest = newBn();
    // Zero in any length and multiples of the prime count as zero; empty or non-hex text throws
    // instead.
    check(BN_nnmod(rest.get(), fromHex(hex).get(), prime(), ctx.get()));
    return BN_is_zero(rest.get());
}

QByteArray sessionKey(const QString &S, const QString &u)
{
    // Qt takes the message first and the key second, so u is the HKDF salt and S the input key
    // material.
    const auto pseudoRandomKey = QMessageAuthenticationCode::hash(hexBytes(padHex(S)), hexBytes(padHex(u)),
                                                                  QCryptographicHash::Sha256);
    // The trailing byte 1 is HKDF's block counter. One 32-byte block suffices, since only 16 bytes
    // are kept.
    const QByteArray info = QByteArrayLiteral("Caldera Derived Key") + char(1);
    return QMessageAuthenticationCode::hash(info, pseudoRandomKey, QCryptographicHash::Sha256).left(16);
}

QByteArray claimSignature(const QByteArray &key, const QString &poolName, const QString &userId,
                          const QByteArray &secretBlock, const QString &timestamp)
{
    // The fields are joined without separators, and the signature covers the time stamp, so
    // exactly this text has to be sent along.
    const QByteArray message = poolName.toUtf8() + userId.toUtf8() + secretBlock + timestamp.toUtf8();
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QString claimTimestamp(const QDateTime &utc)
{
    // The C locale keeps day and month names English whatever the desktop's language.
    return QLocale::c().toString(utc.toUTC(), u"ddd MMM d HH:mm:ss 'UTC' yyyy"_s);
}

} // namespace tovana::srp
