#pragma once

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

class QTemporaryDir;
class QVideoSink;

namespace tovana {

class ClipFeedModel;
class ClipPlayerWindow;

// The reels tab: a vertical pager of the feed's clips, paged from the server
// with a cursor. Players exist only for the page on screen and its
// neighbours; impressions go out once per clip, views with their watch time;
// likes show at once and are taken back when refused; "Not interested" and
// "Hide this creator" remove clips once the backend agrees. The home
// container sets isActive while the tab is selected.
class ReelsFeedController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)
    Q_PROPERTY(tovana::ClipFeedModel *clips READ clips CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    // The person paused the clip on screen (a tap or Space); a page that
    // comes into view plays again.
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)

public:
    explicit ReelsFeedController(QObject *parent = nullptr);
    ~ReelsFeedController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);
    [[nodiscard]] bool isActive() const { return _active; }
    void setActive(bool active);
    [[nodiscard]] ClipFeedModel *clips() const { return _pages; }
    [[nodiscard]] int count() const;
    [[nodiscard]] int currentIndex() const { return _currentIndex; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] bool paused() const { return _paused; }
    [[nodiscard]] ClipPlayerWindow &players() { return *_players; }

    // The page opened: the first feed page. close() is its disposal: the
    // running view is reported, players released, later answers dropped.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    // The empty state's "Refresh".
    Q_INVOKABLE void refresh();
    // The pager settled on a page (swipe, wheel or key).
    Q_INVOKABLE void pageChanged(int index);
    // Arrow up and down move one page (through scrollRequested), Space
    // pauses or plays the clip on screen; true when the key was taken.
    // Repeats of a held key are left alone.
    Q_INVOKABLE bool handleKey(int key, bool isAutoRepeat);
    // One page on (+1) or back (-1), as a wheel turn asks.
    Q_INVOKABLE void step(int direction);
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void toggleLike(int index);
    // A double tap likes a clip that is not liked yet, and never unlikes.
    Q_INVOKABLE void likeByDoubleTap(int index);
    Q_INVOKABLE void share(int index);
    Q_INVOKABLE void markNotInterested(int index);
    Q_INVOKABLE void hideCreator(int index);
    // The page's video surface (the view's sink for its player's picture).
    Q_INVOKABLE void bindSurface(int index, QVideoSink *sink);
    // The save dialog's answer to saveRequested.
    Q_INVOKABLE void saveSharedFile(const QString &filePath, const QUrl &destination);
    // Where the save dialog opens.
    Q_INVOKABLE QUrl saveFolder() const;
    // The menu's line under "Hide This Creator" for the page.
    Q_INVOKABLE QString hideSubtitle(int index) const;
    // Whether the menu offers to hide the page's creator: not on the
    // person's own clip.
    Q_INVOKABLE bool canHideCreator(int index) const;

    // The actions as tasks, for tests that wait for their end.
    QCoro::Task<> loadFeed(bool refresh = false);
    QCoro::Task<> toggleLikeTask(int index);
    QCoro::Task<> markNotInterestedTask(int index);
    QCoro::Task<> hideCreatorTask(int index);
    // Asks the backend to stop showing the clip, or all of its creator's;
    // whether it agreed (a refusal is shown).
    QCoro::Task<bool> _removalAgreed(QString clipId, bool wholeCreator);
    QCoro::Task<> shareTask(int index);

    // Where exported clips are written (private to this feed).
    [[nodiscard]] QString exportFolder() const;

Q_SIGNALS:
    void servicesChanged();
    void isActiveChanged();
    void countChanged();
    void currentIndexChanged();
    void isLoadingChanged();
    void hasMoreChanged();
    void pausedChanged();
    // The pager should move to the page (over 400 ms, easing out).
    void scrollRequested(int index);
    // The feed became active: the view takes the keyboard focus.
    void focusRequested();
    // A downloaded clip waits to be saved where the person chooses.
    void saveRequested(const QString &filePath, const QString &suggestedName);

private:
    void _setLoading(bool loading);
    void _setCurrentIndex(int index);
    void _setPaused(bool paused);
    void _startFirstPage();
    void _trackImpression(int index);
    void _trackViewWithDuration(int index);
    void _removeClipsAndFixState(QList<int> indices);
    void _showFailure(const QString &message);

    QPointer<AppServices> _services;
    ClipFeedModel *_pages = nullptr; // child
    std::unique_ptr<ClipPlayerWindow> _players;
    std::unique_ptr<QTemporaryDir> _exportDir;
    std::optional<QString> _nextToken;
    bool _isLoading = false;
    bool _hasMore = true;
    bool _active = false;
    bool _paused = false;
    bool _open = false;
    int _currentIndex = 0;
    QSet<QString> _impressedClipIds;
    std::optional<qint64> _viewStartedAtMs;
    int _lastCount = 0;
    QString _currentUserId; // read with the token of each feed load
};

} // namespace tovana
