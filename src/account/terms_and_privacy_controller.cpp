/*
 * Supplies the texts of the terms page, opens its legal links and records the acceptance. One
 * static list of pages feeds both links() and openLink(), so an index into one fits the other, and
 * both get their addresses from legalPageUrl(). open() has to run before accept(), because the
 * reported session length is counted from the time it notes. accept() stores the acceptance first
 * and navigates last.
 */
#include "terms_and_privacy_controller.h"

#include "account_settings.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/url_opener.h"
#include "shell/app_navigator.h"
#include "shell/deep_link_service.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcTermsPage, "tovana.account.terms")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

QVariantMap termsCard(const QString &icon, const QString &title, const QString &body)
{
    return {{u"icon"_s, icon}, {u"title"_s, title}, {u"body"_s, body}};
}

struct LegalPage
{
    QString text;
    // Begins with a slash: QUrl treats a URL with a host and a path lacking that slash as invalid,
    // and legalPageUrl() would then return nothing.
    QString path;
};

const QList<LegalPage> &legalPages()
{
    static const QList<LegalPage> pages{{u"Terms of Service"_s, u"/terms-of-service/"_s},
                                        {u"EULA"_s, u"/eula/"_s},
                                        {u"Privacy Policy"_s, u"/privacy-policy/"_s}};
    return pages;
}

} // namespace

TermsAndPrivacyController::TermsAndPrivacyController(QObject *parent)
    : QObject(parent)
{
}

void TermsAndPrivacyController::setServices(AppServices *services)
{
    if (services == _services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void TermsAndPrivacyController::setIsFirstTime(bool firstTime)
{
    if (firstTime == _isFirstTime)
        return;
    // Goes only into the screen view event; which page follows the acceptance is decided by
    // _nextPage alone.
    _isFirstTime = firstTime;
    Q_EMIT isFirstTimeChanged();
}

void TermsAndPrivacyController::setNextPage(const QString &page)
{
    if (page == _nextPage)
        return;
    _nextPage = page;
    Q_EMIT nextPageChanged();
}

// The property over this is CONSTANT, so QML is not told of a change: the support address in the
// third card, read from account::supportEmail(), has to be settled before the page binds to it.
QVariantList TermsAndPrivacyController::cards()
{
    const QString dash = QString(QChar(0x2014));
    return {
        termsCard(u"chat_bubble_outline"_s, u"Respectful Conversations"_s,
                  u"Tovana is a space for genuine connection. Treat everyone with kindness "_s + dash
                      + u" no harassment, hate speech, or inappropriate content."_s),
        termsCard(u"notifications_off"_s, u"Stay Connected Safely"_s,
                  u"To protect everyone's privacy, sharing phone numbers, social media, or contact info during "
                  u"calls isn't allowed. Want to keep talking? Send a friend request!"_s),
        termsCard(u"privacy_tip_outlined"_s, u"How We Keep You Safe"_s,
                  u"Automated systems check for specific safety issues like harassment, threats, and contact "
                  u"exchange attempts. We don't review general conversations "_s
                      + dash + u" only clear policy violations. You can always appeal at "_s + account::supportEmail()
                      + u"."_s),
        termsCard(u"warning_outline"_s, u"Not for Crisis"_s,
                  u"In emergencies, call 988 (Suicide & Crisis Lifeline) or emergency services immediately."_s),
        termsCard(u"person_outline"_s, u"Age Requirement"_s, u"You must be 18+ years old to use Tovana."_s),
        termsCard(u"eye_off"_s, u"No Recording"_s, u"Recording calls without consent is prohibited."_s),
        termsCard(u"inbox"_s, u"Your Data"_s,
                  u"Your data helps improve Tovana (anonymized). You can opt out or request deletion anytime."_s),
        termsCard(u"info_circle"_s, u"EULA & Terms"_s,
                  u"By using Tovana you agree to our End User License Agreement and Terms of Service. Serious or "
                  u"repeated violations may result in account restrictions "_s
                      + dash + u" first-time issues start with a friendly reminder."_s),
    };
}

QVariantList TermsAndPrivacyController::links()
{
    QVariantList out;
    // A rejected host gives an empty URL, which becomes an empty string: the entry stays in the
    // list, so the positions still match openLink().
    for (const auto &page : legalPages())
        out.append(QVariantMap{{u"text"_s, page.text},
                               {u"url"_s, legalPageUrl(DeepLinkService::siteHost(), page.path).toString()}});
    return out;
}

QUrl TermsAndPrivacyController::legalPageUrl(const QString &host, const QString &path)
{
    // A host name alone: no scheme, port, user or path can ride in on it.
    static const QRegularExpression hostName(u"^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+$"_s);
    // Trimmed and lowered first because the pattern takes lower-case letters only: " A.B " becomes
    // "a.b" and passes. At least one dot is needed and a label may not begin or end with a hyphen,
    // so "a", "a.b:80" and "-a.b" are turned down.
    const QString lower = host.trimmed().toLower();
    if (!hostName.match(lower).hasMatch())
        return {};
    // Setting the parts one by one keeps the scheme at https whatever the host text was.
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(lower);
    url.setPath(path);
    return url.isValid() ? url : QUrl();
}

void TermsAndPrivacyController::open()
{
    if (!_services)
        return;
    _openedAtMs = _services->clock().nowMs();
    // Every caller reports the same source.
    _services->productAnalytics().trackScreen(
        u"terms_of_service"_s,
        {{u"previous_screen"_s, QString()}, {u"is_first_time"_s, _isFirstTime}, {u"source"_s, u"splash_screen"_s}});
}

void TermsAndPrivacyController::openLink(int index)
{
    // QML can pass any number, and at() needs a valid index, so both ends are checked first.
    if (index < 0 || index >= legalPages().size())
        return;
    const QUrl url = legalPageUrl(DeepLinkService::siteHost(), legalPages().at(index).path);
    if (url.isEmpty()) {
        qCWarning(lcTermsPage) << "No legal page: the website host is not a plain host name";
        return;
    }
    qCInfo(lcTermsPage).noquote() << u"Opening "_s + url.toString();
    if (!UrlOpener::instance().open(url))
        qCDebug(lcTermsPage).noquote() << u"Could not launch "_s + url.toString();
}

void TermsAndPrivacyController::accept()
{
    if (!_services)
        return;
    Haptics::medium();
    // One reading of the clock serves both values, so the stored date and the reported timestamp
    // are the same text. The division drops part seconds: opened at 1000 and accepted at 4999
    // gives 3.
    const qint64 now = _services->clock().nowMs();
    const auto iso = QDateTime::fromMSecsSinceEpoch(now).toString(Qt::ISODateWithMs);
    _services->productAnalytics().track(
        u"terms_accepted"_s, {{u"session_duration_seconds"_s, (now - _openedAtMs) / 1000}, {u"timestamp"_s, iso}});
    auto &preferences = _services->preferences();
    // Stored before the navigator is looked at, so the acceptance is kept even when there is no
    // page change.
    preferences.saveTermsAccepted();
    preferences.setTermsAcceptedDate(iso);

    auto *navigator = _services->navigator();
    if (!navigator)
        return;
    if (!_nextPage.isEmpty())
        navigator->pushAndRemoveUntil(_nextPage);
    else
        navigator->pop();
}

} // namespace tovana
