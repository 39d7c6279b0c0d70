#pragma once

#include "dictation_controller.h"
#include "foundation/api_requests.h"
#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

// What the support form and the reply rating popup share: a text that can be
// typed or dictated (dictated words replace it) and the send of that text to
// the feedback endpoint as the signed-in person.
class DictatedFeedbackForm : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(tovana::DictationController *dictation READ dictation CONSTANT)
public:
    ~DictatedFeedbackForm() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QString text() const { return _text; }
    [[nodiscard]] DictationController *dictation() const { return _dictation; }

Q_SIGNALS:
    void servicesChanged();
    void textChanged();

protected:
    explicit DictatedFeedbackForm(QObject *parent = nullptr);

    void setText(const QString &text);
    // Posts one message with the stored person's id and token; never raises.
    // The services may go while it runs: the answer is then a failure.
    static QCoro::Task<SupportAndFeedbackResponse> sendAsSignedIn(QPointer<AppServices> services, QString category,
                                                                  QString text,
                                                                  std::optional<QString> messageId = std::nullopt);

    QPointer<AppServices> _services;

private:
    DictationController *_dictation = nullptr; // child
    QString _text;
};

} // namespace tovana
