/*
 * Checks the translated texts, the choice of language and the provider that offers both to the
 * views. The first tests use AppLocalizations alone: lookup by code, the English fallback and the
 * mapping of a requested locale to a supported one. The later ones store a language, run
 * LanguageProvider's coroutines through runVoid() and compare the provider, LanguageStore, the
 * stored preference and the default QLocale, which have to move together. The last test reaches
 * the same provider through a QML engine.
 */
#include "foundation/app_localizations.h"
#include "foundation/language_provider.h"
#include "foundation/language_store.h"
#include "foundation/preferences.h"
#include "platform/key_value_store.h"
#include "qml_load_helper.h"
#include "task_probe.h"
#include "test_backend.h"
#include "test_services.h"

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace tovana;
using namespace tovana::test;
using namespace Qt::StringLiterals;

namespace {
// Takes the task by value and moves it into the probe, since a QCoro task cannot be copied.
void runVoid(QCoro::Task<> task)
{
    TaskProbe<void> probe(std::move(task));
    if (!probe.wait(2000))
        qFatal("coroutine did not finish");
    probe.result();
}
} // namespace

class TestLocalisation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // LanguageStore is reached through static calls, so a language set by one test would otherwise
    // still be there in the next.
    void init() { LanguageStore::setLanguage(QString()); }
    // Initialising a provider can change the process-wide default locale, as the Hindi test shows,
    // so it is put back to C after each test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void textsPerLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << u"en"_s << u"terms_privacy"_s << u"Terms & Privacy"_s;
        QTest::newRow("hi own") << u"hi"_s << u"submit"_s << u"जमा करना"_s;
        QTest::newRow("hi own terms") << u"hi"_s << u"terms_privacy"_s << u"नियम एवं गोपनीयता"_s;
        // Hindi is supported but has no text for this key, and the English one is shown in place
        // of an empty string.
        QTest::newRow("hi falls back") << u"hi"_s << u"language"_s << u"Language"_s;
        QTest::newRow("hi falls back ok") << u"hi"_s << u"ok"_s << u"OK"_s;
        QTest::newRow("ar own") << u"ar"_s << u"language"_s << u"اللغة"_s;
        QTest::newRow("ar falls back") << u"ar"_s << u"notifications"_s << u"Notifications"_s;
        // The region is ignored in the lookup, so pt-BR gives the Portuguese text.
        QTest::newRow("pt-BR") << u"pt-BR"_s << u"language"_s << u"Idioma"_s;
        QTest::newRow("ja") << u"ja"_s << u"submit"_s << u"送信"_s;
        QTest::newRow("ru") << u"ru"_s << u"choose_language_message"_s
                            << u"Выберите предпочитаемый язык для интерфейса приложения и голосовых ответов"_s;
        QTest::newRow("it apostrophe")
            << u"it"_s << u"choose_language_message"_s
            << u"Scegli la tua lingua preferita per l'interfaccia dell'app e le risposte vocali"_s;
        // Punjabi and Chinese can be chosen, yet have no texts of their own; the count test below
        // expects 0 for them.
        QTest::newRow("pa all english") << u"pa"_s << u"submit"_s << u"Submit"_s;
        QTest::newRow("zh all english") << u"zh"_s << u"language"_s << u"Language"_s;
    }
    void textsPerLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(lookupAppLocalizations(locale)->text(key), expected);
    }

    void ownTextCountsPerLanguage()
    {
        const auto english = lookupAppLocalizations(u"en"_s);
        QCOMPARE(AppLocalizations::keys().size(), 28);
        // Languages not listed here are expected to have no text of their own. Adding a
        // translation means raising the number for its language, and adding a key means raising
        // the 28 above.
        const QHash<QString, int> ownCounts{{u"hi"_s, 13}, {u"ar"_s, 3}, {u"it"_s, 3}, {u"ja"_s, 3},
                                            {u"ko"_s, 3},  {u"pt"_s, 3}, {u"ru"_s, 3}};
        for (const auto &code : AppLocalizations::supportedLanguageCodes()) {
            const auto texts = lookupAppLocalizations(code);
            QCOMPARE(texts->localeName(), code);
            int own = 0;
            for (const auto &key : AppLocalizations::keys()) {
                // English is the fallback for the other languages, so a key without English text
                // could show up blank anywhere.
                QVERIFY2(!english->text(key).isEmpty(), qPrintable(key));
                // A text counts as a language's own if it differs from English, so a translation
                // spelled exactly like the English is not counted.
                if (texts->text(key) != english->text(key))
                    ++own;
            }
            QCOMPARE(own, ownCounts.value(code, 0));
        }
        QCOMPARE(
            english->please_pick_a_top(),
            u"Please pick a topic from the dropdown and leave your feedback. We're here to help with any questions or issues you might have."_s);
    }

    void unsupportedLocaleIsAnError()
    {
        QVERIFY(!AppLocalizations::isSupported(u"xx"_s));
        QVERIFY(AppLocalizations::isSupported(u"pt_BR"_s));
        // The lookup throws for an unknown code and does not fall back; turning an unsupported
        // request into English is the job of resolveLanguage().
        try {
            (void)lookupAppLocalizations(u"xx"_s);
            QFAIL("no error for an unsupported locale");
        } catch (const UnsupportedLocaleError &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(u"\"xx\""_s));
        }
    }

    void localeResolution_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("exact") << u"hi"_s << u"hi"_s;
        QTest::newRow("country ignored") << u"pt-BR"_s << u"pt"_s;
        QTest::newRow("unsupported") << u"sv"_s << u"en"_s;
        QTest::newRow("none") << QString() << u"en"_s;
    }
    void localeResolution()
    {
        QFETCH(QString, requested);
        QFETCH(QString, resolved);
        QCOMPARE(AppLocalizations::resolveLanguage(requested), resolved);
    }

    void initializeLanguage_data()
    {
        QTest::addColumn<bool>("hasStored");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<bool>("storedAfter");
        QTest::newRow("nothing stored") << false << QString() << u"en"_s << u"en"_s << false;
        // An empty stored value is replaced by "en" in the store, whereas in the row above nothing
        // is stored and nothing gets written.
        QTest::newRow("empty stored") << true << QString() << u"en"_s << u"en"_s << true;
        QTest::newRow("hindi") << true << u"hi"_s << u"hi"_s << u"hi"_s << true;
        QTest::newRow("punjabi") << true << u"pa"_s << u"pa"_s << u"pa"_s << true;
        // The chosen code stays "sv" although the interface falls back to English, so the two
        // values must not be treated as one.
        QTest::newRow("unsupported") << true << u"sv"_s << u"sv"_s << u"en"_s << true;
    }
    void initializeLanguage()
    {
        QFETCH(bool, hasStored);
        QFETCH(QString, stored);
        QFETCH(QString, code);
        QFETCH(QString, interface);
        QFETCH(bool, storedAfter);
        TestServices services;
        if (hasStored)
            KeyValueStore::instance().setString(u"selected_language"_s, stored);

        LanguageProvider provider;
        QCOMPARE(provider.languageCode(), u"en"_s);
        // Connected before initialisation, because the signal is expected exactly once even when
        // the language stays English.
        QSignalSpy changed(&provider, &LanguageProvider::localeChanged);
        runVoid(provider.initializeLanguage());

        QCOMPARE(changed.size(), 1);
        QCOMPARE(provider.languageCode(), code);
        QCOMPARE(provider.interfaceLanguage(), interface);
        // The store receives the chosen code and not the interface language: "sv" in the
        // unsupported row, not "en".
        QCOMPARE(LanguageStore::currentLanguage(), code);
        QCOMPARE(KeyValueStore::instance().contains(u"selected_language"_s), storedAfter);
        if (storedAfter && stored.isEmpty())
            QCOMPARE(KeyValueStore::instance().getString(u"selected_language"_s), std::optional<QString>(u"en"_s));
    }

    void hindiShowsItsOwnTextsOnly()
    {
        TestServices services;
        Preferences::instance().saveLanguageCode(u"hi"_s);
        LanguageProvider provider;
        runVoid(provider.initializeLanguage());
        const auto texts = provider.texts();
        // The map covers all 28 keys, including those where Hindi falls back to English, such as
        // "skip" below.
        QCOMPARE(texts.size(), 28);
        QCOMPARE(texts.value(u"personal_data"_s).toString(), u"व्यक्तिगत डेटा"_s);
        QCOMPARE(texts.value(u"skip"_s).toString(), u"Skip"_s);
        QCOMPARE(QLocale().language(), QLocale::Hindi);
    }

    void changeLanguageStoresAndNotifies()
    {
        TestServices services;
        LanguageProvider provider;
        runVoid(provider.initializeLanguage());
        // Created after initializeLanguage(), which emits the signal itself; a spy made earlier
        // would count 2 here and not 1.
        QSignalSpy changed(&provider, &LanguageProvider::localeChanged);
        runVoid(provider.changeLanguage(u"ar"_s));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(Preferences::instance().getLanguageCode(), u"ar"_s);
        QCOMPARE(LanguageStore::currentLanguage(), u"ar"_s);
        QCOMPARE(provider.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(provider.text(u"submit"_s), u"إرسال"_s);

        runVoid(provider.changeLanguage(u"en"_s));
        // Going back to English must also undo the right-to-left layout that Arabic brought in.
        QCOMPARE(provider.layoutDirection(), Qt::LeftToRight);
    }

    void providerIsAvailableToViews()
    {
        TestServices services;
        Preferences::instance().saveLanguageCode(u"ko"_s);
        QmlLoadHelper helper;
        auto *provider = helper.loadType(u"Tovana.Foundation"_s, u"LanguageProvider"_s);
        QVERIFY2(provider, qPrintable(helper.warnings().join(u'\n')));
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
        // Called by name through the meta-object system, as QML would. The properties are read
        // straight afterwards with no wait, so the stored language has to be applied by the time
        // the call returns.
        QMetaObject::invokeMethod(provider, "initialize");
        QCOMPARE(provider->property("interfaceLanguage").toString(), u"ko"_s);
        QCOMPARE(provider->property("texts").toMap().value(u"submit"_s).toString(), u"제출"_s);

        // The shared helpers are reachable from the views as well.
        QQmlComponent component(helper.engine());
        // The QML is given inline; the URL is not loaded, it serves as the base address and as the
        // name in error messages.
        component.setData("import QtQml\nimport Tovana.Foundation\n"
                          "QtObject { property string name: CommonFunction.capitalizeFirstLetter(\"aDA\") }",
                          QUrl(u"qrc:/tovana-test/Helpers.qml"_s));
        // create() hands ownership to the caller and gives null when the QML fails, hence the
        // check before the property is read.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("name").toString(), u"Ada"_s);
        QVERIFY2(helper.warnings().isEmpty(), qPrintable(helper.warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestLocalisation)
#include "tst_localisation.moc"
