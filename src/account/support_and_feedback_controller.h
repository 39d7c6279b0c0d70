#pragma once

#include "chat/dictated_feedback_form.h"

#include "platform/back_button_dispatcher.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The support form: a topic from a short list, a text that can be typed or
// dictated, and "Send", which posts both to the feedback endpoint. One send
// runs at a time; a success clears the form, a failure keeps it. Back (the
// arrow, Escape) closes the open topic list first, and asks before it drops
// a typed text.
class SupportAndFeedbackController : public tovana::DictatedFeedbackForm
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList categories READ categories CONSTANT)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool hasCategory READ hasCategory NOTIFY selectedCategoryChanged)
    Q_PROPERTY(bool isDropdownOpen READ isDropdownOpen NOTIFY isDropdownOpenChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // "Discard your message?" is asked.
    Q_PROPERTY(bool isAskingToLeave READ isAskingToLeave NOTIFY isAskingToLeaveChanged)
public:
    // The field's text while no topic has been chosen; never sent.
    static inline const QString kPlaceholder = QStringLiteral("Feature Request");
    static inline const QString kPleaseSelectFeature = QStringLiteral("Please select feature");
    static inline const QString kPleaseAddInfo = QStringLiteral("Please add brief info");
    static inline const QString kGenericError = QStringLiteral("An error occurred. Please try again.");

    explicit SupportAndFeedbackController(QObject *parent = nullptr);
    ~SupportAndFeedbackController() override;

    [[nodiscard]] static QStringList categories();
    [[nodiscard]] QString selectedCategory() const { return _selectedCategory; }
    [[nodiscard]] bool hasCategory() const { return _selectedCategory != kPlaceholder; }
    [[nodiscard]] bool isDropdownOpen() const { return _isDropdownOpen; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool isAskingToLeave() const { return _isAskingToLeave; }

    // The form came on screen (its screen view).
    Q_INVOKABLE void open();
    Q_INVOKABLE void toggleDropdown();
    Q_INVOKABLE void selectCategory(const QString &category);
    // The person typed; dictated text arrives through the dictation part.
    Q_INVOKABLE void textEdited(const QString &text);
    Q_INVOKABLE void textTapped();
    Q_INVOKABLE void submit();
    // The back arrow or Escape: the top-most thing closes (the topic list),
    // else a typed text is not dropped without asking; true when the press
    // was taken here, false when the page may close.
    Q_INVOKABLE bool back();
    // The answers to "Discard your message?".
    Q_INVOKABLE void keepEditing();
    Q_INVOKABLE void discardAndLeave();
    // Closes the form's page.
    Q_INVOKABLE void leave();

    // The send behind "Send"; ends when the answer has been handled.
    QCoro::Task<> submitFeedback();

Q_SIGNALS:
    void selectedCategoryChanged();
    void isDropdownOpenChanged();
    void isLoadingChanged();
    void isAskingToLeaveChanged();

private:
    void _track(const QString &event, const QVariantMap &properties);
    void _setLoading(bool loading);
    void _setAskingToLeave(bool asking);
    // Escape reaches the form through the app's back interceptors while
    // its page is the top route.
    void _takeBack();

    QString _selectedCategory = kPlaceholder;
    bool _isDropdownOpen = false;
    bool _isLoading = false;
    bool _isAskingToLeave = false;
    std::optional<BackButtonDispatcher::Id> _backInterceptor;
    quint64 _routeId = 0;
};

} // namespace tovana
