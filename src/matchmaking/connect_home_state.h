#pragma once

#include "bible_verse.h"
#include "connect_camera.h"
#include "connect_choices.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <qqmlintegration.h>

#include <QCoroTask>

namespace tovana {

class ClockTimer;
class MixpanelAnalyticsService;
class Preferences;
class ConnectMatchFlow;
class MatchPreferencesSheet;

// The connect tab's controller: the intention wheel and the two phases, the
// match preferences from the settings store, the onboarding signals sent with
// a queue join, the verse of the day and the keys. The match flow with its
// gates and joins is its part `flow`, the camera behind the screen its part
// ConnectCamera. The parts and the preferences sheet get the screen's choices
// as values and report by signals, which this screen answers with its own
// setters.
class ConnectHomeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("connect_match_flow.h")
    Q_MOC_INCLUDE("match_preferences_sheet.h")
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
    Q_PROPERTY(bool covered READ isCovered WRITE setCovered NOTIFY coveredChanged)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(int wheelIndex READ wheelIndex NOTIFY wheelIndexChanged)
    Q_PROPERTY(QString selectedIntention READ selectedIntention NOTIFY selectedIntentionChanged)
    Q_PROPERTY(QVariantList intentions READ intentions CONSTANT)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(bool groupOnly READ isGroupOnly NOTIFY selectedIntentionChanged)
    Q_PROPERTY(tovana::ConnectMatchFlow *flow READ flow CONSTANT)
    // Camera background.
    Q_PROPERTY(QObject *camera READ camera NOTIFY cameraChanged)
    Q_PROPERTY(bool cameraReady READ isCameraReady NOTIFY cameraChanged)
    Q_PROPERTY(bool cameraStarting READ isCameraStarting NOTIFY cameraStartingChanged)
    // Verse of the day.
    Q_PROPERTY(QString verseReference READ verseReference NOTIFY verseChanged)
    Q_PROPERTY(QString verseText READ verseText NOTIFY verseChanged)
    Q_PROPERTY(QString verseId READ verseId NOTIFY verseChanged)
    Q_PROPERTY(bool personalizedVerse READ hasPersonalizedVerse NOTIFY verseChanged)
    // Match preferences.
    Q_PROPERTY(QString genderPreference READ genderPreference NOTIFY genderPreferenceChanged)
    Q_PROPERTY(QString userGender READ userGender NOTIFY userGenderChanged)
    Q_PROPERTY(QString intentionText READ intentionText NOTIFY intentionTextChanged)
    Q_PROPERTY(int ageMin READ ageMin NOTIFY agesChanged)
    Q_PROPERTY(int ageMax READ ageMax NOTIFY agesChanged)
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    Q_PROPERTY(QString languageName READ languageName NOTIFY languageChanged)
    Q_PROPERTY(QString languageFlag READ languageFlag NOTIFY languageChanged)
    Q_PROPERTY(bool localMode READ localMode NOTIFY localChanged)
    Q_PROPERTY(QString localPlaceLine READ localPlaceLine NOTIFY localChanged)
    // The stored pin (null when none) and radius, for the location picker.
    Q_PROPERTY(QVariant localLatitude READ localLatitude NOTIFY localChanged)
    Q_PROPERTY(QVariant localLongitude READ localLongitude NOTIFY localChanged)
    Q_PROPERTY(double localRadiusMiles READ localRadiusMiles NOTIFY localChanged)
public:
    enum class Phase { Categories, SubOptions };
    Q_ENUM(Phase)

    static constexpr int kIntentionCount = 3;
    static constexpr qint64 kCameraTimeLimitMs = ConnectCamera::kTimeLimitMs;
    static constexpr qint64 kCameraRetryDelayMs = ConnectCamera::kRetryDelayMs;

    explicit ConnectHomeState(QObject *parent = nullptr);
    ConnectHomeState(ConnectServices services, QObject *parent = nullptr);
    ~ConnectHomeState() override;

    // The intention ids in wheel order.
    [[nodiscard]] static QString intentionId(int index);

    [[nodiscard]] bool isActive() const { return _active; }
    void setActive(bool active);
    [[nodiscard]] bool isCovered() const { return _covered; }
    void setCovered(bool covered);
    [[nodiscard]] Phase phase() const { return _phase; }
    [[nodiscard]] int wheelIndex() const { return _wheelIndex; }
    [[nodiscard]] QString selectedIntention() const { return _selectedIntention; }
    [[nodiscard]] QVariantList intentions() const;
    [[nodiscard]] bool isBusy() const;
    [[nodiscard]] bool isGroupOnly() const;
    [[nodiscard]] ConnectMatchFlow *flow() const { return _flow; }
    [[nodiscard]] QObject *camera() const { return _camera->camera(); }
    [[nodiscard]] bool isCameraReady() const { return _camera->isReady(); }
    [[nodiscard]] bool isCameraStarting() const { return _camera->isStarting(); }
    [[nodiscard]] const BibleVerse &verse() const { return _verse; }
    [[nodiscard]] QString verseReference() const { return _verse.reference; }
    [[nodiscard]] QString verseText() const { return _verse.text; }
    [[nodiscard]] QString verseId() const { return _verse.verseId.value_or(QString()); }
    [[nodiscard]] bool hasPersonalizedVerse() const { return _personalizedVerse; }
    [[nodiscard]] const MatchPreferences &preferences() const { return _prefs; }
    [[nodiscard]] QString genderPreference() const { return _prefs.genderPreference; }
    [[nodiscard]] QString userGender() const { return _prefs.userGender; }
    [[nodiscard]] QString intentionText() const { return _prefs.intentionText; }
    [[nodiscard]] int ageMin() const { return _prefs.ageMin; }
    [[nodiscard]] int ageMax() const { return _prefs.ageMax; }
    [[nodiscard]] QString language() const { return _prefs.language; }
    [[nodiscard]] QString languageName() const;
    [[nodiscard]] QString languageFlag() const;
    [[nodiscard]] bool localMode() const { return _prefs.localMode; }
    [[nodiscard]] QString localPlaceLine() const;
    [[nodiscard]] QVariant localLatitude() const
    {
        return _prefs.localLatitude ? QVariant(*_prefs.localLatitude) : QVariant();
    }
    [[nodiscard]] QVariant localLongitude() const
    {
        return _prefs.localLongitude ? QVariant(*_prefs.localLongitude) : QVariant();
    }
    [[nodiscard]] double localRadiusMiles() const { return _prefs.localRadiusMiles; }
    [[nodiscard]] Preferences &preferencesStore() const;
    [[nodiscard]] MixpanelAnalyticsService &productAnalytics() const;

    // The preference changes, each applied at once and saved without waiting.
    void setGenderPreference(const QString &value);
    void setUserGender(const QString &value);
    void setIntentionText(const QString &text);
    void setAgeMinimum(int age);
    void setAgeMaximum(int age);
    void setLocalMode(bool on);
    void setGuidelinesAcknowledged();

    // The home container's key hook: true when the key was used.
    Q_INVOKABLE bool handleGlobalKey(const QVariant &key);
    // The wheel came to rest at this item.
    Q_INVOKABLE void wheelSettled(int index);
    Q_INVOKABLE void selectIntent(const QString &id);
    Q_INVOKABLE void backToCategories();
    Q_INVOKABLE MatchPreferencesSheet *openPreferences();
    Q_INVOKABLE void chooseLanguage(const QString &id);
    Q_INVOKABLE void confirmLocalPin(double latitude, double longitude, const QString &name, double radiusMiles);
    Q_INVOKABLE void saveLastMode(const QString &intention, const QString &mode);
    Q_INVOKABLE void verseFeedback(const QString &type);
    // The opening message of a conversation about the shown verse.
    Q_INVOKABLE QString verseDiscussionMessage() const;
    // The explanation text, or the reason, or the fixed sentence; the QML
    // sheet shows it when it arrives.
    Q_INVOKABLE void explainVerse();
    // The view that shows the camera's live picture.
    Q_INVOKABLE void attachPreview(QObject *videoOutput) { _camera->attachPreview(videoOutput); }

    // Re-reads the settings store (start-up and each return to the tab).
    QCoro::Task<> loadPreferences();
    QCoro::Task<> loadPersonalizedVerse();
    QCoro::Task<> initCameraIfPermitted() { return _camera->startIfPermitted(); }
    void disposeCamera() { _camera->stop(); }

    void setCameraStarting(bool starting) { _camera->setStarting(starting); }

Q_SIGNALS:
    void isActiveChanged();
    void coveredChanged();
    void phaseChanged();
    void wheelIndexChanged();
    void selectedIntentionChanged();
    void busyChanged();
    void cameraChanged();
    void cameraStartingChanged();
    void verseChanged();
    void genderPreferenceChanged();
    void userGenderChanged();
    void intentionTextChanged();
    void agesChanged();
    void languageChanged();
    void localChanged();
    // The view scrolls the wheel to the index (animated unless told otherwise).
    void scrollWheelRequested(int index, bool animated);
    // The view requests keyboard focus for the screen.
    void focusRequested();
    void snackRequested(const QString &text, int durationMs);
    void verseExplained(const QString &text);
    void pageRequested(const QString &name, const QVariantMap &arguments);

private:
    QCoro::Task<> _loadOnboardingSignals();
    void _applyLifecycle(int state);
    // Minimising or hiding the window stops the preview; losing the focus does not.
    void _setWindowPaused(bool paused);
    void _setPhase(Phase phase);
    void _setWheelIndex(int index);
    void _setSelectedIntention(const QString &id);
    void _onTabShown();
    // The waiting or call screen gave the camera back.
    void _onVideoFlowEnded();
    [[nodiscard]] Clock &clock() const;
    // Applies the preferences, says which of the page's values moved and
    // hands the choices to the flow; saving stays with the caller.
    void _applyPreferences(const MatchPreferences &next);
    void _pushChoices();
    // The match flow's reset after it returned from the queue or the lobby,
    // and the camera back once nobody else holds it.
    void _afterFlow();
    // The preferences sheet's intention field, saved a moment after the last keystroke.
    void _saveIntentionSoon(const QString &text);
    void _trackPreferencesSaved();

    ConnectServices _services;
    ConnectMatchFlow *_flow = nullptr;
    bool _active = false;
    bool _covered = false;
    bool _windowPaused = false;
    Phase _phase = Phase::Categories;
    int _wheelIndex = 0;
    QString _selectedIntention;
    MatchPreferences _prefs;
    QMap<QString, QString> _signals;
    BibleVerse _verse;
    bool _personalizedVerse = false;
    ConnectCamera *_camera; // child
    QPointer<ClockTimer> _intentionSave;
};

} // namespace tovana
