#pragma once

#include "standin_backend.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tovana::standin {

// The person's account preferences ("/user/preferences"): the reply pace,
// 0 to 3, 2 until set. Support messages and reply ratings
// ("/sendUserFeedback"), kept as sent. Answers can be scripted and held back.
class AccountArea : public RouteArea
{
public:
    static constexpr int kDefaultPace = 2;

    explicit AccountArea(StandinBackend &backend);

    QHash<QString, int> paceLevels; // user id -> level
    // Answers for the next requests in turn, whatever their method.
    QList<Response> nextAnswers;
    // Held back before each answer (real milliseconds).
    int delayMs = 0;

    // The bodies of the support messages taken, as sent.
    QList<QByteArray> feedbackBodies;
    // The page a gateway in front of the backend answers when it fails.
    static Response badGatewayPage();

private:
    StandinBackend &_backend;
};

} // namespace tovana::standin
