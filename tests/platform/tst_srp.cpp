/*
 * Checks the SRP-6a functions against fixed numbers, following one sign-in from the password hash
 * to the signed claim. Each step is fed the constants below, not the result of the step before, so
 * a mismatch points at the function being called. Further tests cover the padded hex form of a
 * number, the refusal of text that is not hex, and the recognition of multiples of the prime. The
 * constants are the only thing the tests share and nothing changes them, so the tests can run in
 * any order.
 */
#include "platform/srp.h"

#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace tovana;

namespace {

// Known answers worked out apart from this code: the stand-in checks
// passwords with these same functions, so only fixed values can show that
// both sides compute the exchange the service expects. They were printed by
// srp_known_answers.py next to this file, which follows the published SRP-6a
// formulas with Python's own big integers, hashlib and hmac over the RFC 3526
// 3072-bit group (k = H(N | g), x = H(salt | H(pool | user | ":" | password)),
// u = H(A | B), S both ways, the HKDF key with the "Caldera Derived Key" info,
// and the claim's HMAC). Change an input there and here together.
const auto kSalt = u"7f3a9c01d2e4b5a6c7d8e9f00112233"_s; // an odd number of digits on purpose
const auto kPool = u"Tq8LmZ3pK"_s;
const auto kUserId = u"5f0c7c1e-3b7a-4d2e-9a61-2c8d4b7e9f10"_s;
const auto kPassword = u"TovanaDemo1!"_s;
// The private exponents of the two sides, 256 bits each. A real exchange draws them at random;
// they are fixed here so that everything computed from them repeats.
const auto kSmallA = u"a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90"_s;
const auto kSmallB = u"0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0"_s;
// Hangs on the salt, pool, user and password above. Changing one of them changes this value, and
// with it the verifier, kLargeB, kU, the secret, the key and the signature.
const auto kX = u"71185f6e3a1792e3bfbf33c2fcfc4482f8499ee56fff6931eef19fb5a94cdb89"_s;
const auto kU = u"1b8746925a8d34ce62adc010ccc03f858b02e2437502bc04abb5dea80656680d"_s;
// Compared as text, digit for digit, so the case and the leading zero count as well as the number.
const char *const kVerifier =
    "093117b2da43dde354400ea44f14fefb8d0b59f21513136b738c977c6f0edbffa97d85aa653d216dbf58786cfdd06d81"
    "93fe15555f18f46d0e5c8de9b20360d76c71a81059e244a450e80c472945b86023f3de7fa75270463c53f08ec6ad8358"
    "4ec048d752681cafb64760819a6b687db2df148727a92e1e85e9f938e18c4a4f7b2ecaf64db59a16e3eed692a106a572"
    "79863f8bddc5c2afd33ba741e4a193e8518370546de606c3c5b30c7e9e839f3bca95f77f3420857e057cc56c3c8b558d"
    "8c73a6eab7b5a8f5712f70662deeb0523dfbed7f7ad3dd1a6a0ee2c27db3c7731ed70c96b1e7b7dbf5987b25b984545e"
    "95175c287986c259d7c36a0d256065aba6ec3acf1725d8e73028d5b8c5f6fbbf17f8529986881698ce4cd31e4332ed91"
    "b8e539c1761f4ec2af1e60adae0795686f5569453cb9fa31e1e7754d722eebaf7f9a65e7d52ecc6583ee440bdfa9171c"
    "977b35a3dbb902f77e48c99ab436ad6edda41ad9d33d197a3d032ad3479f430fa577a74d198c7059f212362af69e1ed7";
const char *const kLargeA =
    "0bc9d04a55dbadd5dcf658cb309f5b6632f9a922114db4f34a13751034fc648748860be65b2a0e26b578c0b53ca4ad2b"
    "f1bc0c9932d0e5c9dde333d7721150e05ec9dfe3aeb3dc16288830fdfd0ee4302beeda24ef4e41d4d4c7eb5b92569fc0"
    "d64f14c19fe20d32d1c483bac9ae2f132685b934ceacd76e9a577aa0e1eae2adc0dcc6ba601b50ceafbdde4063dc54dc"
    "fc9fc3582a081515a4de5396e92010ce79fbb69dde84cf5de98132bec87ec532475e110c88239a5358cc768d9c1b7241"
    "37581b4cff5a9df43770d139dd44a594a0538d61fc467b56e66239d66b3e7aebaca6d75813e8b317a293c3e0e97bd688"
    "6b36d7455a227c70ba6e5560dea6fe2c9f77510a379ef1a44b210901c4db0ceb3ca6f856e16a6adea34b4e69c03ed7e0"
    "d47f3bef695fe857e78fbf758a9ac4f597280f5e50612547df82ddf960c42cc5d6c3f597e23d5f1b24e346e0294aa699"
    "1e81d5cd5bf6b99736b6feca8fbef7bd95362d947002d2e76d61c53c0d5cfdc28ee07425432217c5693791eafa319745";
// Starts with the digit 8 and no 00 before it, though its top bit is set: public values come back
// in whole bytes, without the extra byte that padHex puts in front of such numbers.
const char *const kLargeB =
    "8b09b1cb2910b156fb495a4619c5f124d3cdd5770e915c71cb4b0acbc40e60f9e6a3b4b868a16b984df42efe3eb1e610"
    "845dccefe23611bdb330960348adb10726629e0206f6ca2459a9084642e086cd32aafef7297eb9c5be9c4ecf0564cdcd"
    "0ca3cbf59eddf44bbacee7052d6fdb6edaca811d4ff4319b910f1fc2fc331a7d61299660604a6461d5888882709302a6"
    "456ba9818cd554175ca7996c87fb9018626433177f27cfba977cd9f3342698d5066f069a19fa5a526badf4771d3f9624"
    "48352d26ce5494a403ac71e761d639cb05237d2e08abba583b600e863c22743582e02176351fa4267f50687eb3bbd6b1"
    "606d60a2723e6ed6dcde4a1033059978e3c69c2c71184cd55f4639006d58d07e46572e462f5c2fc9b349330a266a9e4e"
    "fbf6a2b8ede5ad1c25e62f6a056447b763ba78227decd93672bd7866e91d18caccf6fd16e7c82fb89812a10f40492987"
    "269593735b50f102d7c4b656a18bdfc28fbabc73c57adc80efd6e745fd22bc455db7e5606de55ca9425d4fb42775332c";
const char *const kSecret =
    "a2c243ae1d831f309be1da5a4a343a36f962e1626d2a9d2a1daf844b7fd4483d1fd8d1ef34451070881c6ec441658c87"
    "1654b8f93e24cb8f5c18a0f204b350cfa7da9539647d0c684dfff9967237f8cb49936e22981bdbbe69f44ab51304406f"
    "4f180be07adfcfc4a39a71e43ddadcd585e2d0824c7b5bf28d48b14fb3081fdb2d4724dcbf02574c847897840c18e33c"
    "7439e2ce14c823d45e3ef789908b873ceffbad3db04bb3ab03dfa275fa7e52eec9c2cf0665e46a9c50b154965be492a1"
    "303a14d56fe6b17bb660ed4ad466a6cf70d61fac212963e9b6904b1a3a55824770d54180e00111c2c5171a3782ffcbb0"
    "743a0122add992468015079d02923a25b252992d5c635878dc52a2e79e42ae5f69a8a811a082ea34b48fe2247df0cea1"
    "3b0a6cfe3a932159db24525e7639548c0c2129832a904e955fcf5f5a4cfa5ef94c1d91c5cef5e3a86c6e5c4af2520004"
    "3ee2498e930cbaed6705ff4b1e42b944ac2aa41df2533d05d4a6d524dd9668dd36748754555a5546298624333cd8ac15";
// Sixteen raw bytes. fromHex and fromBase64 skip characters they do not know, so a typing slip in
// these constants shows up only as a mismatch in the test.
const auto kKey = QByteArray::fromHex("5f41775da8ac421f7c7175032afebd17");
const auto kSecretBlock = QByteArray::fromBase64("c2RquaY8FBImm4OpYCMie63gxRffCXQchtSpT0N=");
const auto kTimestamp = u"Tue Sep 5 00:09:40 UTC 2023"_s;
const auto kSignature = QByteArray::fromBase64("oEB7NO/NiRxGZOylouNk8i87/du5wKVwB/45T8n8jAk=");

} // namespace

class TestSrp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QCOMPARE leaves the function at the first mismatch, so the steps after it go unchecked in
    // that run.
    void exchangeMatchesKnownAnswers()
    {
        // The salt's 31 digits do not fill whole bytes; it has to be hashed as 07 f3 a9 and so on,
        // or x comes out different.
        QCOMPARE(srp::passwordHash(kSalt, kPool, kUserId, kPassword), kX);
        QCOMPARE(srp::verifier(kX), QString::fromLatin1(kVerifier));
        QCOMPARE(srp::clientPublic(kSmallA), QString::fromLatin1(kLargeA));
        QCOMPARE(srp::serverPublic(kSmallB, QString::fromLatin1(kVerifier)), QString::fromLatin1(kLargeB));
        QCOMPARE(srp::scrambler(QString::fromLatin1(kLargeA), QString::fromLatin1(kLargeB)), kU);
        // The client knows x and its own exponent a, the server only the verifier and b. Both must
        // land on the same secret, since the verifier is g^x; otherwise the two would derive
        // different keys.
        QCOMPARE(srp::clientSecret(QString::fromLatin1(kLargeB), kX, kSmallA, kU), QString::fromLatin1(kSecret));
        QCOMPARE(srp::serverSecret(QString::fromLatin1(kLargeA), QString::fromLatin1(kVerifier), kU, kSmallB),
                 QString::fromLatin1(kSecret));
        QCOMPARE(srp::sessionKey(QString::fromLatin1(kSecret), kU).toHex(), kKey.toHex());
        QCOMPARE(srp::claimSignature(kKey, kPool, kUserId, kSecretBlock, kTimestamp).toBase64(), kSignature.toBase64());
        // The signature covers this text, so its exact form matters: the day is a bare 5, while
        // midnight's hour is 00 and the minute 09.
        QCOMPARE(srp::claimTimestamp(QDateTime(QDate(2023, 9, 5), QTime(0, 9, 40), Qt::UTC)), kTimestamp);
    }

    // Qt Test calls this first, then runs padding() once for each row; the column names and types
    // must match the QFETCH lines there.
    void padding_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("padded");
        QTest::newRow("odd digits") << u"abc"_s << u"0abc"_s;
        // 0x80 is 1000 0000 in binary. Read as a signed number it would be negative, so a zero
        // byte goes in front; 7f in the next row needs none.
        QTest::newRow("top bit set") << u"80"_s << u"0080"_s;
        QTest::newRow("top bit clear") << u"7f"_s << u"7f"_s;
        // The zeros given are dropped first, leaving ff, and then one zero byte is added for the
        // top bit: five digits in, four out.
        QTest::newRow("upper case, leading zeros") << u"000FF"_s << u"00ff"_s;
    }

    void padding()
    {
        QFETCH(QString, hex);
        QFETCH(QString, padded);
        QCOMPARE(srp::padHex(hex), padded);
    }

    // Values from the network that are not plain hex are refused whole; the
    // parts OpenSSL would have read before giving up are not kept (nor leaked).
    void malformedNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::newRow("empty") << QString();
        // A reader that stops at the first bad character would take this for 12ab34.
        QTest::newRow("hex, then garbage") << u"12ab34zz"_s;
        // OpenSSL's own hex reader accepts a leading minus, so the sign has to be turned away
        // before it gets there.
        QTest::newRow("a sign") << u"-12ab"_s;
        QTest::newRow("a prefix") << u"0x12ab"_s;
        QTest::newRow("blanks") << u" 12ab"_s;
        // U+0663 is a digit to Unicode, and QChar::isDigit() says yes to it; only a check against
        // the plain ASCII digits refuses it.
        QTest::newRow("a non-Latin digit") << u"12\u0663"_s;
    }

    void malformedNumbersAreRefused()
    {
        QFETCH(QString, hex);
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)srp::isZeroModPrime(hex));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, (void)srp::clientPublic(hex));
        // The other arguments are well-formed, so the exception can only come from the verifier
        // here, and from the scrambler in the next check.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 (void)srp::serverSecret(QString::fromLatin1(kLargeA), hex, kU, kSmallB));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 (void)srp::clientSecret(QString::fromLatin1(kLargeB), kX, kSmallA, hex));
    }

    // A public value that is a multiple of the prime makes the secret independent of the password:
    // with A = 0 the server's (A * v^u)^b is 0 for every verifier.
    void zeroModuloThePrimeIsRecognised()
    {
        QVERIFY(srp::isZeroModPrime(u"0"_s));
        // The prime itself is not written as zero, so this row needs a real reduction and not just
        // a look at the digits.
        QVERIFY(srp::isZeroModPrime(srp::primeHex()));
        QVERIFY(!srp::isZeroModPrime(QString::fromLatin1(kLargeA)));
    }
};

QTEST_GUILESS_MAIN(TestSrp)
#include "tst_srp.moc"
