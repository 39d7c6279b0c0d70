#pragma once

#include <QString>

#include <stdexcept>

namespace tovana {

// A client's own failure with a message (a refused token, an error status).
// Its text form is "Exception: " followed by the message, which is what the
// person reads once ApiBaseService::getErrorMessage has wrapped it.
class PlainException : public std::runtime_error
{
public:
    explicit PlainException(const QString &message)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString())
        , _message(message)
    {
    }
    [[nodiscard]] QString message() const { return _message; }

private:
    QString _message;
};

} // namespace tovana
