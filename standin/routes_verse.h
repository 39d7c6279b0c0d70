#pragma once

#include "standin_backend.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovana::standin {

// The verse of the day: a personalised verse with its reason, a short
// explanation of it, and the person's feedback. Every answer can be held back
// for a while, to show the client's time limits.
class VerseArea : public RouteArea
{
public:
    explicit VerseArea(StandinBackend &backend);

    QJsonObject verse;
    QString explanation = QStringLiteral(
        "You have been talking about starting over; this verse speaks of strength for a new beginning.");
    // Held back before each answer (real milliseconds).
    int delayMs = 0;
    // An answer status other than 200 for "verse/personalized".
    int personalizedStatus = 200;

    int personalizedRequests = 0;
    QStringList explainedIds; // the verse ids asked about, as the server decoded them
    QList<QJsonObject> feedback;

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin
