#include "connect_home_state.h"

#include "connect_match_flow.h"
#include "match_languages.h"
#include "match_preferences_sheet.h"
#include "matchmaking_api_provider.h"
#include "verse_service.h"
#include "video_chat_flow.h"

#include "foundation/app_services.h"
#include "foundation/matching_api.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/preferences.h"
#include "platform/app_lifecycle.h"
#include "platform/clock.h"
#include "platform/desktop_background.h"
#include "platform/detach.h"
#include "platform/haptics.h"
#include "platform/runtime_permissions.h"
#include "shell/chat_home_wrapper_controller.h"

#include <QLoggingCategory>
#include <QVariantMap>

#include <cmath>

using namespace Qt::StringLiterals;

namespace tovana {

Q_LOGGING_CATEGORY(lcConnect, "tovana.matchmaking.connect")

namespace {

struct Intention
{
    const char16_t *id;
    const char16_t *name;
    const char16_t *emoji;
};

const Intention kIntentions[ConnectHomeState::kIntentionCount] = {
    {u"make_friends", u"Fellowship", u"🤝"},
    {u"emotional_support", u"Emotional Support\n& Prayer", u"🙏"},
    {u"bible_study", u"Group Bible Study", u"📖"},
};

const QString kGuidelinesKey = u"general_guidelines_acknowledged"_s;

} // namespace

QString ownGenderFromIntake(const std::optional<QString> &intakeAnswer)
{
    if (!intakeAnswer || intakeAnswer->isEmpty())
        return {};
    if (*intakeAnswer == u"Male"_s)
        return u"male"_s;
    if (*intakeAnswer == u"Female"_s)
        return u"female"_s;
    return u"other"_s;
}

ConnectHomeState::ConnectHomeState(QObject *parent)
    : ConnectHomeState(ConnectServices{}, parent)
{
}

ConnectHomeState::ConnectHomeState(ConnectServices services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _verse(BibleVerses::getRandomVerse())
    , _camera(nullptr)
{
    if (!_services.root)
        _services.root = &AppServices::current();
    if (!_services.api)
        _services.api = MatchmakingApiProvider::api();
    if (!_services.clock)
        _services.clock = &_services.root->clock();
    if (!_services.permissions)
        _services.permissions = &RuntimePermissions::instance();
    if (!_services.verses)
        _services.verses = &VerseService::instance();
    _camera = new ConnectCamera(*_services.permissions, *_services.clock, this);
    connect(_camera, &ConnectCamera::changed, this, &ConnectHomeState::cameraChanged);
    connect(_camera, &ConnectCamera::startingChanged, this, &ConnectHomeState::cameraStartingChanged);
    _flow = new ConnectMatchFlow(*this, _services, this);
    connect(_flow, &ConnectMatchFlow::startingChanged, this, &ConnectHomeState::busyChanged);
    connect(_flow, &ConnectMatchFlow::joiningChanged, this, &ConnectHomeState::busyChanged);
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycle::State state) { _applyLifecycle(int(state)); });
    _windowPaused = DesktopBackground::instance().isPaused();
    connect(&DesktopBackground::instance(), &DesktopBackground::pausedChanged, this,
            &ConnectHomeState::_setWindowPaused);
    connect(&VideoChatFlow::instance(), &VideoChatFlow::activeChanged, this, [this](bool active) {
        if (!active)
            _onVideoFlowEnded();
    });

    productAnalytics().trackScreen(u"connect_home"_s);
    detach(loadPreferences(), lcConnect());
    detach(loadPersonalizedVerse(), lcConnect());
    qCDebug(lcConnect) << "Matchmaking: Service hours disabled - always available";
}

ConnectHomeState::~ConnectHomeState()
{
    disposeCamera();
}

Preferences &ConnectHomeState::preferencesStore() const
{
    return _services.root->preferences();
}

MixpanelAnalyticsService &ConnectHomeState::productAnalytics() const
{
    return _services.root->productAnalytics();
}

Clock &ConnectHomeState::clock() const
{
    return *_services.clock;
}

QString ConnectHomeState::intentionId(int index)
{
    if (index < 0 || index >= kIntentionCount)
        return {};
    return QString::fromUtf16(kIntentions[index].id);
}

QVariantList ConnectHomeState::intentions() const
{
    QVariantList list;
    for (const auto &intention : kIntentions) {
        list.append(QVariantMap{{u"id"_s, QString::fromUtf16(intention.id)},
                                {u"name"_s, QString::fromUtf16(intention.name)},
                                {u"emoji"_s, QString::fromUtf16(intention.emoji)}});
    }
    return list;
}

bool ConnectHomeState::isBusy() const
{
    return _flow->isStarting() || _flow->isJoining();
}

bool ConnectHomeState::isGroupOnly() const
{
    // Desktop targets match one-to-one; only the Bible study is always a group.
    return _selectedIntention == u"bible_study"_s;
}

QString ConnectHomeState::languageName() const
{
    return MatchLanguages::displayName(_prefs.language);
}

QString ConnectHomeState::languageFlag() const
{
    return MatchLanguages::flag(_prefs.language);
}

QString ConnectHomeState::localPlaceLine() const
{
    if (!_prefs.localMode || !_prefs.localPlaceName)
        return {};
    return *_prefs.localPlaceName + u"  "_s + QString::number(std::lround(_prefs.localRadiusMiles)) + u" mi"_s;
}

// --- Tab visibility and lifecycle -----------------------------------------

void ConnectHomeState::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    _camera->setShown(active);
    Q_EMIT isActiveChanged();
    if (active) {
        _onTabShown();
    } else {
        disposeCamera();
    }
}

void ConnectHomeState::_onTabShown()
{
    Q_EMIT focusRequested();
    qCDebug(lcConnect) << "Matchmaking: Service hours disabled - always available";
    detach(loadPreferences(), lcConnect());
    detach(initCameraIfPermitted(), lcConnect());
}

void ConnectHomeState::_onVideoFlowEnded()
{
    // A running match flow brings the preview back itself when it returns.
    // Otherwise the waiting or call screen let go after the flow had already
    // returned (a call left straight for home), and nobody else would.
    if (!_active || _windowPaused || _flow->isStarting() || isCameraReady())
        return;
    clock().singleShot(ConnectMatchFlow::kCameraBackDelayMs, this, [this] {
        if (_active && !_windowPaused && !_flow->isStarting() && !isCameraReady()
            && !VideoChatFlow::instance().isActive())
            detach(initCameraIfPermitted(), lcConnect());
    });
}

void ConnectHomeState::setCovered(bool covered)
{
    if (_covered == covered)
        return;
    _covered = covered;
    Q_EMIT coveredChanged();
}

void ConnectHomeState::_applyLifecycle(int state)
{
    switch (AppLifecycle::State(state)) {
    case AppLifecycle::State::Resumed:
        if (_active && !_windowPaused && !VideoChatFlow::instance().isActive())
            detach(initCameraIfPermitted(), lcConnect());
        break;
    case AppLifecycle::State::Paused:
    case AppLifecycle::State::Hidden:
        disposeCamera();
        break;
    case AppLifecycle::State::Inactive:
        // A desktop window loses focus when another window is clicked; the
        // person still sees the screen, so the preview stays.
    case AppLifecycle::State::Detached:
        break;
    }
}

void ConnectHomeState::_setWindowPaused(bool paused)
{
    if (_windowPaused == paused)
        return;
    _windowPaused = paused;
    if (paused)
        disposeCamera();
    else if (_active && !VideoChatFlow::instance().isActive())
        detach(initCameraIfPermitted(), lcConnect());
}

// --- Preferences -------------------------------------------------------------

QCoro::Task<> ConnectHomeState::loadPreferences()
{
    QPointer<ConnectHomeState> self(this);
    auto &store = preferencesStore();
    MatchPreferences read = _prefs;
    const auto pin = store.getLocalPin();
    read.localRadiusMiles = store.getLocalRadiusMiles();
    read.guidelinesAcknowledged = store.getBool(kGuidelinesKey).value_or(false);
    read.genderPreference = store.getGenderPreference();
    read.userGender = store.getUserGender();
    read.intentionText = store.getIntentionText();
    read.ageMin = int(store.getPreferredAgeMin());
    read.ageMax = int(store.getPreferredAgeMax());
    read.language = store.getPreferredLanguage();
    if (read.userGender.isEmpty()) {
        const auto userId = co_await store.getUserId();
        if (!self)
            co_return;
        if (userId && !userId->isEmpty()) {
            const auto fromIntake = ownGenderFromIntake(store.getString(u"intake_gender_"_s + *userId));
            if (!fromIntake.isEmpty()) {
                read.userGender = fromIntake;
                store.saveUserGender(fromIntake);
            }
        }
    }
    if (pin) {
        read.localLatitude = pin->latitude;
        read.localLongitude = pin->longitude;
        read.localPlaceName = pin->name.isEmpty() ? u"Saved location"_s : pin->name;
    }
    const auto before = _prefs;
    _prefs = read;
    if (before.genderPreference != read.genderPreference)
        Q_EMIT genderPreferenceChanged();
    if (before.userGender != read.userGender)
        Q_EMIT userGenderChanged();
    if (before.intentionText != read.intentionText)
        Q_EMIT intentionTextChanged();
    if (before.ageMin != read.ageMin || before.ageMax != read.ageMax)
        Q_EMIT agesChanged();
    if (before.language != read.language)
        Q_EMIT languageChanged();
    if (before.localPlaceName != read.localPlaceName || before.localRadiusMiles != read.localRadiusMiles)
        Q_EMIT localChanged();
    detach(_loadOnboardingSignals(), lcConnect());
}

QCoro::Task<> ConnectHomeState::_loadOnboardingSignals()
{
    QPointer<ConnectHomeState> self(this);
    const auto token = co_await preferencesStore().getToken();
    if (!self || !token || token->isEmpty())
        co_return;
    const auto fetched = co_await MatchingApi::getOnboardingSignals(*token);
    if (!self || fetched.isEmpty())
        co_return;
    QMap<QString, QString> next;
    for (const auto &key : {u"vibe_preference"_s, u"life_stage"_s, u"faith_journey"_s, u"church_place_id"_s,
                            u"denomination"_s, u"city"_s})
        next.insert(key, fetched.value(key));
    _signals = next;
}

void ConnectHomeState::setGenderPreference(const QString &value)
{
    if (_prefs.genderPreference != value) {
        _prefs.genderPreference = value;
        Q_EMIT genderPreferenceChanged();
    }
    preferencesStore().saveGenderPreference(value);
}

void ConnectHomeState::setUserGender(const QString &value)
{
    if (_prefs.userGender != value) {
        _prefs.userGender = value;
        Q_EMIT userGenderChanged();
    }
    preferencesStore().saveUserGender(value);
}

void ConnectHomeState::setIntentionText(const QString &text)
{
    if (_prefs.intentionText != text) {
        _prefs.intentionText = text;
        Q_EMIT intentionTextChanged();
    }
    preferencesStore().saveIntentionText(text);
}

void ConnectHomeState::setAgeMinimum(int age)
{
    if (_prefs.ageMin != age) {
        _prefs.ageMin = age;
        Q_EMIT agesChanged();
    }
    preferencesStore().savePreferredAgeMin(age);
}

void ConnectHomeState::setAgeMaximum(int age)
{
    if (_prefs.ageMax != age) {
        _prefs.ageMax = age;
        Q_EMIT agesChanged();
    }
    preferencesStore().savePreferredAgeMax(age);
}

void ConnectHomeState::setLocalMode(bool on)
{
    if (_prefs.localMode == on)
        return;
    _prefs.localMode = on;
    Q_EMIT localChanged();
}

void ConnectHomeState::setGuidelinesAcknowledged()
{
    _prefs.guidelinesAcknowledged = true;
    preferencesStore().setBool(kGuidelinesKey, true);
}

MatchPreferencesSheet *ConnectHomeState::openPreferences()
{
    // The view owns the sheet it shows; a sheet outliving the screen does nothing.
    return new MatchPreferencesSheet(this, _services.clock);
}

void ConnectHomeState::chooseLanguage(const QString &id)
{
    if (_prefs.language != id) {
        _prefs.language = id;
        Q_EMIT languageChanged();
    }
    preferencesStore().savePreferredLanguage(id);
}

void ConnectHomeState::confirmLocalPin(double latitude, double longitude, const QString &name, double radiusMiles)
{
    _prefs.localMode = true;
    _prefs.localLatitude = latitude;
    _prefs.localLongitude = longitude;
    _prefs.localPlaceName = name;
    _prefs.localRadiusMiles = radiusMiles;
    Q_EMIT localChanged();
    preferencesStore().saveLocalPin(name, latitude, longitude);
    preferencesStore().saveLocalRadiusMiles(radiusMiles);
}

void ConnectHomeState::saveLastMode(const QString &intention, const QString &mode)
{
    preferencesStore().setString(u"connect_last_mode_"_s + intention, mode);
}

// --- Phases, wheel and keys --------------------------------------------------

void ConnectHomeState::_setPhase(Phase phase)
{
    if (_phase == phase)
        return;
    _phase = phase;
    Q_EMIT phaseChanged();
}

void ConnectHomeState::_setWheelIndex(int index)
{
    if (_wheelIndex == index)
        return;
    _wheelIndex = index;
    Q_EMIT wheelIndexChanged();
}

void ConnectHomeState::_setSelectedIntention(const QString &id)
{
    if (_selectedIntention == id)
        return;
    _selectedIntention = id;
    Q_EMIT selectedIntentionChanged();
}

void ConnectHomeState::wheelSettled(int index)
{
    if (index < 0 || index >= kIntentionCount || index == _wheelIndex)
        return;
    Haptics::impact(Haptics::Impact::Light);
    _setWheelIndex(index);
}

void ConnectHomeState::selectIntent(const QString &id)
{
    if (isBusy())
        return;
    _setSelectedIntention(id);
    productAnalytics().track(u"connect_category_selected"_s, {{u"category"_s, id}});
    _setPhase(Phase::SubOptions);
}

void ConnectHomeState::backToCategories()
{
    _setSelectedIntention({});
    _setPhase(Phase::Categories);
}

bool ConnectHomeState::handleGlobalKey(const QVariant &key)
{
    if (_covered || isBusy())
        return false;
    const auto logical = quint64(key.toDouble());
    if (_phase == Phase::Categories) {
        if (logical == LogicalKey::ArrowUp) {
            if (_wheelIndex > 0) {
                _setWheelIndex(_wheelIndex - 1);
                Q_EMIT scrollWheelRequested(_wheelIndex, true);
            }
            return true;
        }
        if (logical == LogicalKey::ArrowDown) {
            if (_wheelIndex < kIntentionCount - 1) {
                _setWheelIndex(_wheelIndex + 1);
                Q_EMIT scrollWheelRequested(_wheelIndex, true);
            }
            return true;
        }
    }
    if (logical != LogicalKey::Enter)
        return false;
    if (_phase == Phase::Categories) {
        selectIntent(intentionId(_wheelIndex));
        return true;
    }
    if (!_selectedIntention.isEmpty())
        _flow->startMatchFlow(true, _selectedIntention == u"bible_study"_s ? u"group"_s : u"1on1"_s);
    return true;
}

void ConnectHomeState::resetAfterFlow()
{
    _setSelectedIntention({});
    _setPhase(Phase::Categories);
    _setWheelIndex(0);
    setCameraStarting(true);
    Q_EMIT scrollWheelRequested(0, false);
}

// --- Verse ---------------------------------------------------------------------

QCoro::Task<> ConnectHomeState::loadPersonalizedVerse()
{
    QPointer<ConnectHomeState> self(this);
    const auto verse = co_await _services.verses->getTodaysVerse();
    if (!self || !verse.isPersonalized)
        co_return;
    _verse = verse;
    _personalizedVerse = true;
    qCDebug(lcConnect).noquote() << u"📖 ConnectHome: Upgraded to personalized verse — "_s + verse.reference;
    Q_EMIT verseChanged();
}

void ConnectHomeState::verseFeedback(const QString &type)
{
    if (!_verse.verseId)
        return;
    detach(_services.verses->submitFeedback(*_verse.verseId, type), lcConnect());
    productAnalytics().track(u"verse_feedback"_s, {{u"verse_id"_s, *_verse.verseId}, {u"feedback_type"_s, type}});
    Q_EMIT snackRequested(type == u"helpful"_s ? u"Glad this resonated!"_s : u"Thanks for the feedback"_s, 1000);
}

void ConnectHomeState::explainVerse()
{
    productAnalytics().track(u"why_this_verse_tapped"_s, {{u"verse_reference"_s, _verse.reference}});
    const auto fallback = _verse.reason.value_or(
        u"This verse was chosen for you based on your recent conversations."_s);
    if (!_verse.verseId) {
        Q_EMIT verseExplained(fallback);
        return;
    }
    auto run = [](QPointer<ConnectHomeState> self, VerseService *verses, QString id,
                  QString fallback) -> QCoro::Task<> {
        const auto explanation = co_await verses->explainVerse(id);
        if (self)
            Q_EMIT self->verseExplained(explanation.value_or(fallback));
    };
    detach(run(QPointer<ConnectHomeState>(this), _services.verses, *_verse.verseId, fallback), lcConnect());
}

QString ConnectHomeState::verseDiscussionMessage() const
{
    return u"I just saw "_s + _verse.reference + u" on my connect screen: \""_s + _verse.text
           + u"\" — The app chose this verse for me based on "_s
           + _verse.reason.value_or(u"your recent conversations"_s)
           + u". Can you explain why this verse might be meaningful for me right now and how it connects to what "
             u"I've been talking about?"_s;
}

} // namespace tovana
