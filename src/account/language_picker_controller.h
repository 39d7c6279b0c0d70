#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The interface language picker: twelve languages, the stored one marked;
// a choice goes through the app's LanguageProvider (the whole interface
// follows at once), is reported, confirmed with a toast, and the screen
// asks to close half a second later.
class LanguagePickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // [{code, nativeName, flag, selected}] in grid order.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY selectedCodeChanged)
    Q_PROPERTY(QString selectedCode READ selectedCode NOTIFY selectedCodeChanged)
    // The word on the selected card, in the interface's language.
    Q_PROPERTY(QString selectedWord READ selectedWord NOTIFY interfaceLanguageChanged)
    Q_PROPERTY(QString title READ title NOTIFY interfaceLanguageChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY interfaceLanguageChanged)
public:
    static constexpr qint64 kCloseDelayMs = 500;

    explicit LanguagePickerController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantList languages() const;
    [[nodiscard]] QString selectedCode() const { return _selectedCode; }
    [[nodiscard]] QString selectedWord() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    // The chip's word for an interface language code.
    [[nodiscard]] static QString selectedWordFor(const QString &code);

    Q_INVOKABLE void load();
    Q_INVOKABLE void select(const QString &code);
    QCoro::Task<> selectLanguage(QString code);

Q_SIGNALS:
    void servicesChanged();
    void selectedCodeChanged();
    void interfaceLanguageChanged();
    // The change is done and the screen may go.
    void closeRequested();

private:
    QPointer<AppServices> _services;
    QString _selectedCode = QStringLiteral("en");
    QMetaObject::Connection _languageConnection;
};

} // namespace tovana
