#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tovana {

// What the e-mail flow's steps share with the view while they run: whether
// an action is in flight and the message of the last failed one.
class AuthFlowStatus : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    void setLoading(bool loading)
    {
        if (_isLoading == loading)
            return;
        _isLoading = loading;
        Q_EMIT isLoadingChanged();
    }

    [[nodiscard]] QString errorMessage() const { return _errorMessage.value_or(QString()); }
    [[nodiscard]] bool hasError() const { return _errorMessage.has_value(); }
    void setErrorMessage(std::optional<QString> message)
    {
        if (_errorMessage == message)
            return;
        _errorMessage = std::move(message);
        Q_EMIT errorMessageChanged();
    }

Q_SIGNALS:
    void isLoadingChanged();
    void errorMessageChanged();

private:
    bool _isLoading = false;
    std::optional<QString> _errorMessage;
};

} // namespace tovana
