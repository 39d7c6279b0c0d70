// Identity errors carry their kind as a code, and the sign-in area words each
// kind through one table.
#include "signin/auth_error_text.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace tovana;

using Raise = std::function<void()>;
// QTest keeps row values by meta type, so both types must be declared before they can serve as
// columns.
Q_DECLARE_METATYPE(Raise)
Q_DECLARE_METATYPE(tovana::AuthError)

class TestAuthErrorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds a closure that throws and the code, wording and type name expected from it.
    // Nothing is thrown while the table is built; the test body calls the closure inside its try
    // block.
    void codesAndWords_data()
    {
        QTest::addColumn<Raise>("raise");
        QTest::addColumn<AuthError>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typeName");

        // The inner lambda copies the type name because it runs long after this call has returned.
        // All service rows carry the same message, so a row that shows it has no wording of its
        // own.
        const auto service = [](const QString &type) {
            return Raise([type] { IdentityServiceException::raise(type, u"the service's words"_s); });
        };
        QTest::newRow("exists") << service(u"UsernameExistsException"_s) << AuthError::UsernameExists
                                << u"An account with this email already exists"_s << u"UsernameExistsException"_s;
        QTest::newRow("not found") << service(u"UserNotFoundException"_s) << AuthError::UserNotFound
                                   << u"No account found with this email"_s << u"UserNotFoundException"_s;
        QTest::newRow("not confirmed") << service(u"UserNotConfirmedException"_s) << AuthError::UserNotConfirmed
                                       << u"Please verify your email first"_s << u"UserNotConfirmedException"_s;
        QTest::newRow("limit") << service(u"LimitExceededException"_s) << AuthError::LimitExceeded
                               << u"Too many attempts. Please try again later"_s << u"LimitExceededException"_s;
        // Shares its wording with the row above but keeps its own code, so callers must tell the
        // two apart by code and not by text.
        QTest::newRow("too many") << service(u"TooManyRequestsException"_s) << AuthError::TooManyRequests
                                  << u"Too many attempts. Please try again later"_s << u"TooManyRequestsException"_s;
        QTest::newRow("policy") << service(u"InvalidPasswordException"_s) << AuthError::InvalidPassword
                                << u"Password does not meet requirements"_s << u"InvalidPasswordException"_s;
        QTest::newRow("wrong password") << service(u"NotAuthorizedException"_s) << AuthError::NotAuthorized
                                        << u"Incorrect password"_s << u"NotAuthorizedException"_s;
        QTest::newRow("wrong code") << service(u"CodeMismatchException"_s) << AuthError::CodeMismatch
                                    << u"Invalid verification code"_s << u"CodeMismatchException"_s;
        // Kinds without words of their own show the service's.
        QTest::newRow("expired code") << service(u"ExpiredCodeException"_s) << AuthError::ExpiredCode
                                      << u"the service's words"_s << u"ExpiredCodeException"_s;
        // A type the table does not know becomes ServiceOther, yet its original name is still
        // reported.
        QTest::newRow("unknown type") << service(u"SomethingNewException"_s) << AuthError::ServiceOther
                                      << u"the service's words"_s << u"SomethingNewException"_s;
        QTest::newRow("already signed in")
            << Raise([] { throw AuthException(u"A user is already signed in."_s, AuthError::AlreadySignedIn); })
            << AuthError::AlreadySignedIn << u"A user is already signed in."_s << u"AuthException"_s;
        // Transport errors get their code from the Kind and keep their own message. Their type
        // name is reported as AuthException, unlike the cancelled and unauthorized errors, which
        // report their own.
        QTest::newRow("unreachable") << Raise(
            [] { throw IdentityTransportException(IdentityTransportException::Kind::Unreachable, u"offline"_s); })
                                     << AuthError::Unreachable << u"offline"_s << u"AuthException"_s;
        QTest::newRow("unreadable") << Raise(
            [] { throw IdentityTransportException(IdentityTransportException::Kind::Unreadable, u"html"_s); })
                                    << AuthError::Unreadable << u"html"_s << u"AuthException"_s;
        QTest::newRow("cancelled") << Raise([] { throw UserCancelledException(u"closed"_s); }) << AuthError::Cancelled
                                   << u"closed"_s << u"UserCancelledException"_s;
        QTest::newRow("unauthorized") << Raise([] { throw IdentityUnauthorizedException(u"expired"_s); })
                                      << AuthError::Unauthorized << u"expired"_s << u"IdentityUnauthorizedException"_s;
        // Without an explicit code an AuthException counts as Other and its message is shown
        // unchanged.
        QTest::newRow("plain") << Raise([] { throw AuthException(u"no tokens"_s); }) << AuthError::Other
                               << u"no tokens"_s << u"AuthException"_s;
    }
    // Catching the base class by reference covers the derived errors without slicing them. An
    // exception of another type would escape the handler and fail the test.
    void codesAndWords()
    {
        QFETCH(Raise, raise);
        QFETCH(AuthError, code);
        QFETCH(QString, text);
        QFETCH(QString, typeName);
        try {
            raise();
            // Reached only if the closure returns normally; without it such a row would pass with
            // nothing compared.
            QFAIL("nothing was raised");
        } catch (const AuthException &error) {
            QCOMPARE(error.code(), code);
            QCOMPARE(AuthErrorText::textOf(error), text);
            QCOMPARE(AuthErrorText::typeName(error), typeName);
        }
    }
};

// The checks need no window, so a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TestAuthErrorText)
#include "tst_auth_error_text.moc"
