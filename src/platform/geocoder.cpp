/*
 * Suspends each lookup until a test answers it by index. Both kinds of lookup record themselves,
 * mark their index open and await waitFor; answers and failures go through settle, which stores
 * the result and then signals.
 */
#include "geocoder.h"

#include <QCoroSignal>

namespace tovana {

QCoro::Task<FakeGeocoder::Answer> FakeGeocoder::waitFor(int index)
{
    // The signal wakes every waiter, so each looks for its own index: with 0 and 1 open, answering
    // 1 lets 1 go on while 0 waits again.
    while (!_answers.contains(index))
        co_await qCoro(this, &FakeGeocoder::answered);
    co_return _answers.take(index);
}

void FakeGeocoder::settle(int index, Answer answer)
{
    // An unknown index or a second answer is ignored.
    if (!_open.remove(index))
        return;
    _answers.insert(index, std::move(answer));
    Q_EMIT answered(index);
}

QCoro::Task<QList<GeoPlace>> FakeGeocoder::search(QString text)
{
    const auto index = static_cast<int>(_lookups.size());
    _lookups.append({text, 0, 0, false});
    _open.insert(index);
    const auto answer = co_await waitFor(index);
    if (!answer.ok)
        throw GeocoderError(answer.error.toStdString());
    co_return answer.places;
}

QCoro::Task<QString> FakeGeocoder::reverse(double latitude, double longitude)
{
    const auto index = static_cast<int>(_lookups.size());
    _lookups.append({{}, latitude, longitude, true});
    _open.insert(index);
    const auto answer = co_await waitFor(index);
    if (!answer.ok)
        throw GeocoderError(answer.error.toStdString());
    co_return answer.name;
}

void FakeGeocoder::answerSearch(int index, const QList<GeoPlace> &places)
{
    settle(index, {true, places, {}, {}});
}

void FakeGeocoder::answerReverse(int index, const QString &name)
{
    settle(index, {true, {}, name, {}});
}

void FakeGeocoder::fail(int index, const QString &message)
{
    settle(index, {false, {}, {}, message});
}

} // namespace tovana
