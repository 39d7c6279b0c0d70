/*
 * Fetches the transcript and insights of one room and exposes them as texts and cards for the
 * page. open() and retry() start load(), which settles short rooms at once and otherwise waits on
 * a transcript poll. Progress reports and the final result go into the same transcript member; the
 * loading flag decides whether the getters treat it as partial or finished. The room and services
 * have to be set before open(). Closing the tab makes later progress, results and errors be
 * ignored.
 */
#include "conversation_tab_controller.h"

#include "match_history_item.h"

#include "call/video_session_service.h"
#include "foundation/mixpanel_analytics_service.h"
#include "platform/detach.h"
#include "results/results_cards.h"

#include <QJsonObject>
#include <QLoggingCategory>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {
Q_LOGGING_CATEGORY(lcConversationTab, "tovana.pastsessions.conversationtab")
} // namespace

ConversationTabController::ConversationTabController(QObject *parent)
    : QObject(parent)
{
}

ConversationTabController::~ConversationTabController() = default;

void ConversationTabController::setServices(AppServices *services)
{
    if (_services == services)
        return;
    _services = services;
    Q_EMIT servicesChanged();
}

void ConversationTabController::setRoom(const QVariantMap &room)
{
    _roomJson = room;
    try {
        _room = VideoRoom::fromJson(QJsonObject::fromVariantMap(room));
    } catch (const std::exception &error) {
        qCWarning(lcConversationTab) << "Unreadable room:" << error.what();
        // Falls back to a default room, so that no fields of the previous one are mixed with the
        // new map.
        _room = {};
    }
    Q_EMIT roomChanged();
}

void ConversationTabController::setVideoRoom(const VideoRoom &room)
{
    _room = room;
    _roomJson = room.toJson().toVariantMap();
    Q_EMIT roomChanged();
}

QString ConversationTabController::state() const
{
    // The order sets the priority: a short room wins over everything, and loading hides an error.
    // With none of the three, the state is loaded even if no transcript came back.
    if (_isTooShort)
        return u"tooShort"_s;
    if (_isLoading)
        return u"loading"_s;
    if (!_errorMessage.isEmpty())
        return u"error"_s;
    return u"loaded"_s;
}

QString ConversationTabController::loadingLine() const
{
    return ResultsCards::loadingLine(_transcript);
}

bool ConversationTabController::showsUsuallyReady() const
{
    return ResultsCards::showsUsuallyReady(_transcript);
}

double ConversationTabController::progress() const
{
    // -1 stands for progress not known, which differs from 0. Known values are scaled and bounded:
    // 45 gives 0.45 and 130 gives 1.0.
    if (!_transcript || !_transcript->progressPercent)
        return -1;
    return qBound(0.0, double(*_transcript->progressPercent) / 100.0, 1.0);
}

QString ConversationTabController::durationText() const
{
    const auto seconds = roomDurationSeconds(_room);
    // Minutes are not carried into hours: 125 s reads "2m 5s" and 3725 s reads "62m 5s".
    return QString::number(seconds / 60) + u"m "_s + QString::number(seconds % 60) + u's';
}

QString ConversationTabController::statusText() const
{
    return _room.status == u"ENDED"_s ? u"Completed"_s : _room.status;
}

QString ConversationTabController::endTimeText() const
{
    return _room.endedAt ? ResultsCards::formatTime(*_room.endedAt) : QString();
}

QVariantList ConversationTabController::insightCards() const
{
    // Progress reports fill the transcript before it is finished, so the loading check keeps
    // partial insights off the page.
    if (_isLoading || !_transcript || !_transcript->insights)
        return {};
    return ResultsCards::insightCards(*_transcript->insights);
}

QString ConversationTabController::summary() const
{
    if (_isLoading || !_transcript)
        return {};
    return _transcript->summary.value_or(QString());
}

QStringList ConversationTabController::keyTopics() const
{
    // Topics appear only along with a summary. A non-empty summary also proves that the transcript
    // exists, which the next dereference relies on.
    if (summary().isEmpty())
        return {};
    return _transcript->keyTopics.value_or(QStringList());
}

void ConversationTabController::open()
{
    if (_open || !_services)
        return;
    _open = true;
    detach(load(), lcConversationTab());
}

void ConversationTabController::close()
{
    _open = false;
}

void ConversationTabController::retry()
{
    // Retry works only from the error state. Setting the loading flag below makes a second tap
    // return here, so two loads cannot run at once.
    if (!_open || _isLoading || _errorMessage.isEmpty())
        return;
    _errorMessage.clear();
    _isLoading = true;
    Q_EMIT stateChanged();
    detach(load(), lcConversationTab());
}

QCoro::Task<> ConversationTabController::load()
{
    QPointer<ConversationTabController> self(this);
    // Decided from the room alone, before anything is requested.
    if (roomDurationSeconds(_room) < kShortestSeconds) {
        _isTooShort = true;
        _isLoading = false;
        Q_EMIT stateChanged();
        co_return;
    }
    const auto roomId = _room.roomId;
    try {
        // The handler holds the guarded pointer and not a bare this, since a report may arrive
        // after the controller is gone.
        VideoSessionService::ProgressHandler onProgress = [self](const VideoTranscriptData &progress) {
            if (!self || !self->_open)
                return;
            self->_transcript = progress;
            Q_EMIT self->stateChanged();
        };
        // The handler and the room are bound before the wait: a temporary in
        // the awaited expression itself is not safe with this compiler.
        auto polling = VideoSessionService::instance().pollForTranscript(roomId, std::move(onProgress),
                                                                         [self] { return self && self->_open; });
        const auto result = co_await std::move(polling);
        if (!self || !_open)
            co_return;
        // The result may be empty; the event then carries false for the insights and "null" as
        // status.
        _transcript = result;
        _isLoading = false;
        Q_EMIT stateChanged();
        if (_services) {
            _services->productAnalytics().track(u"session_detail_insights_loaded"_s,
                                                {{u"room_id"_s, roomId},
                                                 {u"has_enhanced"_s, result && result->insights.has_value()},
                                                 {u"status"_s, result ? result->status : u"null"_s}});
        }
    } catch (const std::exception &error) {
        if (!self || !_open)
            co_return;
        // The page gets this fixed text while the exception itself goes to analytics. A non-empty
        // message is also what marks the error state and allows retry().
        _errorMessage = u"Unable to load conversation insights"_s;
        _isLoading = false;
        Q_EMIT stateChanged();
        if (_services) {
            _services->productAnalytics().trackError(
                error, {{u"context"_s, u"session_detail_conversation_tab"_s}, {u"room_id"_s, roomId}});
        }
    }
}

} // namespace tovana
