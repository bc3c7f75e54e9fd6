// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/syncsection.h"

#include "services/loginitem.h"
#include "state/appstate.h"
#include "state/checkinterval.h"
#include "ui/colours.h"
#include "ui/confirmation.h"
#include "ui/readabletext.h"
#include "ui/relativetime.h"
#include "ui/settings/formrows.h"
#include "ui/settings/settingsservices.h"
#include "ui/settings/settingstexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidewell {

using Texts = SettingsTexts;

SyncSection::SyncSection(AppState& state, const SettingsServices& services, QWidget* parent)
    : QGroupBox(Texts::sync(), parent)
    , m_state(state)
    , m_services(services)
{
    setObjectName(QStringLiteral("syncSection"));
    FormRows::sectionLayout(this);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    // One container holds both the busy indicator and the date text, so refresh can swap between
    // them inside the same row.
    auto* lastSyncedValue = new QWidget(this);
    lastSyncedValue->setObjectName(QStringLiteral("lastSyncedGroup"));
    auto* valueLayout = new QHBoxLayout(lastSyncedValue);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    m_syncProgress = FormRows::busyIndicator(QStringLiteral("syncProgress"), lastSyncedValue);
    valueLayout->addWidget(m_syncProgress);
    m_lastSynced = FormRows::secondary(FormRows::text(QString(), QStringLiteral("lastSyncedValue"), lastSyncedValue));
    valueLayout->addWidget(m_lastSynced);
    layout->addWidget(FormRows::labelled(this, QStringLiteral("lastSyncedRow"),
        FormRows::text(Texts::lastSynced(), QStringLiteral("lastSyncedLabel"), this), lastSyncedValue));

    m_lastError = FormRows::text(QString(), QStringLiteral("lastErrorValue"), this);
    m_lastError->setWordWrap(true);
    // Right-aligned so that wrapped lines of a long error stay on the value side. Selectable so
    // the error can be copied.
    m_lastError->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_lastError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FormRows::tint(m_lastError, Colours::negative());
    // labelled puts a stretch of 1 before the value, so a stretch of 3 gives the error three
    // quarters of the row's free room. The whole row is kept so refresh can hide the label with
    // it.
    m_lastErrorRow = FormRows::labelled(this, QStringLiteral("lastErrorRow"),
        FormRows::text(Texts::lastError(), QStringLiteral("lastErrorLabel"), this), m_lastError, 3);
    layout->addWidget(m_lastErrorRow);

    m_syncNow = new QPushButton(Texts::syncNow(), this);
    m_syncNow->setObjectName(QStringLiteral("syncNowButton"));
    // refresh disables this button while a sync runs or when nothing is configured.
    connect(m_syncNow, &QPushButton::clicked, this, [this] { m_state.startSync(); });
    m_clearCache = new QPushButton(Texts::clearLocalCache(), this);
    m_clearCache->setObjectName(QStringLiteral("clearCacheButton"));
    ReadableText::apply(m_clearCache, Colours::negative());
    connect(m_clearCache, &QPushButton::clicked, this, &SyncSection::confirmClear);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_syncNow);
    buttons->addWidget(m_clearCache);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    addCheckInterval();
    addStartAtLogin();
    layout->addWidget(FormRows::footer(Texts::syncFooter(), QStringLiteral("syncFooter"), this));

    // The four pointers go into one initializer_list, which compiles only if all four signals have
    // the same type. Each one reruns refresh.
    for (auto signal : { &AppState::configChanged, &AppState::isSyncingChanged, &AppState::lastSyncDateChanged,
             &AppState::lastSyncErrorChanged })
        connect(&state, signal, this, &SyncSection::refresh);
    refresh();
}

void SyncSection::addCheckInterval()
{
    m_checkInterval = new QComboBox(this);
    m_checkInterval->setObjectName(QStringLiteral("checkInterval"));
    for (const std::chrono::seconds choice : CheckInterval::choices) {
        // Each choice is held in seconds and shown in whole minutes; duration_cast truncates, so
        // 300 s shows as "5 minutes". The item data keeps the seconds, so findData can match a
        // stored value exactly.
        m_checkInterval->addItem(Texts::minutes(std::chrono::duration_cast<std::chrono::minutes>(choice).count()),
            static_cast<qlonglong>(choice.count()));
    }
    QWidget* intervalRow = FormRows::labelled(this, QStringLiteral("checkIntervalRow"),
        FormRows::text(Texts::checkEvery(), QStringLiteral("checkIntervalLabel"), this), m_checkInterval);
    layout()->addWidget(intervalRow);
    Preferences* preferences = m_services.preferences;
    // Without preferences the row is hidden and no handler is connected, because the handler
    // dereferences the preferences.
    if (!preferences) {
        intervalRow->hide();
        return;
    }
    const std::chrono::seconds current = CheckInterval::load(*preferences);
    // The current value is set before connecting, so loading neither stores it back nor emits
    // checkIntervalChanged. A stored value that is not among the choices makes findData return -1,
    // which leaves the box with no selection.
    m_checkInterval->setCurrentIndex(m_checkInterval->findData(static_cast<qlonglong>(current.count())));
    connect(m_checkInterval, &QComboBox::currentIndexChanged, this, [this](int index) {
        const std::chrono::seconds chosen { m_checkInterval->itemData(index).toLongLong() };
        CheckInterval::store(*m_services.preferences, chosen);
        // The value is stored first, so a listener that reloads the preferences sees the new one.
        emit checkIntervalChanged(chosen);
    });
}

void SyncSection::addStartAtLogin()
{
    m_startAtLogin = new QCheckBox(Texts::startAtLogin(), this);
    m_startAtLogin->setObjectName(QStringLiteral("startAtLogin"));
    // The tooltip assumes no status icon until the window calls setStatusIconShown.
    setStatusIconShown(false); // until a status area is known
    layout()->addWidget(m_startAtLogin);
    LoginItem* item = m_services.loginItem;
    if (!item) {
        m_startAtLogin->hide();
        return;
    }
    // The box is checked before connecting, so showing the current state never calls setEnabled.
    m_startAtLogin->setChecked(item->isEnabled());
    connect(m_startAtLogin, &QCheckBox::toggled, this, [this](bool enabled) {
        // setEnabled reports success. On failure the box is reset to what the login item now
        // reports, and the signal blocker keeps that reset from running this handler again.
        if (m_services.loginItem->setEnabled(enabled))
            return;
        const QSignalBlocker blocker(m_startAtLogin); // the desktop kept what it had; show that
        m_startAtLogin->setChecked(m_services.loginItem->isEnabled());
    });
}

void SyncSection::setStatusIconShown(bool shown)
{
    m_startAtLogin->setToolTip(shown ? Texts::startAtLoginHint() : Texts::startAtLoginHintWithoutStatusIcon());
}

void SyncSection::refresh()
{
    const bool configured = m_state.isConfigured();
    const bool syncing = m_state.isSyncing();
    // Exactly one of the busy indicator and the date text shows at a time.
    m_syncProgress->setVisible(syncing);
    m_lastSynced->setVisible(!syncing);
    const std::optional<QDateTime> date = m_state.lastSyncDate();
    m_lastSynced->setText(date ? RelativeTime::dateText(*date) : Texts::never());
    const std::optional<QString> error = m_state.lastSyncError();
    // The row shows whenever an error is held, even an empty one.
    m_lastErrorRow->setVisible(error.has_value());
    m_lastError->setText(error.value_or(QString()));
    // Sync Now needs a configuration and no sync running. Clearing needs only the configuration,
    // so it stays possible during a sync.
    m_syncNow->setEnabled(configured && !syncing);
    m_clearCache->setEnabled(configured);
}

void SyncSection::confirmClear()
{
    // A second click while the question is open raises the existing one instead of building
    // another.
    if (m_clearConfirmation) {
        m_clearConfirmation->raise();
        return;
    }
    const QString name = QStringLiteral("clearConfirmation");
    Confirmation::Question question;
    question.objectName = name;
    question.title = Texts::clearTitle();
    question.windowTitle = Texts::clearCacheWindowTitle();
    question.message = Texts::clearMessage();
    question.confirm = Texts::clear();
    // The buttons' names come from the dialog's name, giving "clearConfirmationConfirm" and
    // "clearConfirmationCancel".
    question.confirmName = name + u"Confirm"_qs;
    question.confirmColour = Colours::negative();
    question.cancel = Texts::cancel();
    question.cancelName = name + u"Cancel"_qs;
    // The question is built over the top-level window. Its callback clears the cache only on a
    // confirmed answer.
    m_clearConfirmation = Confirmation::build(window(), question, [this](bool confirmed) {
        if (confirmed)
            m_state.clearCache();
    });
    // open() returns at once; the answer arrives later through the callback above.
    m_clearConfirmation->open();
}

} // namespace tidewell
