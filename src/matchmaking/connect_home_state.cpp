/*
 * Holds the connect screen's state and ties together its camera, match flow, stored preferences
 * and daily verse. A choice is made by changing a copy of the preferences, which
 * _applyPreferences() takes over, pushes to the match flow and announces; most setters then save
 * it. The intention moves the screen from the categories to the sub-options, and a returning flow
 * resets both. The camera may run while the tab is active, the window is not paused and no video
 * flow is active, so tab, lifecycle, window and flow events each check these conditions before
 * starting it. Waits can outlast the screen, so coroutines test a QPointer before touching it
 * again.
 */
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

// Plain pointers to UTF-16 literals, which live as long as the program and need no QString built
// at startup.
struct Intention
{
    const char16_t *id;
    const char16_t *name;
    const char16_t *emoji;
};

// The position in this table is the wheel index, so its order is the order on the wheel. The id is
// what a queue join sends as its interest. An entry fewer than kIntentionCount would leave null
// pointers in the last row.
const Intention kIntentions[ConnectHomeState::kIntentionCount] = {
    {u"make_friends", u"Fellowship", u"🤝"},
    {u"emotional_support", u"Emotional Support\n& Prayer", u"🙏"},
    {u"bible_study", u"Group Bible Study", u"📖"},
};

} // namespace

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
    // The root is filled in first because the default clock is taken from it.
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
    // Built after the defaults are in place, as the camera keeps references to the permissions and
    // the clock.
    _camera = new ConnectCamera(*_services.permissions, *_services.clock, this);
    connect(_camera, &ConnectCamera::changed, this, &ConnectHomeState::cameraChanged);
    connect(_camera, &ConnectCamera::startingChanged, this, &ConnectHomeState::cameraStartingChanged);
    _flow = new ConnectMatchFlow(_services, this);
    connect(_flow, &ConnectMatchFlow::startingChanged, this, &ConnectHomeState::busyChanged);
    connect(_flow, &ConnectMatchFlow::joiningChanged, this, &ConnectHomeState::busyChanged);
    // The flow does not own the preview camera; it asks for its release through this signal and
    // reports back through returned, which leads to _afterFlow().
    connect(_flow, &ConnectMatchFlow::cameraReleaseRequested, this, &ConnectHomeState::disposeCamera);
    connect(_flow, &ConnectMatchFlow::guidelinesAccepted, this, &ConnectHomeState::setGuidelinesAcknowledged);
    connect(_flow, &ConnectMatchFlow::returned, this, &ConnectHomeState::_afterFlow);
    // Needs _flow to exist. It gives the flow a valid set of choices before the stored preferences
    // have been read.
    _pushChoices();
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this,
            [this](AppLifecycle::State state) { _applyLifecycle(int(state)); });
    // The signal reports changes, so a window already paused at this point has to be read
    // directly.
    _windowPaused = DesktopBackground::instance().isPaused();
    connect(&DesktopBackground::instance(), &DesktopBackground::pausedChanged, this,
            &ConnectHomeState::_setWindowPaused);
    connect(&VideoChatFlow::instance(), &VideoChatFlow::activeChanged, this, [this](bool active) {
        if (!active)
            _onVideoFlowEnded();
    });

    productAnalytics().trackScreen(u"connect_home"_s);
    // Both loads run detached: until they finish, the screen shows the default preferences and the
    // random verse picked above.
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
    // An index off the wheel gives an empty id instead of reading past the table.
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
    // While this holds, selectIntent() and handleGlobalKey() refuse input, so the intention cannot
    // change under a flow that is starting or joining.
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
    // Empty unless local mode is on and the pin has a name. The radius is rounded to whole miles,
    // so 24.6 reads "25 mi".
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
    // Comes before the start below: a camera start that finds the tab not shown gives up, even
    // when the device is ready.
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
    // Preferences are read again on every showing, so changes stored elsewhere in the meantime
    // reach the screen.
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
    // The conditions are tested again when the delay ends, since the tab may have been left, the
    // window paused or a camera started by then. A new video flow may have begun too, which is why
    // the inner test also asks for that.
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
        // Resuming is not enough on its own. If the window is still paused here, the camera waits
        // for _setWindowPaused(false), which makes the matching test.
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
    // Pausing releases the camera whatever the tab state; coming back starts it only for an active
    // tab with no video flow running.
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
    auto read = storedMatchPreferences(store, _prefs);
    // The intake answer fills in for a missing own gender and never replaces one already stored.
    // It is kept under a key made of "intake_gender_" and the user id, and a usable answer is
    // saved as the regular preference.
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
    _applyPreferences(read);
    // Started last and not awaited, so a slow or failing request for the signals does not hold
    // back the preferences.
    detach(_loadOnboardingSignals(), lcConnect());
}

void ConnectHomeState::_applyPreferences(const MatchPreferences &next)
{
    // The old values are kept to compare against, so reading the same preferences again emits
    // nothing. The flow gets the new choices before the first signal goes out, which lets a
    // listener start a match with current values.
    const auto before = _prefs;
    _prefs = next;
    _pushChoices();
    if (before.genderPreference != next.genderPreference)
        Q_EMIT genderPreferenceChanged();
    if (before.userGender != next.userGender)
        Q_EMIT userGenderChanged();
    if (before.intentionText != next.intentionText)
        Q_EMIT intentionTextChanged();
    if (before.ageMin != next.ageMin || before.ageMax != next.ageMax)
        Q_EMIT agesChanged();
    if (before.language != next.language)
        Q_EMIT languageChanged();
    // Five fields share one signal because they describe one pin: moving it without renaming it
    // still has to refresh the view.
    if (before.localMode != next.localMode || before.localPlaceName != next.localPlaceName
        || before.localRadiusMiles != next.localRadiusMiles || before.localLatitude != next.localLatitude
        || before.localLongitude != next.localLongitude)
        Q_EMIT localChanged();
}

void ConnectHomeState::_pushChoices()
{
    // Sends intention, preferences and signals as one whole. Code that changes one of these
    // members has to call this afterwards, or the flow goes on with the old copy.
    _flow->setChoices({_selectedIntention, _prefs, _signals});
}

QCoro::Task<> ConnectHomeState::_loadOnboardingSignals()
{
    QPointer<ConnectHomeState> self(this);
    const auto fetched = co_await MatchingApi::getOnboardingSignals();
    // An empty answer keeps the signals fetched earlier instead of wiping them.
    if (!self || fetched.isEmpty())
        co_return;
    // Starts from an empty map, so a signal no longer in the answer does not linger from the last
    // fetch. Keys outside this list are dropped, and a key that is absent is stored empty, which
    // joinRequestFor() leaves out of the request.
    QMap<QString, QString> next;
    for (const auto &key : {u"vibe_preference"_s, u"life_stage"_s, u"faith_journey"_s, u"church_place_id"_s,
                            u"denomination"_s, u"city"_s})
        next.insert(key, fetched.value(key));
    _signals = next;
    _pushChoices();
}

void ConnectHomeState::setGenderPreference(const QString &value)
{
    // The pattern of the setters below: change a copy, apply it so the flow and the view follow at
    // once, then write the one changed value to the store.
    auto next = _prefs;
    next.genderPreference = value;
    _applyPreferences(next);
    preferencesStore().saveGenderPreference(value);
}

void ConnectHomeState::setUserGender(const QString &value)
{
    auto next = _prefs;
    next.userGender = value;
    _applyPreferences(next);
    preferencesStore().saveUserGender(value);
}

void ConnectHomeState::setIntentionText(const QString &text)
{
    auto next = _prefs;
    next.intentionText = text;
    _applyPreferences(next);
    preferencesStore().saveIntentionText(text);
}

void ConnectHomeState::setAgeMinimum(int age)
{
    auto next = _prefs;
    next.ageMin = age;
    _applyPreferences(next);
    preferencesStore().savePreferredAgeMin(age);
}

void ConnectHomeState::setAgeMaximum(int age)
{
    auto next = _prefs;
    next.ageMax = age;
    _applyPreferences(next);
    preferencesStore().savePreferredAgeMax(age);
}

void ConnectHomeState::setLocalMode(bool on)
{
    // Switching off leaves the pin's name, coordinates and radius in _prefs; joinRequestFor() and
    // localPlaceLine() ignore them while the mode is off.
    auto next = _prefs;
    next.localMode = on;
    _applyPreferences(next);
}

void ConnectHomeState::setGuidelinesAcknowledged()
{
    // Runs when the flow reports that the guidelines were accepted. No signal belongs to this
    // field, but applying it passes the new value on to the flow, and the stored flag carries it
    // beyond this run.
    auto next = _prefs;
    next.guidelinesAcknowledged = true;
    _applyPreferences(next);
    preferencesStore().setBool(kGuidelinesAcknowledgedKey.toString(), true);
}

MatchPreferencesSheet *ConnectHomeState::openPreferences()
{
    // The view owns the sheet it shows; a sheet outliving the screen does nothing.
    auto *sheet = new MatchPreferencesSheet(_prefs);
    // The sheet works on its own copy of the preferences. Its choices come back one at a time
    // through these signals and take the same path as any other change.
    connect(sheet, &MatchPreferencesSheet::genderPreferenceChosen, this, &ConnectHomeState::setGenderPreference);
    connect(sheet, &MatchPreferencesSheet::ownGenderChosen, this, &ConnectHomeState::setUserGender);
    connect(sheet, &MatchPreferencesSheet::ageMinimumChosen, this, &ConnectHomeState::setAgeMinimum);
    connect(sheet, &MatchPreferencesSheet::ageMaximumChosen, this, &ConnectHomeState::setAgeMaximum);
    connect(sheet, &MatchPreferencesSheet::localModeSwitchedOff, this, [this] { setLocalMode(false); });
    connect(sheet, &MatchPreferencesSheet::intentionTextEdited, this, &ConnectHomeState::_saveIntentionSoon);
    connect(sheet, &MatchPreferencesSheet::closed, this, &ConnectHomeState::_trackPreferencesSaved);
    return sheet;
}

void ConnectHomeState::_saveIntentionSoon(const QString &text)
{
    // Each edit replaces the save still waiting from the one before. Typing "a" and then "ab"
    // within the delay saves "ab" once, so the store is not written on every keystroke.
    if (_intentionSave)
        _intentionSave->deleteLater();
    // On the screen: a save still due when the sheet closes runs.
    _intentionSave = clock().singleShot(MatchPreferencesSheet::kIntentionSaveDelayMs, this,
                                        [this, text] { setIntentionText(text); });
}

void ConnectHomeState::_trackPreferencesSaved()
{
    productAnalytics().track(u"match_preferences_saved"_s,
                             {{u"gender_preference"_s, _prefs.genderPreference},
                              {u"age_min"_s, _prefs.ageMin},
                              {u"age_max"_s, _prefs.ageMax},
                              {u"language"_s, _prefs.language},
                              {u"local_mode"_s, _prefs.localMode},
                              {u"has_intention_text"_s, !_prefs.intentionText.isEmpty()}});
}

void ConnectHomeState::chooseLanguage(const QString &id)
{
    auto next = _prefs;
    next.language = id;
    _applyPreferences(next);
    preferencesStore().savePreferredLanguage(id);
}

void ConnectHomeState::confirmLocalPin(double latitude, double longitude, const QString &name, double radiusMiles)
{
    // Mode, coordinates, name and radius are set on one copy, so localChanged goes out once and
    // the flow never sees a new name with old coordinates.
    auto next = _prefs;
    next.localMode = true;
    next.localLatitude = latitude;
    next.localLongitude = longitude;
    next.localPlaceName = name;
    next.localRadiusMiles = radiusMiles;
    _applyPreferences(next);
    preferencesStore().saveLocalPin(name, latitude, longitude);
    preferencesStore().saveLocalRadiusMiles(radiusMiles);
}

void ConnectHomeState::saveLastMode(const QString &intention, const QString &mode)
{
    // One entry per intention: for the Bible study the key is "connect_last_mode_bible_study".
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
    // Choosing the same intention again stops here. Otherwise the flow is told before the view, so
    // a handler of the signal can already start a match with it.
    if (_selectedIntention == id)
        return;
    _selectedIntention = id;
    _pushChoices();
    Q_EMIT selectedIntentionChanged();
}

void ConnectHomeState::wheelSettled(int index)
{
    // Arrow keys set the index before they ask the wheel to scroll. When the wheel then comes to
    // rest on that index, this test ends the call, so a key press gives no haptic tap and no
    // second change.
    if (index < 0 || index >= kIntentionCount || index == _wheelIndex)
        return;
    Haptics::impact(Haptics::Impact::Light);
    _setWheelIndex(index);
}

void ConnectHomeState::selectIntent(const QString &id)
{
    if (isBusy())
        return;
    // The intention is set before the phase changes, so the sub-options open with their category
    // known.
    _setSelectedIntention(id);
    productAnalytics().track(u"connect_category_selected"_s, {{u"category"_s, id}});
    _setPhase(Phase::SubOptions);
}

void ConnectHomeState::backToCategories()
{
    // Clearing the intention also clears it in the flow's choices, through
    // _setSelectedIntention().
    _setSelectedIntention({});
    _setPhase(Phase::Categories);
}

bool ConnectHomeState::handleGlobalKey(const QVariant &key)
{
    // Returns whether the key was used. A covered or busy screen uses none, which leaves the key
    // to others.
    if (_covered || isBusy())
        return false;
    // The key arrives as a floating-point number, which holds whole numbers up to 2^53 exactly, so
    // the comparison below is reliable.
    const auto logical = quint64(key.toDouble());
    if (_phase == Phase::Categories) {
        if (logical == LogicalKey::ArrowUp) {
            // At the top of the wheel the key is still reported as used but does not move it;
            // there is no wrapping round. ArrowDown does the same at the last index,
            // kIntentionCount - 1.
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
        // The first Enter opens the sub-options for the intention on the wheel. A second one, now
        // in that phase, starts the flow below.
        selectIntent(intentionId(_wheelIndex));
        return true;
    }
    // The Bible study starts as "group" and the other intentions as "1on1", in line with
    // isGroupOnly().
    if (!_selectedIntention.isEmpty())
        _flow->startMatchFlow(true, _selectedIntention == u"bible_study"_s ? u"group"_s : u"1on1"_s);
    return true;
}

void ConnectHomeState::_afterFlow()
{
    _setSelectedIntention({});
    _setPhase(Phase::Categories);
    _setWheelIndex(0);
    // Marks the camera as starting through the delay as well, not just from the actual start. The
    // two branches that find a video flow active have to take this back, or the screen would go on
    // waiting for a camera nobody starts.
    setCameraStarting(true);
    Q_EMIT scrollWheelRequested(0, false);
    // The flow can return while its video screen is still active. In that case _onVideoFlowEnded()
    // brings the camera back later.
    if (VideoChatFlow::instance().isActive()) {
        setCameraStarting(false);
        return;
    }
    clock().singleShot(ConnectMatchFlow::kCameraBackDelayMs, this, [this] {
        if (!VideoChatFlow::instance().isActive())
            detach(initCameraIfPermitted(), lcConnect());
        else
            setCameraStarting(false);
    });
}

// --- Verse ---------------------------------------------------------------------

QCoro::Task<> ConnectHomeState::loadPersonalizedVerse()
{
    QPointer<ConnectHomeState> self(this);
    const auto verse = co_await _services.verses->getTodaysVerse();
    // A verse that is not personalized is dropped, so the random one from the constructor stays
    // and the view sees no change.
    if (!self || !verse.isPersonalized)
        co_return;
    _verse = verse;
    _personalizedVerse = true;
    qCDebug(lcConnect).noquote() << u"📖 ConnectHome: Upgraded to personalized verse — "_s + verse.reference;
    Q_EMIT verseChanged();
}

void ConnectHomeState::verseFeedback(const QString &type)
{
    // Feedback is filed under the verse id, so a verse without one is ignored: nothing is sent,
    // tracked or shown.
    if (!_verse.verseId)
        return;
    detach(_services.verses->submitFeedback(*_verse.verseId, type), lcConnect());
    productAnalytics().track(u"verse_feedback"_s, {{u"verse_id"_s, *_verse.verseId}, {u"feedback_type"_s, type}});
    Q_EMIT snackRequested(type == u"helpful"_s ? u"Glad this resonated!"_s : u"Thanks for the feedback"_s, 1000);
}

void ConnectHomeState::explainVerse()
{
    productAnalytics().track(u"why_this_verse_tapped"_s, {{u"verse_reference"_s, _verse.reference}});
    // Prepared up front because it serves twice: at once for a verse without an id, and later when
    // the service returns no explanation. The verse's own reason comes before the general
    // sentence.
    const auto fallback = _verse.reason.value_or(
        u"This verse was chosen for you based on your recent conversations."_s);
    if (!_verse.verseId) {
        Q_EMIT verseExplained(fallback);
        return;
    }
    // The lambda captures nothing and takes its values as parameters. A coroutine keeps parameters
    // in its own frame, while captures would stay in the lambda object, which is gone once this
    // method returns and the request is still running.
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
    // The reason is placed straight after "based on", so both a verse's own reason and the default
    // have to read as the end of that sentence.
    return u"I just saw "_s + _verse.reference + u" on my connect screen: \""_s + _verse.text
           + u"\" — The app chose this verse for me based on "_s
           + _verse.reason.value_or(u"your recent conversations"_s)
           + u". Can you explain why this verse might be meaningful for me right now and how it connects to what "
             u"I've been talking about?"_s;
}

} // namespace tovana
