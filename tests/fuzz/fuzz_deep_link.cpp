// Links that reach the running app from outside: any text another program
// hands over. Each goes the way a warm link goes, from the link source
// through the deep-link service (party joins look up a canned party).
#include "fuzz_support.h"

#include "platform/link_source.h"
#include "shell/deep_link_service.h"

namespace {

using namespace tovana;

class HandedLinks final : public LinkSource
{
public:
    QCoro::Task<QString> initialLink() override { co_return QString(); }
    void hand(const QString &text) { Q_EMIT linkReceived(text); }
};

fuzz::CannedHttpServer &backend()
{
    static fuzz::CannedHttpServer instance;
    return instance;
}

HandedLinks &links()
{
    static auto *instance = [] {
        const QByteArray party = R"({"party_id":"p-1","intent":"talk"})";
        backend().setResponse("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(party.size()) + "\r\nConnection: close\r\n\r\n" + party);
        qputenv("TOVANA_BACKEND_ORIGIN", backend().origin().toUtf8());
        auto source = std::make_shared<HandedLinks>();
        LinkSource::setInstance(source);
        DeepLinkService::instance().init();
        return source.get();
    }();
    return *instance;
}

// Whether the service will ask the backend about this link's party: waiting
// for an answer that never comes would cost a second per input.
bool looksUpParty(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !DeepLinkService::isAcceptedScheme(url.scheme()))
        return false;
    const QString host = url.host().toLower();
    if (host != DeepLinkService::webAppHost() && host != DeepLinkService::siteHost())
        return false;
    QStringList segments = url.path(QUrl::FullyDecoded).split(u'/');
    if (!segments.isEmpty() && segments.constFirst().isEmpty())
        segments.removeFirst();
    return segments.size() == 2 && segments.at(0) == QStringLiteral("join")
           && DeepLinkService::isValidShareCode(segments.at(1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    (void)DeepLinkService::isValidShareCode(text);
    (void)DeepLinkService::isAcceptedScheme(text);
    // Past the duplicate window, so a repeated input is handled again.
    fuzz::clock().advance(DeepLinkService::kDuplicateWindowMs + 1);
    auto &source = links();
    const int served = backend().served();
    source.hand(text);
    // A party join looks the code up on the backend; let that answer land.
    fuzz::runUntil([&] { return backend().served() > served; }, looksUpParty(text) ? 1000 : 0);
    if (backend().served() > served)
        fuzz::processEventsFor(20);
    return 0;
}
