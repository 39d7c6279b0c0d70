#pragma once

#include "dm_audio_service.h"
#include "dm_conversation_header.h"
#include "dm_message_cards.h"
#include "dm_message_list_model.h"

#include "foundation/app_services.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovana {

class ImagePicker;

// The conversation screen's controller: a façade over the thread
// (DmThread), its rows (DmMessageListModel), bringing it in and keeping it
// current (DmThreadSync), the input (DmComposer), what leaves the person
// (DmMessageSender), the header's actions and the cards. The page sets the
// arguments and `services`; the conversation starts once the page is built
// and is released when the page goes.
class DmConversationController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(tovana::AppServices *services READ services WRITE setServices NOTIFY partsChanged REQUIRED)
    // The screen's arguments, fixed once the page is built.
    Q_PROPERTY(QString channelId MEMBER _channelId NOTIFY argumentsChanged)
    Q_PROPERTY(QString contactName MEMBER _contactName NOTIFY argumentsChanged)
    Q_PROPERTY(QString contactAvatar MEMBER _contactAvatar NOTIFY argumentsChanged)
    Q_PROPERTY(bool isOnline MEMBER _isOnline NOTIFY argumentsChanged)
    // Undefined or null: no channel yet (an empty text is a channel).
    Q_PROPERTY(QVariant channelArn MEMBER _channelArn NOTIFY argumentsChanged)
    Q_PROPERTY(bool isGroup MEMBER _isGroup NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant memberCount MEMBER _memberCount NOTIFY argumentsChanged)
    Q_PROPERTY(QString otherUserId MEMBER _otherUserId NOTIFY argumentsChanged)
    // The page: Escape and back close what is open in it while the keyboard
    // is there.
    Q_PROPERTY(QQuickItem *page MEMBER _page NOTIFY argumentsChanged)

    Q_PROPERTY(tovana::DmMessageListModel *messages READ messages NOTIFY partsChanged)
    Q_PROPERTY(tovana::DmConversationHeader *header READ header NOTIFY partsChanged)
    Q_PROPERTY(tovana::DmConversationCards *cards READ cards NOTIFY partsChanged)

    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Sample messages under the developer switch; nothing is sent.
    Q_PROPERTY(bool local READ local NOTIFY channelChanged)
    Q_PROPERTY(bool live READ live NOTIFY channelChanged)
    // "ready", "resolving" (finding the channel) or "failed" (with a retry).
    Q_PROPERTY(QString channelState READ channelState NOTIFY channelChanged)
    Q_PROPERTY(QString channelError READ channelError NOTIFY channelChanged)
    Q_PROPERTY(bool inputEnabled READ inputEnabled NOTIFY channelChanged)
    // The backend no longer has the conversation: nothing to retry.
    Q_PROPERTY(bool conversationGone READ conversationGone NOTIFY channelChanged)

    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftTextChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY editingChanged)
    Q_PROPERTY(QString actionKind READ actionKind NOTIFY actionKindChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)

    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchingChanged)
    Q_PROPERTY(bool otherTyping READ otherTyping NOTIFY otherTypingChanged)
    Q_PROPERTY(QStringList reactionEmoji READ reactionEmoji CONSTANT)

    // Pictures and voice notes.
    Q_PROPERTY(tovana::DmAudioService *audio READ audio NOTIFY partsChanged)
    Q_PROPERTY(bool uploadingImage READ uploadingImage NOTIFY mediaChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY mediaChanged)
    Q_PROPERTY(bool sendingVoiceNote READ sendingVoiceNote NOTIFY mediaChanged)
    Q_PROPERTY(bool hasUnsentVoiceNote READ hasUnsentVoiceNote NOTIFY mediaChanged)

public:
    static constexpr qint64 kTypingShownMs = 5000;
    // After the page went, when the memory its thread and rows held is
    // handed back to the system (by then the view's rows are deleted too).
    static constexpr qint64 kReleaseAfterCloseMs = 1000;
    static inline const QString kCopied = QStringLiteral("Message copied");

    explicit DmConversationController(QObject *parent = nullptr);
    ~DmConversationController() override;

    [[nodiscard]] AppServices *services() const { return _services; }
    void setServices(AppServices *services);

    [[nodiscard]] DmMessageListModel *messages() const;
    [[nodiscard]] DmConversationHeader *header() const;
    [[nodiscard]] DmConversationCards *cards() const;

    [[nodiscard]] bool loading() const;
    [[nodiscard]] bool local() const;
    [[nodiscard]] bool live() const;
    [[nodiscard]] QString channelState() const;
    [[nodiscard]] QString channelError() const;
    [[nodiscard]] bool inputEnabled() const;
    [[nodiscard]] bool conversationGone() const;
    [[nodiscard]] QString draftText() const;
    void setDraftText(const QString &text);
    [[nodiscard]] bool editing() const;
    [[nodiscard]] QString actionKind() const;
    [[nodiscard]] bool sending() const;
    [[nodiscard]] bool searching() const { return _searching; }
    [[nodiscard]] QString searchQuery() const;
    [[nodiscard]] bool otherTyping() const { return _otherTyping; }
    [[nodiscard]] QStringList reactionEmoji() const;
    [[nodiscard]] DmAudioService *audio() const;
    [[nodiscard]] bool uploadingImage() const;
    [[nodiscard]] bool recording() const;
    [[nodiscard]] bool sendingVoiceNote() const;
    [[nodiscard]] bool hasUnsentVoiceNote() const;
    // Replaces the file dialog's picker (tests).
    void setImagePicker(ImagePicker *picker);

    void classBegin() override {}
    void componentComplete() override;

    // Starts the conversation (the page's completion calls it; tests may).
    Q_INVOKABLE void start();
    // The input's send action (button or Enter).
    Q_INVOKABLE void send();
    Q_INVOKABLE void cursorMoved();
    Q_INVOKABLE void cancelEdit();
    // Escape or back in the conversation: leaves edit mode, else closes the
    // search row; false when nothing is open (the page closes, the draft
    // stays for the next visit).
    Q_INVOKABLE bool closeInner();
    Q_INVOKABLE void retryChannel();
    Q_INVOKABLE void toggleSearch();
    Q_INVOKABLE void setSearchText(const QString &text);

    // The long-press menu of a row: "react", "copy", "edit" (none for rows
    // that have no menu).
    Q_INVOKABLE QStringList menuEntries(int row) const;
    Q_INVOKABLE void copyMessage(int row);
    // A link of a row: web addresses open in the browser, nothing else does.
    Q_INVOKABLE void openLink(const QString &link);
    Q_INVOKABLE void editMessage(int row);
    Q_INVOKABLE void toggleReaction(int row, const QString &emoji);

    // The attachment sheet's choice: "gallery" or "camera".
    Q_INVOKABLE void pickImage(const QString &source);
    // The view's file dialog answers imageFileRequested().
    Q_INVOKABLE void chooseImageFile(const QUrl &file);
    Q_INVOKABLE void cancelImageFile();
    // The recording bar.
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void cancelRecording();
    Q_INVOKABLE void sendRecording();
    Q_INVOKABLE void retryVoiceNote();

Q_SIGNALS:
    void partsChanged();
    void argumentsChanged();
    void loadingChanged();
    void channelChanged();
    void draftTextChanged();
    void editingChanged();
    void actionKindChanged();
    void sendingChanged();
    void searchingChanged();
    void otherTypingChanged();
    void scrollToEndRequested();
    void focusInputRequested();
    // From the header and the cards, for the page.
    void pageRequested(const QString &name, const QVariantMap &arguments);
    void closeRequested();
    void mediaChanged();
    void imageFileRequested();

private:
    struct Parts;
    void _build();
    void _wire();
    void _conversationKnown();
    void _showError(const QString &text);
    void _setOtherTyping(bool typing);
    [[nodiscard]] bool _keyboardInPage() const;

    QPointer<AppServices> _services;
    std::unique_ptr<Parts> _parts;
    bool _started = false;
    bool _searching = false;
    bool _otherTyping = false;

    QString _channelId;
    QString _contactName;
    QString _contactAvatar;
    bool _isOnline = false;
    QVariant _channelArn;
    bool _isGroup = false;
    QVariant _memberCount;
    QString _otherUserId;
    QPointer<QQuickItem> _page;
    int _backInterceptor = 0;
};

} // namespace tovana
