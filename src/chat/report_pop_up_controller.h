#pragma once

#include "dictated_feedback_form.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tovana {

// The reply rating popup: one of seven reasons and a text that can be
// typed or dictated, sent to the feedback endpoint with the rated reply's id.
// The highlighted reason goes as "category" ("Other" when none is and the
// person typed or dictated) and the trimmed text as "feedback". The popup
// closes before the request; the outcome ("Success" or "Error") comes
// afterwards as finished(), with the bubble it was opened for.
class ReportPopUpController : public tovana::DictatedFeedbackForm
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList reasons READ reasons CONSTANT)
    Q_PROPERTY(QString messageId READ messageId NOTIFY opened)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString category READ category NOTIFY selectionChanged)
public:
    static inline const QString kNothingChosen = QStringLiteral("Please select the option or add feedback");

    explicit ReportPopUpController(QObject *parent = nullptr);
    ~ReportPopUpController() override;

    [[nodiscard]] static QStringList reasons();
    [[nodiscard]] QString messageId() const { return _messageId; }
    [[nodiscard]] int selectedIndex() const { return _selectedIndex; }
    // What would be sent as "category"; empty while nothing may be sent.
    [[nodiscard]] QString category() const;

    // A fresh popup for one reply.
    Q_INVOKABLE void begin(const QString &messageId, quint64 bubbleId);
    Q_INVOKABLE void chooseReason(int index);
    // The person typed into the field.
    Q_INVOKABLE void feedbackEdited(const QString &text);
    // True when the popup closes and the request goes out.
    Q_INVOKABLE bool submit();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void opened();
    void selectionChanged();
    // The popup is to close (submit or cancel).
    void closeRequested();
    void finished(quint64 bubbleId, const QString &result);
    void cancelled(quint64 bubbleId);

private:
    struct Report
    {
        QString category;
        QString feedback;
        QString messageId;
        quint64 bubbleId = 0;
    };
    QCoro::Task<> _supportApi(Report report);
    void _onTextChanged();

    QString _messageId;
    quint64 _bubbleId = 0;
    int _selectedIndex = -1;
    // The category last reported, to tell when the text changes it.
    QString _shownCategory;
    // Dictation began: "Other" may be sent even if nothing was recognised.
    bool _dictationStarted = false;
};

} // namespace tovana
