/*
 * Builds the parts of one open conversation and joins them for the QML page: the page's calls go
 * down to the part that does the work, and the parts' signals come back as signals of this object,
 * as toasts or as calls into another part. The order is setServices, which builds and connects the
 * parts once, then start, which copies the page's arguments into the shared context and starts the
 * sync. Until the parts exist, getters give placeholder answers and actions do nothing. On
 * destruction the context is marked closed before the parts go.
 */
#include "dm_conversation_controller.h"

#include "dm_composer.h"
#include "dm_conversation_context.h"
#include "dm_image_sender.h"
#include "dm_message_sender.h"
#include "dm_thread.h"
#include "dm_thread_rules.h"
#include "dm_thread_sync.h"
#include "dm_voice_note_sender.h"

#include "design/haptics_bridge.h"
#include "dm_drafts.h"
#include "foundation/feature_flags.h"
#include "foundation/mixpanel_analytics_service.h"
#include "foundation/toast_hub.h"
#include "messages/dm_service.h"
#include "platform/back_button_dispatcher.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "platform/memory_release.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace tovana {

// Members are destroyed in reverse order, so the senders and the sync go before the composer, the
// thread and the context they were given by reference. A new part belongs below everything it
// refers to.
struct DmConversationController::Parts
{
    explicit Parts(AppServices &services)
        : context{services, DMService::instance(), services.messagingSocket()}
    {
    }

    DmConversationContext context;
    DmThread thread;
    std::unique_ptr<DmMessageListModel> model;
    std::unique_ptr<DmComposer> composer;
    std::unique_ptr<DmMessageSender> sender;
    std::unique_ptr<DmConversationCards> cards;
    std::unique_ptr<DmConversationHeader> header;
    std::unique_ptr<DmThreadSync> sync;
    std::unique_ptr<DmImageSender> images;
    std::unique_ptr<DmVoiceNoteSender> voiceNotes;
    // Owned by the controller as its QObject child. Children are deleted in ~QObject, after the
    // controller's own members, so the picker is still there while the image sender that points to
    // it is destroyed.
    DialogImagePicker *dialogPicker = nullptr;
    ClockTimer *typingShown = nullptr;
};

DmConversationController::DmConversationController(QObject *parent)
    : QObject(parent)
{
}

DmConversationController::~DmConversationController()
{
    // The dispatcher outlives the page and would keep the callback. The callback's QPointer would
    // then be null and it would answer false, but the entry would stay.
    if (_backInterceptor)
        BackButtonDispatcher::instance().remove(_backInterceptor);
    // Answers that arrive after the page went change nothing.
    if (_parts) {
        _parts->context.open = false;
        // The microphone is freed with the page.
        _parts->voiceNotes->close();
    }
    // A long thread leaves tens of MB behind that the allocator would keep.
    if (_services)
        _services->clock().singleShot(kReleaseAfterCloseMs, _services, [] { releaseFreedMemory(); });
}

void DmConversationController::setServices(AppServices *services)
{
    // The first non-null services stay for good: the parts hold references into them, so they
    // cannot be exchanged once built. A null is ignored and leaves room for a later call.
    if (_services == services || !services || _parts)
        return;
    _services = services;
    _build();
    Q_EMIT partsChanged();
}

void DmConversationController::_build()
{
    // The order follows the references: the sender takes the composer and the sync takes the
    // cards, so those are made first. _wire() comes last because it dereferences the finished
    // parts.
    _parts = std::make_unique<Parts>(*_services);
    auto &p = *_parts;
    p.model = std::make_unique<DmMessageListModel>(p.thread, _services->clock());
    p.composer = std::make_unique<DmComposer>(p.context);
    p.sender = std::make_unique<DmMessageSender>(p.context, p.thread, *p.composer);
    p.cards = std::make_unique<DmConversationCards>(*_services);
    p.header = std::make_unique<DmConversationHeader>(*_services);
    p.sync = std::make_unique<DmThreadSync>(p.context, p.thread, p.cards.get());
    p.images = std::make_unique<DmImageSender>(p.context, p.thread);
    p.voiceNotes = std::make_unique<DmVoiceNoteSender>(p.context, p.thread, DmAudioService::of(*_services));
    p.dialogPicker = new DialogImagePicker(this);
    // The default picker. setImagePicker can put another in its place, but chooseImageFile and
    // cancelImageFile go on talking to this dialog picker.
    p.images->setPicker(p.dialogPicker);
    p.typingShown = _services->clock().createTimer(this);
    p.typingShown->setSingleShot(true);
    _wire();
}

void DmConversationController::_wire()
{
    auto &p = *_parts;
    connect(p.sync.get(), &DmThreadSync::loadingChanged, this, &DmConversationController::loadingChanged);
    connect(p.sync.get(), &DmThreadSync::channelStateChanged, this, &DmConversationController::channelChanged);
    connect(p.sync.get(), &DmThreadSync::conversationKnown, this, &DmConversationController::_conversationKnown);
    connect(p.sync.get(), &DmThreadSync::scrollToEndRequested, this, &DmConversationController::scrollToEndRequested);
    // A typing notice shows the mark and starts the one-shot timer, whose timeout, connected
    // below, takes the mark away after kTypingShownMs. No notice that typing stopped is needed.
    connect(p.sync.get(), &DmThreadSync::otherTyping, this, [this] {
        _setOtherTyping(true);
        _parts->typingShown->start(kTypingShownMs);
    });
    connect(p.typingShown, &ClockTimer::timeout, this, [this] { _setOtherTyping(false); });

    // The action kind is worked out from both the text and edit mode, so a change of either one
    // has to announce it.
    connect(p.composer.get(), &DmComposer::textChanged, this, [this] {
        Q_EMIT draftTextChanged();
        Q_EMIT actionKindChanged();
    });
    connect(p.composer.get(), &DmComposer::editingChanged, this, [this] {
        Q_EMIT editingChanged();
        Q_EMIT actionKindChanged();
    });
    connect(p.composer.get(), &DmComposer::focusRequested, this, &DmConversationController::focusInputRequested);

    connect(p.sender.get(), &DmMessageSender::sendingChanged, this, &DmConversationController::sendingChanged);
    connect(p.sender.get(), &DmMessageSender::errorRaised, this, &DmConversationController::_showError);
    // Goes to the sync and not to this object, because conversationGone() and inputEnabled() both
    // ask the sync whether the conversation is gone.
    connect(p.sender.get(), &DmMessageSender::conversationGone, p.sync.get(), &DmThreadSync::conversationGone);
    connect(p.sender.get(), &DmMessageSender::scrollToEndRequested, this,
            &DmConversationController::scrollToEndRequested);

    connect(p.header.get(), &DmConversationHeader::searchRequested, this, &DmConversationController::toggleSearch);
    connect(p.header.get(), &DmConversationHeader::pageRequested, this, &DmConversationController::pageRequested);
    connect(p.header.get(), &DmConversationHeader::closeRequested, this, &DmConversationController::closeRequested);
    connect(p.header.get(), &DmConversationHeader::errorRaised, this, &DmConversationController::_showError);
    connect(p.cards.get(), &DmConversationCards::pageRequested, this, &DmConversationController::pageRequested);
    connect(p.cards.get(), &DmConversationCards::errorRaised, this, &DmConversationController::_showError);

    connect(p.dialogPicker, &DialogImagePicker::fileRequested, this, &DmConversationController::imageFileRequested);
    connect(p.images.get(), &DmImageSender::uploadingChanged, this, &DmConversationController::mediaChanged);
    connect(p.images.get(), &DmImageSender::errorRaised, this, &DmConversationController::_showError);
    connect(p.images.get(), &DmImageSender::scrollToEndRequested, this,
            &DmConversationController::scrollToEndRequested);
    connect(p.voiceNotes.get(), &DmVoiceNoteSender::stateChanged, this, &DmConversationController::mediaChanged);
    connect(p.voiceNotes.get(), &DmVoiceNoteSender::errorRaised, this, &DmConversationController::_showError);
    connect(p.voiceNotes.get(), &DmVoiceNoteSender::scrollToEndRequested, this,
            &DmConversationController::scrollToEndRequested);
}

// QML calls this when the object's initial properties are set, so start() reads the page's
// arguments and not their defaults.
void DmConversationController::componentComplete()
{
    start();
}

void DmConversationController::start()
{
    // Without parts it returns before _started is set, so a call made after setServices still
    // starts the conversation. Later calls do nothing.
    if (_started || !_parts)
        return;
    _started = true;
    auto &ctx = _parts->context;
    ctx.channelId = _channelId;
    // Undefined or null from QML leaves the ARN absent, which keeps live() false. An empty string
    // would count as present, since live() only asks whether there is a value.
    if (_channelArn.isValid() && !_channelArn.isNull())
        ctx.channelArn = _channelArn.toString();
    ctx.contactName = _contactName;
    ctx.contactAvatar = _contactAvatar;
    ctx.isOnline = _isOnline;
    ctx.isGroup = _isGroup;
    ctx.memberCount = _memberCount.isValid() && !_memberCount.isNull() ? _memberCount.toInt() : 0;
    ctx.otherUserId = _otherUserId;
    ctx.local = FeatureFlags::isDmMockDataEnabled();

    // Until the backend's record comes, the channel as the arguments tell it.
    ctx.channel.channelArn = ctx.channelArn.value_or(QString());
    ctx.channel.channelId = ctx.channelId;
    ctx.channel.isGroupChat = ctx.isGroup;
    if (ctx.isGroup) {
        ctx.channel.name = ctx.contactName;
    } else if (!ctx.otherUserId.isEmpty()) {
        // A direct conversation is described by its other participant instead of a channel name.
        // When otherUserId is empty too, the record keeps neither a name nor participants.
        DMParticipant other;
        other.userId = ctx.otherUserId;
        other.displayName = ctx.contactName;
        if (!ctx.contactAvatar.isEmpty())
            other.avatarUrl = ctx.contactAvatar;
        other.isOnline = ctx.isOnline;
        ctx.channel.participants = {other};
    }
    // Called by hand so that the model, header and cards have the arguments before the sync brings
    // anything. The sync's conversationKnown signal runs it again later.
    _conversationKnown();

    QPointer self(this);
    // Back is claimed only when the keyboard focus is in this page and something inner was open.
    // closeInner() must stay last in the condition, because asking it already closes something.
    _backInterceptor = BackButtonDispatcher::instance().add(
        [self] { return self && self->_keyboardInPage() && self->closeInner(); });

    _services->productAnalytics().track(
        u"dm_chat_opened"_s, {{u"contact_name"_s, ctx.contactName}, {u"has_channel"_s, ctx.channelArn.has_value()}});
    // Comes after the context is filled: the sync holds that context by reference and would
    // otherwise start without a channel or contact.
    _parts->sync->start();
    Q_EMIT channelChanged();
}

// Can run several times as more becomes known, so it hands over the full state each time. The
// draft is not restored twice: restoreDraft returns at once when its key is already set.
void DmConversationController::_conversationKnown()
{
    auto &ctx = _parts->context;
    DmMessageListModel::Conversation conversation;
    conversation.myUserId = ctx.myUserId;
    conversation.contactName = ctx.contactName;
    conversation.contactAvatar = ctx.contactAvatar;
    conversation.isGroup = ctx.isGroup;
    conversation.participants = ctx.channel.participants;
    conversation.local = ctx.local;
    _parts->model->setConversation(conversation);
    _parts->header->setConversation(ctx.channel, ctx.otherUserId, ctx.myUserId);
    _parts->cards->setConversation(ctx.channel, ctx.myUserId);
    // start() does not set myUserId, so the first run can find it empty. The draft key needs the
    // person, and the draft then waits for a later run.
    if (!ctx.myUserId.isEmpty())
        _parts->composer->restoreDraft(ctx.myUserId, ctx.channelId);
    Q_EMIT channelChanged();
}

DmMessageListModel *DmConversationController::messages() const
{
    return _parts ? _parts->model.get() : nullptr;
}

DmConversationHeader *DmConversationController::header() const
{
    return _parts ? _parts->header.get() : nullptr;
}

DmConversationCards *DmConversationController::cards() const
{
    return _parts ? _parts->cards.get() : nullptr;
}

bool DmConversationController::loading() const
{
    // Counts as loading while there are no parts, so the page does not take a thread that is not
    // built yet for an empty one.
    return !_parts || _parts->sync->loading();
}

bool DmConversationController::local() const
{
    return _parts && _parts->context.local;
}

bool DmConversationController::live() const
{
    return _parts && _started && _parts->context.live();
}

QString DmConversationController::channelState() const
{
    if (!_parts)
        return u"resolving"_s;
    // There is no default case, so a compiler that checks enum switches can point here when a
    // state is added.
    switch (_parts->sync->channelState()) {
    case DmThreadSync::ChannelState::ready:
        return u"ready"_s;
    case DmThreadSync::ChannelState::resolving:
        return u"resolving"_s;
    case DmThreadSync::ChannelState::failed:
        return u"failed"_s;
    }
    return {};
}

QString DmConversationController::channelError() const
{
    return _parts ? _parts->sync->channelError() : QString();
}

bool DmConversationController::inputEnabled() const
{
    // Sample data needs no channel, a real conversation needs its ARN, and a conversation that is
    // gone takes no input in either case. A true answer also means that _parts exists, which
    // send(), pickImage() and startRecording() rely on.
    return _parts && _started && (_parts->context.local || _parts->context.live()) && !_parts->sync->gone();
}

bool DmConversationController::conversationGone() const
{
    return _parts && _parts->sync->gone();
}

QString DmConversationController::draftText() const
{
    return _parts ? _parts->composer->text() : QString();
}

void DmConversationController::setDraftText(const QString &text)
{
    if (_parts)
        _parts->composer->setText(text);
}

bool DmConversationController::editing() const
{
    return _parts && _parts->composer->editing();
}

QString DmConversationController::actionKind() const
{
    return _parts ? _parts->composer->actionKind() : u"microphone"_s;
}

bool DmConversationController::sending() const
{
    return _parts && _parts->sender->sending();
}

QString DmConversationController::searchQuery() const
{
    return _parts ? _parts->model->searchQuery() : QString();
}

QStringList DmConversationController::reactionEmoji() const
{
    return DmThreadRules::pickerEmoji();
}

void DmConversationController::send()
{
    if (inputEnabled())
        _parts->sender->send();
}

void DmConversationController::cursorMoved()
{
    if (_parts)
        _parts->composer->noteCursorMoved();
}

void DmConversationController::cancelEdit()
{
    if (_parts)
        _parts->composer->cancelEdit();
}

void DmConversationController::openLink(const QString &link)
{
    // StrictMode turns a malformed link into an invalid QUrl instead of a repaired one. openUrl
    // passes the address to the system, which also handles schemes such as file:, so the link has
    // to pass isWebLink first.
    const QUrl url(link, QUrl::StrictMode);
    if (DmThreadRules::isWebLink(url))
        QDesktopServices::openUrl(url);
}

bool DmConversationController::closeInner()
{
    if (!_parts)
        return false;
    // One layer is closed per call, edit mode before search. With both open, the first Back leaves
    // edit mode, the second closes the search, and the third returns false.
    if (_parts->composer->editing()) {
        _parts->composer->cancelEdit();
        return true;
    }
    if (_searching) {
        toggleSearch();
        return true;
    }
    return false;
}

bool DmConversationController::_keyboardInPage() const
{
    // Walks from the focused item up through its parents until it meets the page. No focus, a
    // focus object that is not a QQuickItem, or no page set gives false, and so does a page that
    // is hidden but still holds the focus.
    auto *item = qobject_cast<QQuickItem *>(QGuiApplication::focusObject());
    for (; item && _page; item = item->parentItem()) {
        if (item == _page)
            return _page->isVisible();
    }
    return false;
}

void DmConversationController::retryChannel()
{
    if (_parts)
        _parts->sync->retry();
}

void DmConversationController::toggleSearch()
{
    if (!_parts)
        return;
    _searching = !_searching;
    // Closing the search drops its query, or the list would stay filtered with no field to show
    // why. Opening starts with the query already empty.
    if (!_searching)
        _parts->model->setSearchQuery(QString());
    Q_EMIT searchingChanged();
    _services->productAnalytics().track(u"dm_menu_search_toggled"_s, {{u"enabled"_s, _searching}});
}

void DmConversationController::setSearchText(const QString &text)
{
    // Text that arrives while the search is closed, such as a late change from the closing field,
    // must not filter the list again.
    if (!_parts || !_searching)
        return;
    // Compared after lowering, so going from "ann" to "Ann" is the same query and neither filters
    // nor signals again.
    const auto query = text.toLower();
    if (query == _parts->model->searchQuery())
        return;
    _parts->model->setSearchQuery(query);
    Q_EMIT searchingChanged();
}

QStringList DmConversationController::menuEntries(int row) const
{
    if (!_parts || _parts->context.local)
        return {};
    // The view counts rows of the list model, which need not match positions in the thread. A
    // negative result means no message stands behind the row, and it must not reach at().
    const auto threadRow = _parts->model->threadRow(row);
    if (threadRow < 0)
        return {};
    const auto &message = _parts->thread.at(threadRow);
    // Only text rows have a menu; a message still on its way has none yet.
    if (!DmThreadRules::isPlainText(message.content) || message.status == DMMessageStatus::sending)
        return {};
    return DmThreadRules::menuEntries(message, _parts->context.myUserId, _services->clock().now());
}

void DmConversationController::copyMessage(int row)
{
    // The entries are worked out again at the tap, since the message may have changed while the
    // menu was open. Finding the entry also proves that the row maps to a message, so at() below
    // needs no check of its own.
    if (!menuEntries(row).contains(u"copy"_s))
        return;
    const auto &message = _parts->thread.at(_parts->model->threadRow(row));
    QGuiApplication::clipboard()->setText(message.content);
    _services->toastHub().showSnackBar(kCopied, ToastHub::Type::Success);
}

void DmConversationController::editMessage(int row)
{
    if (!menuEntries(row).contains(u"edit"_s))
        return;
    _parts->composer->enterEdit(_parts->thread.at(_parts->model->threadRow(row)));
}

void DmConversationController::toggleReaction(int row, const QString &emoji)
{
    if (!menuEntries(row).contains(u"react"_s) || emoji.isEmpty())
        return;
    // The sender gets the message's id and not its row, because rows can shift while a reaction is
    // under way.
    _parts->sender->toggleReaction(_parts->thread.at(_parts->model->threadRow(row)).messageId, emoji);
}

DmAudioService *DmConversationController::audio() const
{
    // Needs only the services, not the parts. The audio service is shared by the whole root, so
    // the page must not delete it.
    return _services ? &DmAudioService::of(*_services) : nullptr;
}

bool DmConversationController::uploadingImage() const
{
    return _parts && _parts->images->uploading();
}

bool DmConversationController::recording() const
{
    return _parts && _parts->voiceNotes->recording();
}

bool DmConversationController::sendingVoiceNote() const
{
    return _parts && _parts->voiceNotes->sending();
}

bool DmConversationController::hasUnsentVoiceNote() const
{
    return _parts && _parts->voiceNotes->hasUnsent();
}

void DmConversationController::setImagePicker(ImagePicker *picker)
{
    if (_parts)
        _parts->images->setPicker(picker);
}

void DmConversationController::pickImage(const QString &source)
{
    // One image at a time: a second pick during an upload is dropped, not queued.
    if (!inputEnabled() || _parts->images->uploading())
        return;
    // Anything other than "camera" means the gallery, including an empty or misspelt source.
    const auto from = source == u"camera"_s ? ImageSource::Camera : ImageSource::Gallery;
    detach(_parts->images->pick(from), lcDmConversation());
}

void DmConversationController::chooseImageFile(const QUrl &file)
{
    // The page's answer to imageFileRequested: it shows its file dialog on that signal and reports
    // back through this method or cancelImageFile().
    if (_parts)
        _parts->dialogPicker->chooseFile(file);
}

void DmConversationController::cancelImageFile()
{
    if (_parts)
        _parts->dialogPicker->cancel();
}

void DmConversationController::startRecording()
{
    // Only starting asks for an enabled input. Cancel, send and retry do not, so a recording that
    // is already running can still be ended when the conversation goes away under it.
    if (inputEnabled())
        detach(_parts->voiceNotes->start(), lcDmConversation());
}

void DmConversationController::cancelRecording()
{
    if (_parts)
        detach(_parts->voiceNotes->cancel(), lcDmConversation());
}

void DmConversationController::sendRecording()
{
    if (_parts)
        detach(_parts->voiceNotes->stopAndSend(), lcDmConversation());
}

void DmConversationController::retryVoiceNote()
{
    if (_parts)
        detach(_parts->voiceNotes->retry(), lcDmConversation());
}

void DmConversationController::_showError(const QString &text)
{
    _services->toastHub().showSnackBar(text, ToastHub::Type::Error);
}

void DmConversationController::_setOtherTyping(bool typing)
{
    // Repeated typing notices arrive here with true while the mark is already shown, and only a
    // real change may signal.
    if (_otherTyping == typing)
        return;
    _otherTyping = typing;
    Q_EMIT otherTypingChanged();
}

} // namespace tovana
