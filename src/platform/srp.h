#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tovana::srp {

// The secure remote password exchange as the user-pool service speaks it:
// SRP-6a over the 3072-bit MODP group with generator 2 and SHA-256, numbers
// travelling as lower-case hex. Both the client and the local stand-in use
// these functions; every number argument and result is hex text.

// The group's prime.
[[nodiscard]] QString primeHex();
// A fresh random secret of `bytes` bytes.
[[nodiscard]] QString randomSecretHex(int bytes = 128);

// Hex of the number with an even number of digits and a leading "00" when the
// top bit is set, so that the bytes read as a positive number.
[[nodiscard]] QString padHex(const QString &hex);

// A = g^a mod N.
[[nodiscard]] QString clientPublic(const QString &a);
// B = (k*v + g^b) mod N.
[[nodiscard]] QString serverPublic(const QString &b, const QString &verifier);
// u = H(A | B).
[[nodiscard]] QString scrambler(const QString &A, const QString &B);
// x = H(salt | H(poolName | userId | ":" | password)).
[[nodiscard]] QString passwordHash(const QString &salt, const QString &poolName, const QString &userId,
                                   const QString &password);
// v = g^x mod N.
[[nodiscard]] QString verifier(const QString &x);
// S on the client: (B - k*g^x)^(a + u*x) mod N.
[[nodiscard]] QString clientSecret(const QString &B, const QString &x, const QString &a, const QString &u);
// S on the server: (A * v^u)^b mod N.
[[nodiscard]] QString serverSecret(const QString &A, const QString &v, const QString &u, const QString &b);
// True when the number is 0 modulo N (a public value or scrambler that must be refused).
[[nodiscard]] bool isZeroModPrime(const QString &hex);

// The 16-byte key both sides derive from S and u (HKDF-SHA256).
[[nodiscard]] QByteArray sessionKey(const QString &S, const QString &u);
// The claim signature over pool name, user id, secret block and time stamp.
[[nodiscard]] QByteArray claimSignature(const QByteArray &key, const QString &poolName, const QString &userId,
                                        const QByteArray &secretBlock, const QString &timestamp);
// The time stamp the claim carries, e.g. "Tue Sep 5 00:09:40 UTC 2023".
[[nodiscard]] QString claimTimestamp(const QDateTime &utc);

} // namespace tovana::srp
