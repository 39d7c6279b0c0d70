#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace tovana::chatpackage {

// What the remote data sources raise for an answer they cannot use. Its
// text form is "Exception: " followed by the message.
class DataSourceException : public std::runtime_error
{
public:
    explicit DataSourceException(const QString &message)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
};

// The text form of any exception the data layer may meet.
[[nodiscard]] inline QString exceptionText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}
[[nodiscard]] inline QString exceptionText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return exceptionText(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace tovana::chatpackage
