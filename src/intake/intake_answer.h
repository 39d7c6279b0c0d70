#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovana {

// One question's answer as text, owned by the wizard and lent to the page
// that asks the question. It counts as given when it is not blank.
class IntakeAnswer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the intake wizard")
    Q_PROPERTY(QString questionId READ questionId CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool given READ isGiven NOTIFY textChanged)
public:
    explicit IntakeAnswer(const QString &questionId, QObject *parent = nullptr)
        : QObject(parent)
        , _questionId(questionId)
    {
    }

    [[nodiscard]] QString questionId() const { return _questionId; }
    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString &text)
    {
        if (text == _text)
            return;
        _text = text;
        Q_EMIT textChanged();
    }
    [[nodiscard]] QString trimmed() const { return _text.trimmed(); }
    [[nodiscard]] bool isGiven() const { return !trimmed().isEmpty(); }

Q_SIGNALS:
    void textChanged();

private:
    QString _questionId;
    QString _text;
};

} // namespace tovana
