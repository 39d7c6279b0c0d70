/*
 * Sorts the text pieces of one streamed answer into response and thinking text, and cuts the
 * response into chunks for speech. startStreaming clears the answer's state and opens a client
 * whose callbacks land in handleText, handleDone and handleError. handleText grows the buffers and
 * may release one early speech chunk; runCompletion later hands out what lies behind that chunk
 * and then reports the answer as whole. These steps share the buffers, the speech flag and the end
 * position of the first chunk. close() raises a generation number, by which a completion that
 * pauses between chunks notices it is outdated.
 */
#include "chat_sse_manager.h"

#include "foundation/api_error.h"
#include "loggable_answer_text.h"
#include "sse_client_with_body.h"

#include "foundation/log_redaction.h"
#include "platform/clock.h"
#include "platform/detach.h"
#include "voice/chat_text_rendering_service.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <array>

Q_LOGGING_CATEGORY(lcSseManager, "tovana.chat.stream")

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// The keys carry their JSON quotes, so an answer that merely uses the word confidence passes,
// while a piece with the quoted key is dropped whole by handleText.
const std::array<QString, 6> kMetadataKeys{u"\"clinical_label\""_s, u"\"confidence\""_s, u"\"risk_flag\""_s,
                                           u"\"routing_mode\""_s,   u"\"sentiment\""_s,  u"\"max_tokens\""_s};

// Counts the steps from whitespace into a word, so repeated, leading or trailing whitespace adds
// nothing; an empty text gives 0.
int whitespaceSeparatedWordCount(QStringView text)
{
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

} // namespace

ChatSSEManager::ChatSSEManager(QObject *parent)
    : QObject(parent)
{
}

ChatSSEManager::~ChatSSEManager()
{
    // A QPointer to the manager clears only in the QObject destructor, after this body. Until then
    // the raised number is what marks a pending completion as outdated.
    ++_generation;
    if (_client) {
        _client->close();
        _client->deleteLater();
    }
}

std::shared_ptr<ChatSSEManager> ChatSSEManager::create()
{
    return std::shared_ptr<ChatSSEManager>(new ChatSSEManager(), [](ChatSSEManager *manager) {
        // Raises the generation at once, so a completion in progress stops at its next check
        // although the object itself lives on until the deferred delete.
        manager->close();
        manager->deleteLater();
    });
}

QCoro::Task<> ChatSSEManager::startStreaming(QString body, HttpHeaders headers, QString url)
{
    qCDebug(lcSseManager).noquote() << u"📡 SSE Client: Starting streaming to %1"_s.arg(LogRedaction::url(QUrl(url)));
    // Runs before the reset so that a completion left from an earlier start on this manager cannot
    // mix its speech chunks into the new answer.
    close();

    // A second start, as after a refused token, begins from nothing and may send a first speech
    // chunk again. _holdUnauthorizedStart is left alone: it is the caller's setting and lasts
    // across starts.
    _textBuffer.clear();
    _sentences.reset();
    _thinkingBuffer.clear();
    _fullContent.clear();
    _isInThinkingBlock = false;
    _hasStartedTTS = false;
    _sentenceCount = 0;
    _firstChunkEnd = 0;
    _startRefusedUnauthorized = false;
    _startError.reset();

    // Leaves exactly one Content-Type: a caller's "content-type: text/plain" is dropped whatever
    // its case, and the JSON type is appended.
    HttpHeaders copy;
    for (const auto &header : std::as_const(headers)) {
        if (header.first.compare(u"Content-Type"_s, Qt::CaseInsensitive) != 0)
            copy.append(header);
    }
    copy.append({u"Content-Type"_s, u"application/json"_s});

    auto *client = new SSEClientWithBody(
        url, copy, body, [this](const QString &piece) { handleText(piece); },
        [this](const StreamError &error) { handleError(error); }, [this] { handleDone(); },
        [this](const QJsonObject &phase) { Q_EMIT phaseReceived(phase); }, this);
    // Set before connecting, because handleError reads the response status through _client and
    // close() must be able to reach a client that is still connecting.
    _client = client;
    QPointer<ChatSSEManager> self(this);
    co_await client->connect();
    // While connecting, the manager may have gone or another start or close may have replaced the
    // client. self is tested first since _client is a member, and a client that is no longer
    // current is not dereferenced.
    if (self && _client == client)
        _startError = client->startError();
}

void ChatSSEManager::close()
{
    // Raised even when no client is left: after the end marker the client is already gone while
    // its completion may still be pausing.
    ++_generation;
    if (_client) {
        SSEClientWithBody *client = _client;
        // Cleared before the client is closed, so a nested close() finds nothing to do. The
        // deferred delete is needed because this can run inside one of the client's own callbacks.
        _client = nullptr;
        client->close();
        client->deleteLater();
    }
}

// Both members must receive the same text in the same order: processTTSChunks turns sentence
// lengths from _sentences into positions in _textBuffer.
void ChatSSEManager::appendResponse(QStringView text)
{
    if (!text.isEmpty()) {
        _textBuffer.append(text);
        _sentences.append(text);
    }
}

void ChatSSEManager::reportThinking()
{
    Q_EMIT thinkingUpdated(_thinkingBuffer);
}

// Filters first, then routes by the thinking tags, which are matched within a single piece. One
// piece can feed both buffers: "Hi ", then "hm" between an opening and a closing tag, then " yes"
// adds "Hi " and " yes" to the response and "hm" to the thinking.
void ChatSSEManager::handleText(const QString &piece)
{
    if (piece.trimmed().isEmpty())
        return;

    for (const auto &key : kMetadataKeys) {
        // Tested before any buffer is touched, so a skipped piece is missing from the full content
        // too.
        if (piece.contains(key)) {
            qCDebug(lcSseManager).noquote() << u"🌊 Skipping metadata token: %1"_s.arg(loggableAnswerText(piece));
            return;
        }
    }

    if (piece == u"Stream complete"_s) {
        qCDebug(lcSseManager).noquote() << u"🌊✨ Received 'Stream complete' - ending stream"_s;
        // Must come before handleDone(): runCompletion notes the generation when it starts. In the
        // other order, a completion pausing between chunks would find the number changed and never
        // emit completed().
        close();
        handleDone();
        return;
    }

    // Only logged; the piece goes on as ordinary answer text.
    if (piece.contains(u"\"error\""_s) || piece.contains(u"\"Error\""_s))
        qCWarning(lcSseManager).noquote()
            << u"🌊⚠️ Possible error in stream data: %1"_s.arg(loggableAnswerText(piece));

    _fullContent.append(piece);

    QPointer<ChatSSEManager> self(this);
    const QStringView view(piece);
    const bool hasThink = piece.contains(u"<think>"_s);
    if (hasThink || piece.contains(u"<thinking>"_s)) {
        _isInThinkingBlock = true;
        const QString open = hasThink ? u"<think>"_s : u"<thinking>"_s;
        const auto openAt = piece.indexOf(open);
        appendResponse(view.first(openAt));
        QString close;
        // The closing tag need not be of the same kind as the opening one; either form ends the
        // block.
        if (piece.contains(u"</think>"_s))
            close = u"</think>"_s;
        else if (piece.contains(u"</thinking>"_s))
            close = u"</thinking>"_s;
        const auto afterOpen = openAt + open.size();
        if (close.isEmpty()) {
            const auto thinking = view.sliced(afterOpen);
            if (!thinking.isEmpty()) {
                _thinkingBuffer.append(thinking);
                reportThinking();
            }
        } else {
            // Searching from behind the opening tag keeps the length given to sliced() below from
            // turning negative.
            const auto closeAt = piece.indexOf(close, afterOpen);
            // A closing tag before the opening one: everything after the
            // opening tag is thinking, and the block stays open.
            if (closeAt < 0) {
                const auto thinking = view.sliced(afterOpen);
                if (!thinking.isEmpty()) {
                    _thinkingBuffer.append(thinking);
                    reportThinking();
                }
            } else {
                const auto thinking = view.sliced(afterOpen, closeAt - afterOpen);
                if (!thinking.isEmpty()) {
                    _thinkingBuffer.append(thinking);
                    reportThinking();
                }
                appendResponse(view.sliced(closeAt + close.size()));
                _isInThinkingBlock = false;
            }
        }
    } else if (piece.contains(u"</think>"_s) || piece.contains(u"</thinking>"_s)) {
        // Text before a lone closing tag ends the thinking and the text behind it is response.
        // This holds even when no block was open.
        _isInThinkingBlock = false;
        const QString close = piece.contains(u"</think>"_s) ? u"</think>"_s : u"</thinking>"_s;
        const auto closeAt = piece.indexOf(close);
        const auto thinking = view.first(closeAt);
        if (!thinking.isEmpty())
            _thinkingBuffer.append(thinking);
        appendResponse(view.sliced(closeAt + close.size()));
        if (!_thinkingBuffer.isEmpty())
            reportThinking();
    } else if (_isInThinkingBlock) {
        _thinkingBuffer.append(piece);
        reportThinking();
    } else {
        appendResponse(piece);
    }
    // A slot on thinkingUpdated() may have deleted the manager, so no member may be touched before
    // this check.
    if (!self)
        return;

    // Also sent for a piece that only added thinking, so receivers must accept an unchanged text.
    Q_EMIT textUpdated(_textBuffer);
    if (!self)
        return;

    if (!_isInThinkingBlock)
        processTTSChunks();
}

// Releases one early chunk so that speech can begin while the answer still streams. With the
// sentences "Sure." and "Let me look." the boundaries are 6 and 18; the first sentence is too
// short alone, so both go out together and the chunk ends at 18.
void ChatSSEManager::processTTSChunks()
{
    if (_hasStartedTTS)
        return;
    const QString text = _textBuffer;
    // Split piece by piece: re-splitting the whole answer for every piece
    // made a long answer cost time in the square of its length.
    const auto boundaries = findSentenceBoundaries(text, _sentences.sentences());
    if (boundaries.isEmpty())
        return;

    qsizetype chosenEnd = -1;
    int chosenIndex = 0;
    QString candidate;
    const auto first = text.first(std::min(boundaries[0], text.size())).trimmed();
    // Both limits must hold: twenty one-letter words make only 39 characters and still wait for a
    // second sentence.
    if (whitespaceSeparatedWordCount(first) >= 20 && first.size() >= 80) {
        candidate = first;
        chosenEnd = boundaries[0];
        chosenIndex = 1;
    } else if (boundaries.size() >= 2) {
        candidate = text.first(std::min(boundaries[1], text.size())).trimmed();
        chosenEnd = boundaries[1];
        chosenIndex = 2;
    } else {
        return; // one short sentence so far: wait for more text
    }
    if (candidate.isEmpty())
        return;

    const auto chunk = stripMarkdownForTTS(candidate);
    qCDebug(lcSseManager).noquote() << u"🌊🔊 Sending first chunk to TTS: %1 (%2 chars, %3 words)"_s
                                           .arg(loggableAnswerText(chunk.left(50)))
                                           .arg(chunk.size())
                                           .arg(whitespaceSeparatedWordCount(chunk));
    // This and the two values below are set before the emit, so a slot that feeds more text or
    // ends the stream does not send the same words twice.
    _hasStartedTTS = true;
    _sentenceCount = chosenIndex;
    // A position in the raw response, not the length of the chunk: "**Hi** there." has 13
    // characters but only 9 once stripped.
    _firstChunkEnd = std::min(chosenEnd, text.size());
    Q_EMIT textChunkReady(chunk);
}

void ChatSSEManager::handleDone()
{
    detach(runCompletion(), lcSseManager());
}

// Speaks what has not been spoken, then emits completed(). It works on copies because a new start
// clears the buffers while this coroutine pauses.
QCoro::Task<> ChatSSEManager::runCompletion()
{
    QPointer<ChatSSEManager> self(this);
    const auto generation = _generation;
    qCDebug(lcSseManager).noquote()
        << u"🌊✅ Stream complete: full content %1 chars, response %2 chars, thinking %3 chars"_s.arg(_fullContent.size())
               .arg(_textBuffer.size())
               .arg(_thinkingBuffer.size());
    const QString response = _textBuffer;
    const QString thinking = _thinkingBuffer;
    const QString full = _fullContent;
    // self comes first, since _generation can only be read while the manager exists.
    const auto stillCurrent = [&] { return self && _generation == generation; };

    if (_hasStartedTTS) {
        // The rest starts where the first chunk ended, so the words that
        // completed its last sentence after it went out are still spoken.
        const auto rest = response.sliced(std::min(_firstChunkEnd, response.size())).trimmed();
        if (!rest.isEmpty()) {
            const auto chunks = splitIntoExponentialChunks(rest);
            for (qsizetype i = 0; i < chunks.size(); ++i) {
                const auto stripped = stripMarkdownForTTS(chunks[i]);
                const bool last = i == chunks.size() - 1;
                const auto words = whitespaceSeparatedWordCount(stripped);
                // A middle chunk such as "Yes." (4 characters, 1 word) is left out of speech but
                // stays in the reported text. The last chunk is spoken however short it is.
                if (!last && (stripped.trimmed().size() < 10 || words < 2)) {
                    qCDebug(lcSseManager).noquote()
                        << u"🌊🔊 Skipping tiny midstream chunk %1/%2: %3 words, %4 chars"_s.arg(i + 1)
                               .arg(chunks.size())
                               .arg(words)
                               .arg(stripped.size());
                    continue;
                }
                if (i > 0) {
                    co_await Clock::instance().sleep(kChunkPauseMs);
                    if (!stillCurrent())
                        co_return;
                }
                Q_EMIT textChunkReady(stripped);
                if (!stillCurrent())
                    co_return;
            }
        }
    } else if (!response.trimmed().isEmpty()) {
        // No early chunk went out, for instance because the answer was one short sentence, so the
        // whole response is spoken at once.
        Q_EMIT textChunkReady(stripMarkdownForTTS(response));
        if (!stillCurrent())
            co_return;
    }

    Q_EMIT completed(full, response, thinking);
}

// A held 401 is only noted, without speech or failed(). For other errors, response text that was
// never spoken goes out as one chunk before failed(); once speech has started, nothing is added.
void ChatSSEManager::handleError(const StreamError &error)
{
    if (_holdUnauthorizedStart && _client
        && ReplyMapper::kindOfStatus(_client->responseStatus()) == ApiError::Kind::Unauthorized) {
        qCDebug(lcSseManager) << "🌊 Start refused with 401; the caller refreshes the token";
        _startRefusedUnauthorized = true;
        return;
    }
    qCWarning(lcSseManager).noquote() << u"🌊❌ Stream error after %1 chars (tail: %2), speech started: %3"_s
                                             .arg(_fullContent.size())
                                             .arg(loggableAnswerText(_fullContent.right(100)))
                                             .arg(_hasStartedTTS ? u"true"_s : u"false"_s);
    QPointer<ChatSSEManager> self(this);
    if (!_hasStartedTTS && !_textBuffer.trimmed().isEmpty()) {
        const auto chunk = stripMarkdownForTTS(_textBuffer.trimmed());
        qCDebug(lcSseManager).noquote() << u"🌊🔊 Sending accumulated text on error: %1 chars"_s.arg(chunk.size());
        Q_EMIT textChunkReady(chunk);
        if (!self)
            return;
    }
    Q_EMIT failed(error);
}

QList<qsizetype> ChatSSEManager::findSentenceBoundaries(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    return findSentenceBoundaries(text, ChatTextRenderingService::instance().parseSentences(text));
}

// Adds up sentence lengths and the spaces between them, so the sentences must be verbatim
// stretches of the text, in order. "One.  Two." with two spaces gives 6 and 10: the start of the
// second sentence and the end of the last.
QList<qsizetype> ChatSSEManager::findSentenceBoundaries(const QString &text, const QStringList &sentences)
{
    QList<qsizetype> boundaries;
    boundaries.reserve(sentences.size());
    qsizetype position = 0;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        position += sentences[i].size();
        // Spaces behind the last sentence are not skipped, so its boundary stays at its own end.
        if (i + 1 < sentences.size()) {
            while (position < text.size() && text[position] == u' ')
                ++position;
        }
        boundaries.append(position);
    }
    return boundaries;
}

// Twenty sentences become chunks of 1, 4, 12 and 3. A text without boundaries comes back unchanged
// as the only chunk.
QStringList ChatSSEManager::splitIntoExponentialChunks(const QString &text)
{
    const auto boundaries = findSentenceBoundaries(text);
    if (boundaries.isEmpty())
        return {text};

    QStringList chunks;
    qsizetype taken = 0; // sentences grouped so far
    qsizetype previousEnd = 0;
    int run = 0;
    while (taken < boundaries.size()) {
        static constexpr std::array<qsizetype, 3> kFirstRuns{1, 4, 12};
        const qsizetype size = run < int(kFirstRuns.size()) ? kFirstRuns[run] : 36;
        ++run;
        const qsizetype lastIndex = std::min(taken + size, boundaries.size()) - 1;
        const qsizetype end = std::min(boundaries[lastIndex], text.size());
        // previousEnd is not clamped to the text, so without this the length could be negative
        // when the boundaries run past the end.
        const qsizetype start = std::min(previousEnd, end);
        const auto chunk = text.sliced(start, end - start).trimmed();
        if (!chunk.isEmpty())
            chunks.append(chunk);
        previousEnd = boundaries[lastIndex];
        taken = lastIndex + 1;
    }

    const auto lastBoundary = boundaries.last();
    // Text behind the last boundary joins the last chunk, so nothing is lost and no extra chunk
    // arises.
    if (lastBoundary < text.size()) {
        const auto tail = text.sliced(lastBoundary).trimmed();
        if (!tail.isEmpty()) {
            if (chunks.isEmpty())
                chunks.append(tail);
            else
                chunks.last() += u' ' + tail;
        }
    }
    return chunks;
}

QString ChatSSEManager::stripMarkdownForTTS(const QString &text)
{
    struct Rule
    {
        QRegularExpression pattern;
        QString replacement;
    };
    // Order matters. Double stars go before single ones, or "**a**" would be left as "*a*".
    // Whitespace is collapsed last because the heading, list and quote rules need line starts: "#
    // Plan" above "- **Buy** milk" becomes "Plan Buy milk".
    static const QList<Rule> rules{
        {QRegularExpression(u"\\*\\*\\*([^*]+)\\*\\*\\*"_s), u"\\1"_s},
        {QRegularExpression(u"\\*\\*([^*]+)\\*\\*"_s), u"\\1"_s},
        {QRegularExpression(u"\\*([^*]+)\\*"_s), u"\\1"_s},
        {QRegularExpression(u"___([^_]+)___"_s), u"\\1"_s},
        {QRegularExpression(u"__([^_]+)__"_s), u"\\1"_s},
        {QRegularExpression(u"_([^_]+)_"_s), u"\\1"_s},
        {QRegularExpression(u"`([^`]+)`"_s), u"\\1"_s},
        {QRegularExpression(u"\\[([^\\]]+)\\]\\([^)]+\\)"_s), u"\\1"_s},
        {QRegularExpression(u"^#{1,6}\\s+"_s, QRegularExpression::MultilineOption), QString()},
        {QRegularExpression(u"^[*\\-+]\\s+"_s, QRegularExpression::MultilineOption), QString()},
        {QRegularExpression(u"^\\d+\\.\\s+"_s, QRegularExpression::MultilineOption), QString()},
        {QRegularExpression(u"^>\\s+"_s, QRegularExpression::MultilineOption), QString()},
        {QRegularExpression(u"\\s+"_s), u" "_s},
    };
    QString out = text;
    for (const auto &rule : rules)
        out.replace(rule.pattern, rule.replacement);
    return out.trimmed();
}

} // namespace tovana
