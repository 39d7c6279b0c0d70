/*
 * Sorts a finished QNetworkReply into a failure kind, raises the matching exception, and turns
 * caught errors into a type name or text. raiseFor acts on what classify decides, and the
 * exception_ptr overloads unwrap their error in readCaught before using the std::exception ones.
 */
#include "network_failure.h"

#include <QNetworkReply>

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

using namespace Qt::StringLiterals;

namespace tovana {

NetworkFailure::Kind NetworkFailure::classify(const QNetworkReply &reply, bool timedOut)
{
    // Tested first, because a reply that ran out of time may already carry a status and would
    // otherwise count as None.
    if (timedOut)
        return Kind::Timeout;
    // Qt sets error() for a 404 or 500 too, so without this test ahead of the switch they would
    // end up as Other.
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return Kind::None;

    switch (reply.error()) {
    case QNetworkReply::NoError:
        return Kind::None;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return Kind::Socket;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return Kind::HttpProtocol;
    // An aborted reply, which Qt reports as OperationCanceledError, lands here unless timedOut was
    // set.
    default:
        return Kind::Other;
    }
}

void NetworkFailure::raiseFor(const QNetworkReply &reply, bool timedOut)
{
    const auto message = reply.errorString();
    switch (classify(reply, timedOut)) {
    case Kind::None:
        return;
    case Kind::Timeout:
        throw TimeoutException(u"The request did not complete in time"_s);
    case Kind::Socket:
        throw SocketException(message);
    case Kind::HttpProtocol:
        throw HttpException(message);
    case Kind::Other:
        throw ClientException(message);
    }
}

namespace {
// What read makes of a caught failure; the fallback for one that is no std::exception.
template<typename Read>
QString readCaught(std::exception_ptr error, Read read, const char *fallback)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so a null one skips the throw
        // and gives the fallback.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return read(e);
    } catch (...) {
    }
    return QString::fromLatin1(fallback);
}
} // namespace

QString NetworkFailure::typeName(const std::exception &error)
{
    // typeid on a reference to a polymorphic class gives the thrown type, not std::exception. For
    // a SocketException the demangled name is "tovana::SocketException"; the last "::" is at 6, so
    // the text from 8 on, "SocketException", is returned.
    const char *mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free and not
    // delete. If it fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    const auto lastScope = name.lastIndexOf(u"::"_s);
    return lastScope >= 0 ? name.mid(lastScope + 2) : name;
}

QString NetworkFailure::typeName(std::exception_ptr error)
{
    return readCaught(
        error, [](const std::exception &e) { return typeName(e); }, "unknown");
}

QString NetworkFailure::text(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString NetworkFailure::text(std::exception_ptr error)
{
    return readCaught(
        error, [](const std::exception &e) { return text(e); }, "unknown error");
}

} // namespace tovana
