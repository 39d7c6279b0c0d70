#pragma once

#include "call/video_room.h"
#include "call/video_transcript.h"
#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tovana {

// The session detail's conversation tab: a room under 60 seconds gets the
// "too brief" card and no request; a longer one polls its transcript (the
// loading card follows each state the poll hears) and ends on the insight
// cards, the plain summary, or "No detailed insights available" after a
// failed job or the poll's time limit. A poll that throws shows the error
// card with its retry.
class ConversationTabController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The room as its JSON.
    Q_PROPERTY(QVariantMap room READ roomJson WRITE setRoom NOTIFY roomChanged)
    // "tooShort", "loading", "error" or "loaded".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString loadingLine READ loadingLine NOTIFY stateChanged)
    Q_PROPERTY(bool showsUsuallyReady READ showsUsuallyReady NOTIFY stateChanged)
    // 0 to 1, or -1 when the job named no progress.
    Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    // The session chips: "Xm Ys", the status, and the end time (empty without one).
    Q_PROPERTY(QString durationText READ durationText NOTIFY roomChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY roomChanged)
    Q_PROPERTY(QString endTimeText READ endTimeText NOTIFY roomChanged)
    Q_PROPERTY(QVariantList insightCards READ insightCards NOTIFY stateChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY stateChanged)
    Q_PROPERTY(QStringList keyTopics READ keyTopics NOTIFY stateChanged)

public:
    static constexpr qint64 kShortestSeconds = 60;

    explicit ConversationTabController(QObject *parent = nullptr);
    ~ConversationTabController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] QVariantMap roomJson() const { return _roomJson; }
    void setRoom(const QVariantMap &room);
    void setVideoRoom(const VideoRoom &room);

    [[nodiscard]] QString state() const;
    [[nodiscard]] QString loadingLine() const;
    [[nodiscard]] bool showsUsuallyReady() const;
    [[nodiscard]] double progress() const;
    [[nodiscard]] QString errorMessage() const { return _errorMessage; }
    [[nodiscard]] QString durationText() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString endTimeText() const;
    [[nodiscard]] QVariantList insightCards() const;
    [[nodiscard]] QString summary() const;
    [[nodiscard]] QStringList keyTopics() const;
    [[nodiscard]] const std::optional<VideoTranscriptData> &transcript() const { return _transcript; }

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void retry();
    QCoro::Task<> load();

Q_SIGNALS:
    void servicesChanged();
    void roomChanged();
    void stateChanged();

private:
    QPointer<AppServices> _services;
    QVariantMap _roomJson;
    VideoRoom _room;
    bool _open = false;
    bool _isLoading = true;
    bool _isTooShort = false;
    QString _errorMessage;
    std::optional<VideoTranscriptData> _transcript;
};

} // namespace tovana
