#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The app-wide holder of the interface language. It also sets the request
// language (LanguageStore) and the default formatting locale, and notifies
// whenever the language is set, so the shell re-renders its texts.
class LanguageProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The chosen code as stored, supported or not ("hi", "pa", "xx").
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY localeChanged)
    Q_PROPERTY(QLocale locale READ locale NOTIFY localeChanged)
    // The supported language the interface shows: "en" for a code without texts.
    Q_PROPERTY(QString interfaceLanguage READ interfaceLanguage NOTIFY localeChanged)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY localeChanged)
    // Key → text of the interface language, for bindings.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY localeChanged)
public:
    explicit LanguageProvider(QObject *parent = nullptr);

    [[nodiscard]] QString languageCode() const { return _languageCode; }
    [[nodiscard]] QLocale locale() const { return QLocale(_languageCode); }
    [[nodiscard]] QString interfaceLanguage() const;
    [[nodiscard]] Qt::LayoutDirection layoutDirection() const;
    [[nodiscard]] QVariantMap texts() const;
    Q_INVOKABLE QString text(const QString &key) const;

    // Reads the stored language ("en" when none) and applies it.
    QCoro::Task<> initializeLanguage();
    // Stores the code, then applies it; a failed write leaves everything as it was and raises.
    QCoro::Task<> changeLanguage(QString code);

    // For the view, which cannot await: start the two operations above.
    Q_INVOKABLE void initialize();
    Q_INVOKABLE void selectLanguage(const QString &code);

Q_SIGNALS:
    void localeChanged();

private:
    void _apply(const QString &code);

    QString _languageCode;
};

} // namespace tovana
