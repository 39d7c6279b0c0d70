#include "routes_in_call.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana::standin {

InCallArea::InCallArea(StandinBackend &backend)
    : _backend(backend)
{
    const QStringList starters = {u"What made you smile today?"_s, u"Which place would you love to show a friend?"_s,
                                  u"What is a small thing that makes your week better?"_s};
    for (int i = 0; i < starters.size(); ++i) {
        icebreakerQuestions.append(QJsonObject{{u"id"_s, u"standin_"_s + QString::number(i + 1)},
                                               {u"category"_s, u"Warm-up"_s},
                                               {u"question"_s, starters.at(i)},
                                               {u"depth"_s, 1},
                                               {u"featured"_s, false}});
    }

    _backend.http().route("GET", u"/auth/icebreaker/questions"_s, [this](const Request &r) {
        ++icebreakerRequests;
        Response rejection;
        if (!_backend.authorize(r, &rejection))
            return rejection;
        if (icebreakerFailStatus != 0)
            return Response::error(icebreakerFailStatus, u"Questions are not available"_s);
        bool ok = false;
        const int limit = r.query.queryItemValue(u"limit"_s).toInt(&ok);
        QJsonArray questions;
        for (const auto &q : std::as_const(icebreakerQuestions)) {
            if (ok && questions.size() >= limit)
                break;
            questions.append(q);
        }
        return Response::json(QJsonObject{{u"questions"_s, questions}});
    });
}

} // namespace tovana::standin
