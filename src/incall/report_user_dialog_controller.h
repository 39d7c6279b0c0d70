#pragma once

#include "foundation/report_type.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// Behind the report dialog used outside a call: a reason and a required
// description, checked before the opener is asked to send them. The opener
// sends the report (submitRequested) and answers with finishSubmission; the
// dialog closes once that answer is a success.
class ReportUserDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // [{name, label}] in the order the picker lists them.
    Q_PROPERTY(QVariantList reasons READ reasons CONSTANT)
    Q_PROPERTY(QString selectedReason READ selectedReason WRITE selectReason NOTIFY selectedReasonChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY isSubmittingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool reasonMissing READ reasonMissing NOTIFY errorTextChanged)

public:
    static constexpr int kMaxDescriptionLength = 500;

    explicit ReportUserDialogController(QObject *parent = nullptr);

    [[nodiscard]] static QVariantList reasons();
    [[nodiscard]] QString selectedReason() const { return _selectedReason; }
    void selectReason(const QString &name);
    [[nodiscard]] QString description() const { return _description; }
    void setDescription(const QString &text);
    [[nodiscard]] bool isSubmitting() const { return _isSubmitting; }
    [[nodiscard]] QString errorText() const { return _errorText; }
    // The picker is outlined in red while an error shows and no reason is chosen.
    [[nodiscard]] bool reasonMissing() const { return !_errorText.isEmpty() && _selectedReason.isEmpty(); }

    Q_INVOKABLE void submit();
    // The opener's answer: an empty text is done, otherwise it is shown and
    // the person can correct and send again.
    Q_INVOKABLE void finishSubmission(const QString &failure = {});
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void selectedReasonChanged();
    void descriptionChanged();
    void isSubmittingChanged();
    void errorTextChanged();
    void submitRequested(tovana::ReportType type, const QString &description);
    // true after a completed submission, false when cancelled.
    void closed(bool submitted);

private:
    void _setError(const QString &text);
    void _setSubmitting(bool submitting);

    QString _selectedReason;
    QString _description;
    QString _errorText;
    bool _isSubmitting = false;
};

} // namespace tovana
