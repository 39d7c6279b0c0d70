#pragma once

#include "age_window.h"
#include "match_preferences.h"

#include <QObject>
#include <qqmlintegration.h>

namespace tovana {

// One opening of the match preferences sheet. It starts from the screen's
// preferences and reports every change at once by a signal (the screen
// applies it and saves it to the settings store); the sheet adds what only it
// shows: the age slider's window, the own-gender question and the intention
// field's text, which the screen saves a moment after the last keystroke.
class MatchPreferencesSheet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the connect screen")
    Q_PROPERTY(int windowLow READ windowLow NOTIFY windowChanged)
    Q_PROPERTY(int windowHigh READ windowHigh NOTIFY windowChanged)
    Q_PROPERTY(bool askOwnGender READ askOwnGender NOTIFY askOwnGenderChanged)
    Q_PROPERTY(QString fieldText READ fieldText NOTIFY fieldTextChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    static constexpr qint64 kIntentionSaveDelayMs = 500;
    static constexpr int kIntentionMaxLength = 150;

    explicit MatchPreferencesSheet(const MatchPreferences &current, QObject *parent = nullptr);

    [[nodiscard]] int windowLow() const { return _window.low; }
    [[nodiscard]] int windowHigh() const { return _window.high; }
    [[nodiscard]] bool askOwnGender() const { return _askOwnGender; }
    [[nodiscard]] QString fieldText() const { return _fieldText; }
    [[nodiscard]] bool isOpen() const { return _open; }

    Q_INVOKABLE void chooseGenderPreference(const QString &value);
    // "Male", "Female" or "Other".
    Q_INVOKABLE void chooseOwnGender(const QString &label);
    Q_INVOKABLE void stepMinimum(int delta);
    Q_INVOKABLE void stepMaximum(int delta);
    Q_INVOKABLE void slide(double minimum, double maximum);
    Q_INVOKABLE void resetAges();
    Q_INVOKABLE void editIntention(const QString &text);
    Q_INVOKABLE void switchLocalModeOff();
    // Every way of closing (button, veil, Escape, opening a picker) ends here;
    // the preferences are reported once.
    Q_INVOKABLE void close();

    [[nodiscard]] static bool canStepMinimum(int minimum, int maximum, int delta);
    [[nodiscard]] static bool canStepMaximum(int minimum, int maximum, int delta);

Q_SIGNALS:
    void windowChanged();
    void askOwnGenderChanged();
    void fieldTextChanged();
    void openChanged();
    void closed();
    // The changes, each as it is made.
    void genderPreferenceChosen(const QString &value);
    void ownGenderChosen(const QString &value);
    void ageMinimumChosen(int age);
    void ageMaximumChosen(int age);
    // The field's text after each keystroke, cut to the longest allowed.
    void intentionTextEdited(const QString &text);
    void localModeSwitchedOff();

private:
    void setWindow(AgeWindow window);
    void setAskOwnGender(bool ask);

    // The preferences as this sheet last reported them.
    MatchPreferences _prefs;
    AgeWindow _window;
    bool _askOwnGender = false;
    QString _fieldText;
    bool _open = true;
};

} // namespace tovana
