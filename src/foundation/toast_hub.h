#pragma once

#include <QObject>
#include <QString>

namespace tovana {

// Lets code below the views raise a toast or snack bar; the app frame's
// toast layer listens and shows it.
class ToastHub : public QObject
{
    Q_OBJECT
public:
    enum class Type { Info, Success, Warning, Error };
    Q_ENUM(Type)
    enum class Position { Top, Center, Bottom };
    Q_ENUM(Position)

    using QObject::QObject;

    // The current composition root's hub.
    static ToastHub &instance();

    void showToast(const QString &message, Type type = Type::Info, Position position = Position::Bottom);
    void showSnackBar(const QString &message, Type type = Type::Info);

Q_SIGNALS:
    void toastRequested(const QString &message, tovana::ToastHub::Type type, tovana::ToastHub::Position position);
    void snackBarRequested(const QString &message, tovana::ToastHub::Type type);
};

} // namespace tovana
