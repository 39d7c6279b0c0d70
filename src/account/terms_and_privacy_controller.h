#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// The "Before You Start" page: the eight cards, the three legal pages on the
// service's website, and the acceptance, stored with its time and reported.
// Opened as a plain page it closes once accepted; in its first-time form it
// goes on to `nextPage` in place of itself.
class TermsAndPrivacyController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isFirstTime READ isFirstTime WRITE setIsFirstTime NOTIFY isFirstTimeChanged)
    Q_PROPERTY(QString nextPage READ nextPage WRITE setNextPage NOTIFY nextPageChanged)
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)
    Q_PROPERTY(QVariantList links READ links CONSTANT)
public:
    explicit TermsAndPrivacyController(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool isFirstTime() const { return _isFirstTime; }
    void setIsFirstTime(bool firstTime);
    [[nodiscard]] QString nextPage() const { return _nextPage; }
    void setNextPage(const QString &page);

    // {icon, title, body} in the order shown.
    [[nodiscard]] static QVariantList cards();
    // {text, url} of the three legal pages.
    [[nodiscard]] static QVariantList links();
    // The legal page at that path on the website host: https only, and
    // nothing when the host is no plain host name.
    [[nodiscard]] static QUrl legalPageUrl(const QString &host, const QString &path);

    // The page came on screen: its screen view; the opening time is noted.
    Q_INVOKABLE void open();
    Q_INVOKABLE void openLink(int index);
    Q_INVOKABLE void accept();

Q_SIGNALS:
    void servicesChanged();
    void isFirstTimeChanged();
    void nextPageChanged();

private:
    QPointer<AppServices> _services;
    bool _isFirstTime = false;
    QString _nextPage;
    qint64 _openedAtMs = 0;
};

} // namespace tovana
