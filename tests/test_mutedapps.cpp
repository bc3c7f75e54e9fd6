// SPDX-License-Identifier: GPL-3.0-or-later
// Muting an application: its new messages raise no notification (nor a share of the overflow one) while another's
// do, the mute ends at its time by the clock it is given, survives a restart, and goes with the application or the
// account. Its messages are synced, listed and counted all the same.
#include "coro.h"
#include "memorycredentialstore.h"
#include "notify/newmessagealerts.h"
#include "scriptedclient.h"
#include "scriptedservices.h"
#include "state/appstate.h"
#include "state/mutedapps.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tidewell;

class TestMutedApps : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void endsAtItsTime_data();
    void endsAtItsTime();
    void keptAcrossARestart();
    void unreadableEntriesAreDropped();
    void tomorrowMorning();
    void mutedApplicationRaisesNoNotification();
    void goesWithTheApplicationAndTheAccount();

private:
    QDateTime m_now = QDateTime(QDate(2026, 12, 11), QTime(15, 30), Qt::UTC);
    MutedApps::Clock clock()
    {
        return [this] { return m_now; };
    }
    std::unique_ptr<AppState> linkedState(std::shared_ptr<ScriptedClient> client);

    QTemporaryDir m_folder;
    std::unique_ptr<Preferences> m_prefs;
    MemoryCredentialStore m_credentials;
};

void TestMutedApps::init()
{
    m_now = QDateTime(QDate(2026, 12, 11), QTime(15, 30), Qt::UTC);
    m_prefs = std::make_unique<Preferences>(m_folder.filePath(QString::fromLatin1(QTest::currentTestFunction())
        + u"-"_qs + QString::fromLatin1(QTest::currentDataTag()) + u".conf"_qs));
    m_prefs->file().clear();
    m_credentials = MemoryCredentialStore();
}

void TestMutedApps::endsAtItsTime_data()
{
    QTest::addColumn<qint64>("seconds"); // how long the mute lasts; 0: until turned back on
    QTest::addColumn<bool>("ends");
    QTest::newRow("an hour") << qint64(3600) << true;
    QTest::newRow("eight hours") << qint64(8 * 3600) << true;
    QTest::newRow("until turned back on") << qint64(0) << false;
}

void TestMutedApps::endsAtItsTime()
{
    QFETCH(qint64, seconds);
    QFETCH(bool, ends);
    MutedApps mutes(m_prefs.get(), clock());
    QSignalSpy changed(&mutes, &MutedApps::changed);
    mutes.mute(7, seconds ? MutedApps::Until(m_now.addSecs(seconds)) : std::nullopt);
    QCOMPARE(changed.size(), 1);
    QVERIFY(mutes.isMuted(7));
    QVERIFY(!mutes.isMuted(8));
    QCOMPARE(mutes.mutedUntil(7),
        std::optional<MutedApps::Until>(seconds ? MutedApps::Until(m_now.addSecs(seconds)) : std::nullopt));

    m_now = m_now.addSecs(seconds ? seconds - 1 : 400 * 24 * 3600);
    mutes.expire();
    QVERIFY(mutes.isMuted(7));
    QCOMPARE(changed.size(), 1);

    // At its end it counts as over at once, and the check (the timer's, or the one after waking) ends it for good.
    m_now = m_now.addSecs(1);
    QCOMPARE(mutes.isMuted(7), !ends);
    mutes.expire();
    QCOMPARE(changed.size(), ends ? 2 : 1);
    QCOMPARE(m_prefs->contains(Preferences::Key::MutedApplications), !ends);

    mutes.unmute(7);
    QVERIFY(!mutes.isMuted(7));
    QVERIFY(!m_prefs->contains(Preferences::Key::MutedApplications));
}

void TestMutedApps::keptAcrossARestart()
{
    {
        MutedApps mutes(m_prefs.get(), clock());
        mutes.mute(7, m_now.addSecs(3600));
        mutes.mute(9, std::nullopt);
        mutes.mute(11, m_now.addSecs(60));
    }
    QCOMPARE(m_prefs->file().value(u"mutedApplications"_qs).toStringList(),
        (QStringList { u"7@%1"_qs.arg(m_now.addSecs(3600).toSecsSinceEpoch()), u"9"_qs,
            u"11@%1"_qs.arg(m_now.addSecs(60).toSecsSinceEpoch()) }));
    m_now = m_now.addSecs(120); // the short one ended while the program was not running
    m_prefs->file().sync();
    Preferences reopened(m_prefs->fileName()); // as the next start reads the file
    MutedApps again(&reopened, clock());
    QCOMPARE(again.mutedUntil(7), std::optional<MutedApps::Until>(m_now.addSecs(3600 - 120)));
    QCOMPARE(again.mutedUntil(9), std::optional<MutedApps::Until>(MutedApps::Until()));
    QVERIFY(!again.isMuted(11));
    QCOMPARE(reopened.value(Preferences::Key::MutedApplications).toStringList().size(), 2);

    // One mute alone is stored as a single value, which reads back as a list of one.
    again.unmute(7);
    reopened.file().sync();
    Preferences once(m_prefs->fileName());
    QVERIFY(MutedApps(&once, clock()).isMuted(9));
}

void TestMutedApps::unreadableEntriesAreDropped()
{
    m_prefs->file().setValue(u"mutedApplications"_qs, QStringList { u"x"_qs, u"7@soon"_qs, u"8@1@2"_qs, u"9"_qs });
    MutedApps mutes(m_prefs.get(), clock());
    QVERIFY(!mutes.isMuted(7));
    QVERIFY(!mutes.isMuted(8));
    QVERIFY(mutes.isMuted(9));
}

void TestMutedApps::tomorrowMorning()
{
    const QDateTime evening(QDate(2026, 12, 11), QTime(23, 50), Qt::LocalTime);
    QCOMPARE(MutedApps::tomorrowMorning(evening), QDateTime(QDate(2026, 12, 12), QTime(8, 0), Qt::LocalTime));
    const QDateTime early(QDate(2026, 12, 31), QTime(0, 10), Qt::LocalTime);
    QCOMPARE(MutedApps::tomorrowMorning(early), QDateTime(QDate(2027, 1, 1), QTime(8, 0), Qt::LocalTime));
}

std::unique_ptr<AppState> TestMutedApps::linkedState(std::shared_ptr<ScriptedClient> client)
{
    const DeviceConfig linked { QUrl(u"https://push.example.com"_qs), u"secret"_qs };
    if (!QCoro::waitFor(linked.save(m_credentials)))
        return nullptr;
    AppState::Services services = scriptedServices(m_credentials, *m_prefs, client);
    services.clock = clock();
    return std::make_unique<AppState>(false, services);
}

void TestMutedApps::mutedApplicationRaisesNoNotification()
{
    auto client = std::make_shared<ScriptedClient>();
    client->serverApps = { AppInfo { 1, u"Backups"_qs, {}, false }, AppInfo { 2, u"Deploys"_qs, {}, false } };
    client->addMessage(makeMessage(1, 1));
    auto state = linkedState(client);
    QVERIFY(state);
    QList<MessageAlert> posted;
    NewMessageAlerts alerts(
        state->sharedCache(), [&posted](const MessageAlert& alert) { posted.append(alert); },
        [mutes = &state->mutedApps()](qint64 id) { return mutes->isMuted(id); });
    connect(state.get(), &AppState::newMessagesSynced, &alerts, &NewMessageAlerts::announce);
    await(state->sync()); // the history import announces nothing

    state->mutedApps().mute(1, m_now.addSecs(3600));
    client->addMessage(makeMessage(2, 1));
    client->addMessage(makeMessage(3, 2));
    await(state->sync());
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted[0].messageId, std::optional<qint64>(3));
    QCOMPARE(state->unreadCount(), 3); // listed and counted as ever

    // Eight at once from the muted one and six from the other: the overflow counts only the other's.
    posted.clear();
    for (qint64 id = 4; id <= 17; ++id)
        client->addMessage(makeMessage(id, id <= 11 ? 1 : 2));
    await(state->sync());
    QCOMPARE(posted.size(), NewMessageAlerts::maxMessageAlerts + 1);
    QCOMPARE(posted[0].summary, u"1 more new message"_qs);
    QCOMPARE(posted[0].applicationId, std::optional<qint64>(2));
    for (const MessageAlert& alert : std::as_const(posted))
        QCOMPARE(alert.applicationId, std::optional<qint64>(2));

    // Unmuted, or once its time is over, the application's messages are announced again.
    for (const bool byTime : { false, true }) {
        posted.clear();
        if (byTime) {
            state->mutedApps().mute(1, m_now.addSecs(60));
            m_now = m_now.addSecs(60);
        } else {
            state->mutedApps().unmute(1);
        }
        const qint64 id = byTime ? 19 : 18;
        client->addMessage(makeMessage(id, 1));
        await(state->sync());
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].messageId, std::optional<qint64>(id));
    }
}

void TestMutedApps::goesWithTheApplicationAndTheAccount()
{
    auto client = std::make_shared<ScriptedClient>();
    client->serverApps = { AppInfo { 1, u"Backups"_qs, {}, false }, AppInfo { 2, u"Deploys"_qs, {}, false } };
    auto state = linkedState(client);
    QVERIFY(state);
    await(state->sync());
    state->mutedApps().mute(1, std::nullopt);
    state->mutedApps().mute(2, std::nullopt);

    client->serverApps.removeFirst();
    await(state->sync());
    QVERIFY(!state->mutedApps().isMuted(1));
    QVERIFY(state->mutedApps().isMuted(2));

    await(state->unlink());
    QVERIFY(!state->mutedApps().isMuted(2));
    QVERIFY(!m_prefs->contains(Preferences::Key::MutedApplications));
}

QTEST_GUILESS_MAIN(TestMutedApps)
#include "test_mutedapps.moc"
