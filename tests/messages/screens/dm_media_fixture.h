#pragma once

#include "dm_audio_service.h"
#include "dm_conversation_fixture.h"

#include "platform/fake_audio_player.h"
#include "platform/fake_audio_recorder.h"
#include "platform/image_picker.h"
#include "platform/runtime_permissions.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace tovana::test {

using namespace Qt::StringLiterals;

// The conversation fixture with fake sound devices (a recorder that writes
// its file at stop, a player on the clock that takes every note as 10 s
// long), scripted permissions and a picker that hands out a real picture.
struct DmMediaFixture : DmConversationFixture
{
    DmMediaFixture()
    {
        AudioPlayer::setFactory([this] {
            auto made = std::make_unique<FakeAudioPlayer>();
            made->durationFor = [](const QByteArray &) { return std::optional<qint64>(10000); };
            player = made.get();
            return made;
        });
        AudioRecorder::setFactory([this] {
            auto made = std::make_unique<FakeAudioRecorder>();
            recorder = made.get();
            return made;
        });
        RuntimePermissions::setInstance(permissions);
    }
    ~DmMediaFixture()
    {
        AudioPlayer::setFactory(nullptr);
        AudioRecorder::setFactory(nullptr);
        RuntimePermissions::setInstance(nullptr);
    }

    DmAudioService &audio() { return DmAudioService::of(services.root()); }

    // A picture on disk of that size, as PNG.
    QString picture(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const auto path = files.filePath(u"holiday-%1x%2.png"_s.arg(width).arg(height));
        image.save(path, "PNG");
        return path;
    }

    // A note in the stand-in's storage; its public address.
    QString storedNote(const QByteArray &bytes)
    {
        const auto key = u"audio-test-%1"_s.arg(area().storage.size());
        area().storage.insert(key, bytes);
        return backend->origin() + u"/dm/storage/"_s + key;
    }

    // The contents the stand-in holds for a channel, in order.
    static QStringList contents(const standin::DirectMessagesArea::Channel &channel)
    {
        QStringList out;
        for (const auto &message : channel.messages)
            out.append(message.value(u"content"_s).toString());
        return out;
    }

    FakeAudioPlayer *player = nullptr;
    FakeAudioRecorder *recorder = nullptr;
    std::shared_ptr<FakeRuntimePermissions> permissions = std::make_shared<FakeRuntimePermissions>();
    FakeImagePicker picker;
    QTemporaryDir files;
};

} // namespace tovana::test
