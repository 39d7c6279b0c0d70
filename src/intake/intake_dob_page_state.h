#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class IntakeAnswer;

// The date-of-birth page: the three boxes (seeded from a stored answer),
// the message under them and the confirm. The answer is written only by a
// confirm that found a real date of someone 18 or older.
class IntakeDobPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("intake_answer.h")
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(tovana::IntakeAnswer *answer READ answer WRITE setAnswer NOTIFY answerChanged)
    Q_PROPERTY(QString month READ month WRITE setMonth NOTIFY boxesChanged)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY boxesChanged)
    Q_PROPERTY(QString year READ year WRITE setYear NOTIFY boxesChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit IntakeDobPageState(QObject *parent = nullptr);

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] IntakeAnswer *answer() const { return _answer; }
    void setAnswer(IntakeAnswer *answer);
    [[nodiscard]] QString month() const { return _month; }
    void setMonth(const QString &text);
    [[nodiscard]] QString day() const { return _day; }
    void setDay(const QString &text);
    [[nodiscard]] QString year() const { return _year; }
    void setYear(const QString &text);
    [[nodiscard]] QString error() const { return _error; }

    // True when the answer was written (the page then moves on).
    Q_INVOKABLE bool confirm();

Q_SIGNALS:
    void servicesChanged();
    void answerChanged();
    void boxesChanged();
    void errorChanged();
    void confirmed();

private:
    void _setError(const QString &error);

    QPointer<AppServices> _services;
    QPointer<IntakeAnswer> _answer;
    QString _month;
    QString _day;
    QString _year;
    QString _error;
};

} // namespace tovana
