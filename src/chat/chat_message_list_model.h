#pragma once

#include "chat_message_renderer_widget.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovana {

class ChatHomeState;

// The chat screen's bubbles as a list model. Each row carries everything its
// bubble draws, already decided (name row, time label, which content, how the
// answer is revealed), so the delegate only binds. On every change of the
// bubbles the rows are compared with what the view has: only inserted,
// removed and changed rows are reported, so a streaming answer or a growing
// reveal touches its own row alone. A change the state names for one bubble
// rebuilds that row only; the costly parts of a row (the drawn answer, the
// picture file check, the time label) are kept per bubble and redone only
// when what they are made from changed, so the work of a change does not grow
// with the length of the conversation.
class ChatMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovana::ChatHomeState *state READ state WRITE setState NOTIFY stateObjectChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role {
        BubbleIdRole = Qt::UserRole + 1,
        IsAssistantStyledRole,
        IsLastRole,
        IsLatestAssistantRole,
        OpensAssistantRunRole,
        PersonTextRole,
        ImagePathRole,
        PictureReadableRole,
        ShowsTimeLabelRole,
        TimeLabelRole,
        AssistantContentRole,
        ShowsRetryRole,
        IsDeletingRole,
        RenderModeRole,
        RenderTextRole,
        SentencesRole,
        VisibleCountRole,
        PhasesVisibleRole,
        AnimateEntryRole,
    };

    struct Row
    {
        quint64 bubbleId = 0;
        bool isAssistantStyled = false;
        bool isLast = false;
        bool isLatestAssistant = false;
        bool opensAssistantRun = false;
        QString personText;
        QString imagePath;
        bool pictureReadable = false;
        bool showsTimeLabel = false;
        QString timeLabel;
        QString assistantContent;
        bool showsRetry = false;
        bool isDeleting = false;
        QString renderMode;
        QString renderText;
        QStringList sentences;
        int visibleCount = 0;
        bool phasesVisible = false;

        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit ChatMessageListModel(QObject *parent = nullptr);

    [[nodiscard]] ChatHomeState *state() const { return _state; }
    void setState(ChatHomeState *state);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const Row &row(int index) const { return _rows.at(index); }

    // The bubble's entrance animation has played; it does not play again
    // when the delegate is rebuilt after scrolling.
    Q_INVOKABLE void markEntered(quint64 bubbleId);
    // The list moved: remembered for the reveal scrolls and passed on to the
    // state's own scroll handling.
    Q_INVOKABLE void viewScrolled(double offset, double distanceToEnd);

    // Brings the model in line with the state now (the state's changes do it
    // on their own).
    Q_INVOKABLE void sync();

Q_SIGNALS:
    void stateObjectChanged();
    void countChanged();
    // Scroll to the end of the list, animated over durationMs.
    void scrollToEndRequested(int durationMs);

private:
    // What a bubble's costly parts were made from, and what they came to.
    struct CachedParts
    {
        ChatMessageRendererWidget drawnFrom;
        bool drawn = false;
        ChatMessageRendering drawing;
        QString imagePath;
        bool pictureReadable = false;
        std::optional<double> timestamp;
        QString timeLabel;
    };

    QList<Row> buildRows() const;
    Row buildRow(int index) const;
    void refreshBubble(quint64 bubbleId);
    void syncOnce();
    void onProgressiveRevealAdvanced(quint64 bubbleId);

    QPointer<ChatHomeState> _state;
    QList<Row> _rows;
    QSet<quint64> _entered;
    mutable QHash<quint64, CachedParts> _parts;
    double _distanceToEnd = 0;
    bool _syncing = false;
    bool _resyncPending = false;
};

} // namespace tovana
