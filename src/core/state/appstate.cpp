// SPDX-License-Identifier: GPL-3.0-or-later
#include "state/appstate.h"

#include "account/browserlinkflow.h"
#include "account/linkurl.h"
#include "api/apiclient.h"
#include "base/error.h"
#include "base/logging.h"
#include "base/platformwords.h"
#include "cache/store.h"
#include "notify/notificationhandler.h"
#include "notify/taprouting.h"
#include "services/badge.h"
#include "state/accountsession.h"
#include "state/pushregistration.h"
#include "state/readposition.h"
#include "sync/syncengine.h"

#include <QTimer>

namespace tidewell {

QString AppState::Texts::deleteFailed()
{
    return tr("Delete didn't reach the server \u2014 the message is still on your other devices.");
}

QString AppState::Texts::clearFailed()
{
    return tr("Clear didn't reach the server \u2014 those messages are still on your other devices.");
}

QString AppState::Texts::credentialNotSaved()
{
    //: %1 is where the credential goes, "to the keyring".
    return tr("Couldn't save the device credential %1 \u2014 try linking again.").arg(PlatformWords::toTheKeychain());
}

QString AppState::Texts::credentialNotAnswering()
{
    // Texts of the Linux build alone, so they name the keyring outright.
    return tr("The keyring hasn't answered yet; Tidewell shows what it has and connects once it does.");
}

QString AppState::Texts::credentialUnreadable()
{
    return tr("Couldn't read the device credential from the keyring; unlock it and restart Tidewell.");
}

QString AppState::Texts::credentialKeptAfterUnlink()
{
    return tr("Unlinked, but the keyring kept the device credential. Tidewell won't use it and removes it at the next "
              "start.");
}

QString AppState::Texts::syncFailedUnexpectedly()
{
    return tr("Sync failed unexpectedly \u2014 try again.");
}

AppState::AppState(bool inMemory, Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_persistsPreferences(!inMemory)
    , m_scheduler(
          [this](std::stop_token stop) { return performSync(QPointer<AppState>(this), m_session->engine(), stop); })
{
    // Missing services are filled before anything uses them: openCache is called just below, and
    // makeClient and the notification handler are handed on later.
    if (!m_services.notifications)
        m_services.notifications = &NotificationHandler::shared();
    if (!m_services.openCache)
        m_services.openCache = &Store::openCache;
    if (!m_services.makeClient) {
        // The default factory captures the network pointer by value, so every client it builds
        // uses the manager given at construction.
        m_services.makeClient = [network = m_services.network](const DeviceConfig& config) {
            return std::make_shared<APIClient>(config, network);
        };
    }
    m_cache = m_services.openCache(inMemory);

    // ReadPosition gets the preferences even in an in-memory instance. m_persistsPreferences being
    // false tells it not to store the read position.
    m_readPosition = new ReadPosition(m_cache, m_services.preferences, m_persistsPreferences, this);
    // Without a badge service, count changes are never forwarded to a badge.
    if (Badge* badge = m_services.badge)
        connect(
            m_readPosition, &ReadPosition::badgeCountChanged, this, [badge](qint64 count) { badge->setCount(count); });
    connect(m_readPosition, &ReadPosition::lastReadIdChanged, this, &AppState::lastReadIdChanged);
    connect(m_readPosition, &ReadPosition::unreadCountChanged, this, &AppState::unreadCountChanged);
    connect(m_readPosition, &ReadPosition::onUnreadCountChanged, this, &AppState::onUnreadCountChanged);

    // An in-memory instance hands the session no credential store and no preferences, so it
    // neither reads nor writes a stored credential.
    m_session = new AccountSession(m_cache, inMemory ? nullptr : m_services.credentials, m_services.makeClient,
        m_scheduler, inMemory ? nullptr : m_services.preferences, m_services.credentialBounds, this);
    connect(m_session, &AccountSession::configChanged, this, &AppState::configChanged);
    connect(m_session, &AccountSession::credentialLoaded, this, &AppState::credentialLoaded);
    connect(m_session, &AccountSession::credentialStateChanged, this, &AppState::credentialProblemChanged);
    connect(m_session, &AccountSession::keptAfterUnlinkChanged, this, &AppState::credentialProblemChanged);
    connect(m_session, &AccountSession::accountReset, this, &AppState::resetAccountState);
    // After each link, onLinked is emitted first. Then remote notifications are registered again,
    // if configureNotifications supplied a callback, and a sync pass starts on the new account.
    connect(m_session, &AccountSession::linked, this, [this] {
        emit onLinked();
        if (m_registerForRemote)
            m_registerForRemote();
        startSync();
    });

    // The flow's callback holds the state through a QPointer. A link that finishes after the state
    // is gone is therefore not configured, and configureForLink reports no error.
    m_linkFlow = new BrowserLinkFlow(
        m_services.network, m_services.linkPollInterval,
        [self = QPointer<AppState>(this)](DeviceConfig config) { return configureForLink(self, std::move(config)); },
        this);
    connect(m_linkFlow, &BrowserLinkFlow::phaseChanged, this, &AppState::linkPhaseChanged);
    connect(m_linkFlow, &BrowserLinkFlow::codeChanged, this, &AppState::linkCodeChanged);

    m_push = new PushRegistration(m_services.preferences, this);
    // An in-memory instance gives the mutes no preferences, so they are neither loaded nor stored.
    m_mutes = new MutedApps(inMemory ? nullptr : m_services.preferences, m_services.clock, this);
    connect(m_push, &PushRegistration::registeredChanged, this, &AppState::pushRegisteredChanged);

    m_tapRouting = new TapRouting(m_services.tapSelectionLifetime, this);
    connect(m_tapRouting, &TapRouting::tapped, this, &AppState::handleNotificationTap);
    // When a tap's hold expires, its selection is cleared only if that message is still the
    // selected one; a message the user chose meanwhile stays selected.
    connect(m_tapRouting, &TapRouting::selectionExpired, this, [this](qint64 messageId) {
        if (m_selectedMessageId == messageId)
            setSelectedMessageId(std::nullopt);
    });

    // Stored state is loaded only for a persistent instance. A stored sort value that fromRawValue
    // does not recognise leaves the default ordering in m_query.
    if (!inMemory) {
        m_session->load();
        const Preferences& prefs = *m_services.preferences;
        m_push->load();
        if (auto sort = MessageSort::fromRawValue(prefs.value(Preferences::Key::MessageSort).toString()))
            m_query.messageSort = *sort;
        if (auto sort = ApplicationSort::fromRawValue(prefs.value(Preferences::Key::ApplicationSort).toString()))
            m_query.applicationSort = *sort;
        m_readPosition->load();
    }
    // The count is computed in both modes; false keeps the badge untouched at construction.
    m_readPosition->recompute(false);
}

AppState::~AppState() = default;

bool AppState::isLoadingCredential() const
{
    const AccountSession::CredentialState state = m_session->credentialState();
    // NotAnswering still counts as loading: the read has not finished, it has only taken longer
    // than credentialBounds allows.
    return state == AccountSession::CredentialState::Loading || state == AccountSession::CredentialState::NotAnswering;
}

std::optional<QString> AppState::credentialProblem() const
{
    // The kept-after-unlink notice takes precedence over any message about the credential state.
    if (m_session->keptAfterUnlink())
        return Texts::credentialKeptAfterUnlink();
    switch (m_session->credentialState()) {
    case AccountSession::CredentialState::NotAnswering:
        return Texts::credentialNotAnswering();
    case AccountSession::CredentialState::Unreadable:
        return Texts::credentialUnreadable();
    case AccountSession::CredentialState::Loading:
    case AccountSession::CredentialState::Settled:
        break;
    }
    return std::nullopt;
}

// ---- fields ----

// Stores `query` and notifies when it differs from what was there: the whole query first, so that the lists are
// already filtered anew when the views hear of the one field that changed.
void AppState::setQuery(ListQuery query, void (AppState::*notify)())
{
    if (m_query == query)
        return;
    m_query = std::move(query);
    emit listQueryChanged();
    emit(this->*notify)();
}

void AppState::setSelectedAppId(std::optional<qint64> id)
{
    // An equal id returns early, so re-choosing the current application keeps the selected
    // message.
    if (id == m_query.applicationId)
        return;
    ListQuery query = m_query;
    query.applicationId = id;
    setQuery(std::move(query), &AppState::selectedAppIdChanged);
    // A different application always drops the selected message, after the query signals have gone
    // out.
    setSelectedMessageId(std::nullopt);
}

void AppState::setSelectedMessageId(std::optional<qint64> id)
{
    if (m_selectedMessageId == id)
        return;
    m_selectedMessageId = id;
    emit selectedMessageIdChanged();
}

void AppState::setSearchText(const QString& text)
{
    // An unchanged search returns before clearing the selected message; any real change clears it.
    if (text == m_query.searchText)
        return;
    ListQuery query = m_query;
    query.searchText = text;
    setQuery(std::move(query), &AppState::searchTextChanged);
    setSelectedMessageId(std::nullopt);
}

// The orderings are stored on every assignment, equal or not, by throw-away instances too.
void AppState::setMessageSort(MessageSort sort)
{
    m_services.preferences->setValue(Preferences::Key::MessageSort, sort.rawValue());
    ListQuery query = m_query;
    query.messageSort = sort;
    setQuery(std::move(query), &AppState::messageSortChanged);
}

void AppState::setApplicationSort(ApplicationSort sort)
{
    m_services.preferences->setValue(Preferences::Key::ApplicationSort, sort.rawValue());
    ListQuery query = m_query;
    query.applicationSort = sort;
    setQuery(std::move(query), &AppState::applicationSortChanged);
}

// Each part of the status keeps its own signal, emitted only when that part changed, and the whole its own.
void AppState::setSyncStatus(SyncStatus status)
{
    if (status == m_syncStatus)
        return;
    // std::exchange keeps the old status for the per-part comparisons below.
    const SyncStatus before = std::exchange(m_syncStatus, std::move(status));
    // errorNeedsLink shares lastSyncErrorChanged with the error, since both properties notify on
    // that one signal.
    if (before.error != m_syncStatus.error || before.errorNeedsLink != m_syncStatus.errorNeedsLink)
        emit lastSyncErrorChanged();
    if (before.lastDate != m_syncStatus.lastDate)
        emit lastSyncDateChanged();
    if (before.syncing != m_syncStatus.syncing)
        emit isSyncingChanged();
    emit syncStatusChanged();
}

void AppState::setPendingLink(std::optional<DeviceConfig> link)
{
    if (m_pendingLink == link)
        return;
    m_pendingLink = std::move(link);
    emit pendingLinkChanged();
}

// ---- sync scheduling ----

void AppState::startSync()
{
    sync(); // runs on; the task is not awaited
}

QCoro::Task<> AppState::sync()
{
    return m_scheduler.request();
}

void AppState::startSyncLater()
{
    // A zero-delay timer starts the sync from the event loop, after the notification handler's
    // signal has returned.
    QTimer::singleShot(0, this, &AppState::startSync);
}

// One pass, on the engine installed when it started: with the same account re-linked meanwhile the pass goes on
// with the old engine, which its own copy keeps alive.
QCoro::Task<> AppState::performSync(QPointer<AppState> self, std::shared_ptr<SyncEngine> engine, std::stop_token stop)
{
    // A state that is already gone, or a missing engine, ends the pass without touching the sync
    // status.
    if (!self || !engine)
        co_return;
    self->setSyncing(true);
    // The highest id held before the pass. newMessagesSynced carries it, so 0 means the cache was
    // empty.
    const qint64 previousMaxId = engine->maxLocalId();
    std::optional<QString> failure;
    bool needsLink = false;
    try {
        co_await engine->syncNow(stop);
    } catch (const APIClient::APIError& error) {
        failure = error.description();
        // Only an HTTP 401 marks the error as needing a new link; other API errors show their
        // description alone.
        needsLink = error.kind() == APIClient::APIError::Kind::Http && error.status() == 401;
    } catch (const Error& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        // Unexpected exceptions are logged with their own text but shown to the user as a generic
        // line.
        qCWarning(lcSync) << "sync failed:" << error.what();
        failure = Texts::syncFailedUnexpectedly();
    }
    if (!self)
        co_return;
    // A stopped pass only clears the syncing flag; the previous error and date stay as they were.
    if (stop.stop_requested()) {
        self->setSyncing(false);
        co_return;
    }
    if (failure) {
        self->setSyncError(failure, needsLink);
        self->setSyncing(false);
        co_return;
    }
    self->passSucceeded();
    // passSucceeded emits signals whose handlers may destroy the state, hence the second check.
    // New messages are reported only when the highest cached id rose during the pass.
    if (self && engine->maxLocalId() > previousMaxId)
        emit self->newMessagesSynced(previousMaxId, self->lastReadId());
}

// The order views have always seen: the error and the date first, then the count, then the end of the pass.
void AppState::passSucceeded()
{
    SyncStatus status = m_syncStatus;
    status.error.reset();
    status.errorNeedsLink = false;
    status.lastDate = QDateTime::currentDateTimeUtc();
    setSyncStatus(status);
    recomputeUnreadCount(true);
    forgetMutesOfGoneApps();
    setSyncing(false);
}

// After a whole pass the cache holds exactly the server's applications; a mute of one that is gone would otherwise
// wait for an id the server may one day give to another.
void AppState::forgetMutesOfGoneApps()
{
    // With no mutes there is nothing to prune, so the cache is not read.
    if (m_mutes->isEmpty())
        return;
    try {
        QSet<qint64> present;
        for (const CachedApp& app : m_cache->fetchApps())
            present.insert(app.id);
        m_mutes->keepOnly(present);
    } catch (const Error& error) {
        qCWarning(lcCache) << "applications not read, mutes kept:" << error.description();
    }
}

void AppState::setSyncing(bool syncing)
{
    SyncStatus status = m_syncStatus;
    status.syncing = syncing;
    setSyncStatus(std::move(status));
}

void AppState::setSyncError(std::optional<QString> error, bool needsLink)
{
    SyncStatus status = m_syncStatus;
    // needsLink is ignored without an error, so clearing the error also clears the link flag.
    status.errorNeedsLink = error && needsLink;
    status.error = std::move(error);
    setSyncStatus(std::move(status));
}

void AppState::dismissSyncError()
{
    setSyncError(std::nullopt);
}

// ---- user actions ----

QCoro::Task<> AppState::markRead(std::optional<qint64> through)
{
    // The engine and the account token are taken at call time; ReadPosition gets the read position
    // through a QPointer that it checks itself.
    return ReadPosition::markRead(
        QPointer<ReadPosition>(m_readPosition), m_session->engine(), through, m_session->accountToken());
}

QCoro::Task<> AppState::markReadOnActive()
{
    // Without a linked account there is nothing to mark.
    if (isConfigured())
        co_await markRead();
}

QCoro::Task<> AppState::deleteMessage(CachedMessage message)
{
    // The application id 0 is unused here: when a message is present, only that message is
    // deleted.
    return deleteOrClear(QPointer<AppState>(this), std::move(message), 0);
}

QCoro::Task<> AppState::clearApp(qint64 applicationId)
{
    return deleteOrClear(QPointer<AppState>(this), std::nullopt, applicationId);
}

// Deletes `message` or, without one, clears the application's messages: server first, then the cache. The syncs are
// held throughout: a pass that read the server before its delete could otherwise commit the removed messages after
// the cache's delete. A pass asked for meanwhile runs as the hold ends.
QCoro::Task<> AppState::deleteOrClear(
    QPointer<AppState> self, std::optional<CachedMessage> message, qint64 applicationId)
{
    if (!self)
        co_return;
    QCoro::Task<SyncScheduler::Hold> holding = self->m_scheduler.hold(); // named: see withinBound
    // The hold lives until this coroutine returns, on every path including the early returns, and
    // syncs stay held for that whole time.
    const SyncScheduler::Hold hold = co_await std::move(holding);
    if (!self)
        co_return;
    // Without an engine nothing is sent; the error is still dismissed and the count recomputed.
    if (const std::shared_ptr<SyncEngine> engine = self->m_session->engine()) {
        const std::stop_token account = self->m_session->accountToken();
        try {
            if (message)
                co_await engine->deleteMessage(*message, account);
            else
                co_await engine->clearApp(applicationId, account);
        } catch (const Error& error) {
            qCWarning(lcNet) << (message ? "delete failed:" : "clear failed:") << error.description();
            // The failure line is shown only while the account that started the operation is still
            // current; a stopped account's failure changes nothing.
            if (self && !account.stop_requested())
                self->setSyncError(message ? Texts::deleteFailed() : Texts::clearFailed());
            co_return;
        }
        if (!self || account.stop_requested())
            co_return;
    }
    // Success clears any earlier error line and recounts with the badge.
    self->dismissSyncError();
    self->recomputeUnreadCount(true);
}

QCoro::Task<> AppState::clearCache()
{
    return clearCacheTask(QPointer<AppState>(this));
}

// The syncs are held until the cache is empty, so that no pass writes back what the wipe removes; the pass asked for
// at the end runs as the hold ends.
QCoro::Task<> AppState::clearCacheTask(QPointer<AppState> self)
{
    if (!self)
        co_return;
    QCoro::Task<SyncScheduler::Hold> holding = self->m_scheduler.hold(); // named: see withinBound
    const SyncScheduler::Hold hold = co_await std::move(holding);
    if (!self)
        co_return;
    // The local copy keeps the cache alive across the await even if the state is destroyed
    // meanwhile.
    const std::shared_ptr<CacheContext> cache = self->m_cache;
    QCoro::Task<> settling = cache->writesSettled(); // a delete on its own thread holds the write lock until it commits
    co_await std::move(settling);
    if (!self)
        co_return;
    // The wipe gets the hold itself. The recount and the sync request then follow on the emptied
    // cache.
    self->m_session->wipeLocalCache(hold);
    self->recomputeUnreadCount(true);
    // This request is for the pass that runs as the hold ends, when the coroutine returns and
    // `hold` is destroyed.
    self->startSync();
}

void AppState::resetAccountState()
{
    // The view choices are cleared first, then the sync status (keeping only its syncing flag),
    // then the push, mute and read-position state. Each setter emits only for what actually
    // changed.
    setSelectedAppId(std::nullopt);
    setSelectedMessageId(std::nullopt);
    setSearchText(QString());
    setSyncStatus(SyncStatus { m_syncStatus.syncing, std::nullopt, std::nullopt });
    m_push->reset();
    m_mutes->clear();
    m_readPosition->reset();
}

QCoro::Task<> AppState::unlink()
{
    // Cancelling the link flow first means a browser link in progress cannot configure an account
    // during the unlink.
    m_linkFlow->cancel();
    return m_session->unlink();
}

QCoro::Task<> AppState::shutDown()
{
    return shutDownTask(QPointer<AppState>(this));
}

QCoro::Task<> AppState::shutDownTask(QPointer<AppState> self)
{
    if (!self)
        co_return;
    // The order is: stop the link flow and the session's operations, cancel and await the running
    // pass, then wait for the cache's writes before closing it.
    self->m_linkFlow->cancel();
    self->m_session->stopOperations();
    co_await self->cancelAndJoinSync();
    if (!self)
        co_return;
    // The local copy keeps the cache alive for the close even if the state is destroyed while the
    // writes settle.
    const std::shared_ptr<CacheContext> cache = self->m_cache;
    co_await cache->writesSettled();
    cache->close();
}

// ---- linking ----

void AppState::beginBrowserLink(QUrl serverURL, std::function<void(const QUrl&)> open)
{
    m_linkFlow->begin(std::move(serverURL), std::move(open));
}

QCoro::Task<bool> AppState::configure(QUrl serverURL, QString deviceSecret)
{
    return configureTask(QPointer<AppState>(this), DeviceConfig { std::move(serverURL), std::move(deviceSecret) });
}

QCoro::Task<bool> AppState::configureTask(QPointer<AppState> self, DeviceConfig config)
{
    if (!self)
        co_return false;
    QCoro::Task<bool> configuring = self->m_session->configure(std::move(config)); // see BrowserLinkFlow::run
    const bool saved = co_await std::move(configuring);
    // A failed save is shown in lastSyncError, and the caller also gets false.
    if (!saved && self)
        self->setSyncError(Texts::credentialNotSaved());
    co_return saved;
}

QCoro::Task<std::optional<QString>> AppState::configureForLink(QPointer<AppState> self, DeviceConfig config)
{
    if (!self)
        co_return std::nullopt;
    const bool saved = co_await self->configure(config.serverURL, config.deviceSecret);
    // A saved link, or a state that is gone, reports no error to the flow. Otherwise the flow gets
    // the current sync error line, or its own generic text when there is none.
    if (saved || !self)
        co_return std::nullopt;
    co_return self->lastSyncError().value_or(BrowserLinkFlow::Texts::linkNotSaved());
}

void AppState::handleIncomingURL(const QUrl& url)
{
    // URLs that LinkURL::parse rejects are ignored; a valid one waits for confirmPendingLink.
    if (auto config = LinkURL::parse(url))
        setPendingLink(std::move(config));
}

void AppState::confirmPendingLink()
{
    if (!m_pendingLink)
        return;
    // The pending link is cleared and announced before configuring, so a second confirm in the
    // meantime does nothing.
    const DeviceConfig link = *std::exchange(m_pendingLink, std::nullopt);
    emit pendingLinkChanged();
    configure(link.serverURL, link.deviceSecret); // a failure shows in lastSyncError
}

// ---- notifications and the push token ----

void AppState::configureNotifications(std::function<void()> registerForRemoteNotifications)
{
    NotificationHandler* handler = m_services.notifications;
    // UniqueConnection lets configureNotifications be called again without doubling these
    // connections.
    connect(handler, &NotificationHandler::onTap, m_tapRouting, &TapRouting::route, Qt::UniqueConnection);
    connect(
        handler, &NotificationHandler::onForegroundNotification, this, &AppState::startSyncLater, Qt::UniqueConnection);
    // Kept for the linked handler, which calls it again after every link.
    m_registerForRemote = registerForRemoteNotifications;
    registerWhenPermitted(handler, std::move(registerForRemoteNotifications));
}

QCoro::Task<> AppState::registerWhenPermitted(NotificationHandler* handler, std::function<void()> registerForRemote)
{
    // The remote registration runs only when permission is granted and a callback was given.
    const bool granted = co_await handler->requestAuthorization();
    if (granted && registerForRemote)
        registerForRemote();
}

void AppState::handleNotificationTap(std::optional<qint64> messageId, std::optional<qint64> applicationId)
{
    // The application comes first because setSelectedAppId clears the message selection, and so
    // does a changed search. The tapped message is set last so that neither wipes it.
    if (applicationId)
        setSelectedAppId(applicationId);
    setSearchText(QString());
    setSelectedMessageId(messageId);
    startSync();
    markReadAfterTap(QPointer<AppState>(this));
    // The hold starts TapRouting's lifetime for this selection; selectionExpired then clears it
    // unless another message was chosen meanwhile.
    if (messageId)
        m_tapRouting->holdSelection(*messageId);
}

QCoro::Task<> AppState::markReadAfterTap(QPointer<AppState> self)
{
    if (self && self->isConfigured())
        co_await self->markRead();
}

QCoro::Task<> AppState::uploadPushToken(QByteArray token)
{
    // The push token is uploaded with a fresh client from the session and the current account's
    // token.
    return PushRegistration::upload(
        QPointer<PushRegistration>(m_push), m_session->newClient(), std::move(token), m_session->accountToken());
}

} // namespace tidewell
