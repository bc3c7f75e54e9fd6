// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/applicationsort.h"
#include "lists/messagesort.h"
#include "notify/newmessagealerts.h"
#include "state/appstate.h"
#include "ui/relativetime.h"
#include "ui/settings/settingstexts.h"
#include "ui/statusitemcontent.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

using namespace tidewell;
using namespace Qt::StringLiterals;

// The German that ships: counted texts take the form their count asks for, the words of one platform land inside
// their sentences, stored values stay as stored, and no translation loses or invents a placeholder.
class TestGermanTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void countedAndJoinedTexts_data();
    void countedAndJoinedTexts();
    void sortNamesAreTranslatedButStoredValuesAreNot();
    void everyTranslationKeepsItsPlaceholders_data();
    void everyTranslationKeepsItsPlaceholders();

private:
    // Kept as a member for the whole run because the application holds only a pointer to an
    // installed translator, so it must outlive every test function.
    QTranslator m_german;
};

void TestGermanTexts::initTestCase()
{
    // The catalogue is the compiled .qm from the build's translations folder, not the .ts sources
    // that the placeholder rows read, so these rows check what actually ships.
    QVERIFY(m_german.load(QDir(QStringLiteral(TIDEWELL_TRANSLATIONS_BUILD_DIR)).filePath(u"tidewell_de.qm"_qs)));
    // Installing on the core application makes every tr() lookup in the code under test return
    // German, not only lookups made through this object; a failed load or install stops the run
    // before any row compares text.
    QVERIFY(QCoreApplication::installTranslator(&m_german));
}

void TestGermanTexts::countedAndJoinedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A fixed moment makes each distance exact: -60 s is one minute, 5 * 60 s five minutes, 3 *
    // 3600 s three hours, whatever the clock says when the test runs.
    const QDateTime now(QDate(2026, 3, 18), QTime(12, 0));
    // The one-minute and five-minute rows use the same unit, so they check that the plural form
    // follows the count: 1 gives Minute, 5 gives Minuten.
    QTest::newRow("one minute ago") << RelativeTime::text(now.addSecs(-60), now) << u"vor 1 Minute"_qs;
    QTest::newRow("minutes ago") << RelativeTime::text(now.addSecs(-5 * 60), now) << u"vor 5 Minuten"_qs;
    QTest::newRow("in hours") << RelativeTime::text(now.addSecs(3 * 3600), now) << u"in 3 Stunden"_qs;
    // One day back is expected as a word of its own rather than as a counted form of days.
    QTest::newRow("yesterday") << RelativeTime::text(now.addDays(-1), now) << u"gestern"_qs;
    QTest::newRow("days ago") << RelativeTime::text(now.addDays(-3), now) << u"vor 3 Tagen"_qs;
    // Fourteen days back are expected as two weeks, and four years ahead as years, so the unit is
    // chosen from the length of the span and is not always days.
    QTest::newRow("weeks ago") << RelativeTime::text(now.addDays(-14), now) << u"vor 2 Wochen"_qs;
    QTest::newRow("years ahead") << RelativeTime::text(now.addYears(4), now) << u"in 4 Jahren"_qs;
    QTest::newRow("tray count") << StatusItemContent::Texts::unread(3) << u"3 ungelesene Benachrichtigungen"_qs;
    QTest::newRow("tray mark all") << StatusItemContent::Texts::markAllRead(12) << u"Alle 12 als gelesen markieren"_qs;
    QTest::newRow("more messages") << NewMessageAlerts::Texts::moreNewMessages(2) << u"2 weitere neue Nachrichten"_qs;
    // The same minute word appears here in the settings text, checked in plural (15) and in
    // singular (1).
    QTest::newRow("interval") << SettingsTexts::minutes(15) << u"15 Minuten"_qs;
    QTest::newRow("one minute interval") << SettingsTexts::minutes(1) << u"1 Minute"_qs;
    // These rows take no count: they check German wording that sits in a title bar or inside a
    // sentence.
    QTest::newRow("unlink question's title bar") << SettingsTexts::unlink() << u"Trennen"_qs;
    QTest::newRow("clear question's title bar") << SettingsTexts::clearCacheWindowTitle() << u"Cache leeren"_qs;
    QTest::newRow("machine in a title") << SettingsTexts::linkThisComputer() << u"Diesen Computer verknüpfen"_qs;
    // The expected sentence holds an en dash (U+2013), so a catalogue entry with a plain hyphen in
    // its place fails the comparison.
    QTest::newRow("keyring in a sentence")
        << AppState::Texts::credentialNotSaved()
        << u"Die Zugangsdaten des Geräts ließen sich nicht im Schlüsselbund speichern \u2013 verknüpfen Sie es "
           "erneut."_qs;
}

void TestGermanTexts::countedAndJoinedTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestGermanTexts::sortNamesAreTranslatedButStoredValuesAreNot()
{
    const MessageSort newest(MessageSort::Newest);
    QCOMPARE(newest.label(), u"Neueste zuerst"_qs);
    QCOMPARE(newest.rawValue(), u"Newest"_qs);
    QCOMPARE(MessageSort::fromRawValue(u"Newest"), std::optional(newest));
    const ApplicationSort newestFirst(ApplicationSort::NewestMessage);
    QCOMPARE(newestFirst.label(), u"Zuletzt empfangen"_qs);
    QCOMPARE(newestFirst.rawValue(), u"Newest Received"_qs);
    QCOMPARE(ApplicationSort::fromRawValue(u"Newest Received"), std::optional(newestFirst));
}

void TestGermanTexts::everyTranslationKeepsItsPlaceholders_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");

    const QDir folder(QStringLiteral(TIDEWELL_SOURCE_TRANSLATIONS));
    // Every .ts file in the source folder is scanned, not only German; an empty folder fails here
    // instead of leaving a test with no rows.
    const QStringList files = folder.entryList({ u"*.ts"_qs }, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString source;
        // Numbers the plural forms of the current message; it is reset at each source text, so the
        // forms of one message count 0, 1, ...
        int form = 0;
        while (!xml.atEnd()) {
            // Only start tags are acted on; readElementText below consumes each element's content
            // and its end tag.
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"source") {
                // The source is kept for the translation entries that follow it within the same
                // message.
                source = xml.readElementText();
                form = 0;
            } else if (xml.name() == u"translation" || xml.name() == u"numerusform") {
                const bool numerus = xml.name() == u"numerusform";
                // IncludeChildElements takes in the text of any nested elements instead of
                // stopping with an error when the reader meets one.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // Empty entries are skipped, so an untranslated message adds no row.
                if (!text.isEmpty())
                    QTest::addRow("%s: %s [%d]", qPrintable(name), qPrintable(source), numerus ? form++ : 0)
                        << source << text;
            }
        }
        // A malformed file fails with the reader's own message instead of quietly yielding only
        // the rows read before the fault.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
}

// A translation that drops "%1" shows a sentence without its subject; one that invents "%2" shows a raw marker.
void TestGermanTexts::everyTranslationKeepsItsPlaceholders()
{
    QFETCH(QString, source);
    QFETCH(QString, translation);
    // Matches numbered markers of any length (%1, %12), their locale-aware %L forms, and %n, the
    // count marker of plural texts.
    static const QRegularExpression placeholder(u"%(?:L?\\d+|n)"_qs);
    const auto placeholders = [](const QString& text) {
        // A set, so order and repeats are ignored: a translation may move %2 before %1 or use a
        // marker twice and still pass.
        QSet<QString> found;
        for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
            found.insert(match.captured());
        return found;
    };
    // One comparison catches both faults, because a dropped marker and an invented one each make
    // the two sets unequal.
    QCOMPARE(placeholders(translation), placeholders(source));
}

QTEST_MAIN(TestGermanTexts)
#include "test_germantexts.moc"
