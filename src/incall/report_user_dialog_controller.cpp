/*
 * Keeps the state of a report form and moves it through one submission at a time. submit checks
 * the reason and description, locks the form and emits submitRequested; finishSubmission then
 * either closes the dialog or unlocks the form with an error. While the form is locked, edits and
 * cancel are ignored.
 */
#include "report_user_dialog_controller.h"

#include <QMetaEnum>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
// The value's own name ("explicitContent"), which the picker keeps.
QString nameOf(ReportType type)
{
    const QString text = reportTypeText(type);
    // Keeps what follows the first dot, so "a.b" gives "b". Without a dot indexOf returns -1, and
    // mid(0) keeps the whole text.
    return text.mid(text.indexOf(u'.') + 1);
}
} // namespace

ReportUserDialogController::ReportUserDialogController(QObject *parent)
    : QObject(parent)
{
}

QVariantList ReportUserDialogController::reasons()
{
    QVariantList list;
    for (const ReportType type : allReportTypes())
        list.append(QVariantMap{{u"name"_s, nameOf(type)}, {u"label"_s, reportTypeLabel(type)}});
    return list;
}

void ReportUserDialogController::selectReason(const QString &name)
{
    if (_isSubmitting)
        return;
    if (_selectedReason != name) {
        _selectedReason = name;
        Q_EMIT selectedReasonChanged();
    }
    _setError(QString());
}

void ReportUserDialogController::setDescription(const QString &text)
{
    // Capped before comparing, so text that differs just beyond 500 characters counts as unchanged
    // and emits nothing.
    const QString capped = text.left(kMaxDescriptionLength);
    if (_isSubmitting || _description == capped)
        return;
    _description = capped;
    Q_EMIT descriptionChanged();
    _setError(QString());
}

void ReportUserDialogController::submit()
{
    if (_isSubmitting)
        return;
    if (_selectedReason.isEmpty()) {
        _setError(u"Please select a report type"_s);
        return;
    }
    const QString description = _description.trimmed();
    if (description.isEmpty()) {
        _setError(u"Please provide a description"_s);
        return;
    }
    // Set before submitRequested goes out, because finishSubmission ignores an answer while
    // nothing is being submitted, and an opener may answer from inside the signal.
    _setSubmitting(true);
    _setError(QString());
    ReportType type = ReportType::inappropriate;
    for (const ReportType t : allReportTypes()) {
        if (nameOf(t) == _selectedReason)
            type = t;
    }
    Q_EMIT submitRequested(type, description);
}

void ReportUserDialogController::finishSubmission(const QString &failure)
{
    if (!_isSubmitting)
        return;
    if (failure.isEmpty()) {
        // Submitting stays set: the dialog is on its way out.
        Q_EMIT closed(true);
        return;
    }
    _setSubmitting(false);
    _setError(failure);
}

void ReportUserDialogController::cancel()
{
    if (!_isSubmitting)
        Q_EMIT closed(false);
}

void ReportUserDialogController::_setError(const QString &text)
{
    if (_errorText == text)
        return;
    _errorText = text;
    Q_EMIT errorTextChanged();
}

void ReportUserDialogController::_setSubmitting(bool submitting)
{
    if (_isSubmitting == submitting)
        return;
    _isSubmitting = submitting;
    Q_EMIT isSubmittingChanged();
}

} // namespace tovana
