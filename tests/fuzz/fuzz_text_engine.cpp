// The text engine over an answer as the model may write it: display
// sentences, thinking text held apart by its tags, the truncation guess,
// word tokens, speech chunks and the typographic normaliser with its map.
#include "fuzz_support.h"

#include "chat/chat_sse_manager.h"
#include "voice/chat_text_rendering_service.h"
#include "voice/text_normalizer.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tovana::fuzz::setUp();
    const QString text = QString::fromUtf8(tovana::fuzz::bytesOf(data, size));

    // A fresh service each time: a cached answer would hide the work.
    tovana::ChatTextRenderingService service;
    const QStringList sentences = service.parseSentences(text);
    if (service.parseSentences(text) != sentences)
        std::abort();
    (void)service.parseThinkingContent(text);
    (void)service.looksTruncated(text);
    (void)tovana::ChatTextRenderingService::splitIntoWords(text);
    (void)tovana::ChatTextRenderingService::countWords(text);
    (void)tovana::ChatTextRenderingService::normalizeText(text);

    (void)tovana::ChatSSEManager::findSentenceBoundaries(text);
    (void)tovana::ChatSSEManager::splitIntoExponentialChunks(text);
    (void)tovana::ChatSSEManager::stripMarkdownForTTS(text);
    tovana::ChatTextRenderingService::instance().clearCaches();

    // Speech timing maps every normalised unit back to the answer.
    const auto normalized = tovana::TextNormalizer::normalizeWithMap(text);
    if (normalized.normToOrigMap.size() != normalized.normalizedText.size())
        std::abort();
    int previous = -1;
    for (const int index : normalized.normToOrigMap) {
        if (index <= previous || index >= text.size())
            std::abort();
        previous = index;
    }
    return 0;
}
