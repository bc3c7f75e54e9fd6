// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/notificationssection.h"

#include "notify/notificationhandler.h"
#include "state/appstate.h"
#include "ui/colours.h"
#include "ui/settings/formrows.h"
#include "ui/settings/settingsservices.h"
#include "ui/settings/settingstexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tidewell {

using Status = NotificationCentre::AuthorizationStatus;
using Texts = SettingsTexts;

NotificationsSection::NotificationsSection(AppState& state, const SettingsServices& services, QWidget* parent)
    : QGroupBox(Texts::notifications(), parent)
    , m_state(state)
    , m_services(services)
{
    // sectionLayout has just given this box a QVBoxLayout, so the cast to that type holds.
    setObjectName(QStringLiteral("notificationsSection"));
    FormRows::sectionLayout(this);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    m_permission = FormRows::text(QString(), QStringLiteral("permissionValue"), this);
    layout->addWidget(FormRows::labelled(this, QStringLiteral("permissionRow"),
        FormRows::text(Texts::permission(), QStringLiteral("permissionLabel"), this), m_permission));

    m_openSystemSettings = new QPushButton(Texts::openSystemSettings(), this);
    m_openSystemSettings->setObjectName(QStringLiteral("openSystemSettingsButton"));
    connect(m_openSystemSettings, &QPushButton::clicked, this, [this] {
        // The service may have no way to open the desktop's settings; the button then does
        // nothing.
        if (m_services.openNotificationSettings)
            m_services.openNotificationSettings(); // when nothing opens there is nothing more to do
    });
    m_turnOn = new QPushButton(Texts::turnOnNotifications(), this);
    m_turnOn->setObjectName(QStringLiteral("turnOnNotificationsButton"));
    // The coroutine is handed a guarded pointer rather than a bare this, because the section can
    // be destroyed while it waits. The handler is taken from the services at the moment of the
    // click.
    connect(m_turnOn, &QPushButton::clicked, this,
        [this] { request(QPointer<NotificationsSection>(this), m_services.notifications); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_openSystemSettings);
    buttons->addWidget(m_turnOn);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_push = FormRows::secondary(FormRows::text(QString(), QStringLiteral("pushRegistrationValue"), this));
    layout->addWidget(FormRows::labelled(this, QStringLiteral("pushRegistrationRow"),
        FormRows::text(Texts::pushRegistration(), QStringLiteral("pushRegistrationLabel"), this), m_push));

    // Only a change in push registration reruns refresh. pushServiceAvailable is read on each
    // refresh, but nothing here signals a change to it.
    connect(&state, &AppState::pushRegisteredChanged, this, &NotificationsSection::refresh);
    refresh();
    // Shows whatever status is held before the first asynchronous read, so the label and buttons
    // are never blank. readStatus replaces it later.
    setStatus(m_status);
}

void NotificationsSection::readStatus()
{
    read(QPointer<NotificationsSection>(this), m_services.notifications);
}

void NotificationsSection::refresh()
{
    // A registration shows as Registered even when pushServiceAvailable is false. Without a
    // registration and without the service, the row reads Not available and gets a hint. Otherwise
    // it reads Pending and its tooltip is cleared.
    if (m_state.pushRegistered()) {
        m_push->setText(Texts::registered());
        m_push->setToolTip(QString());
    } else if (!m_services.pushServiceAvailable) {
        m_push->setText(Texts::notAvailable());
        m_push->setToolTip(Texts::notAvailableHint());
    } else {
        m_push->setText(Texts::pending());
        m_push->setToolTip(QString());
    }
}

void NotificationsSection::setStatus(Status status)
{
    m_status = status;
    m_permission->setText(Texts::permissionStatus(status));
    m_permission->setToolTip(Texts::permissionHint(status));
    if (status == Status::Authorized) {
        // The role goes back to WindowText first, which undoes the dimming that an earlier
        // non-authorized status left through secondary().
        m_permission->setForegroundRole(QPalette::WindowText);
        FormRows::tint(m_permission, Colours::positive());
    } else {
        FormRows::untint(m_permission);
        FormRows::secondary(m_permission);
    }
    // Denied shows only Open System Settings, and NotDetermined shows only Turn On. Authorized,
    // Provisional, Ephemeral and Unavailable show neither button.
    m_openSystemSettings->setVisible(status == Status::Denied);
    m_turnOn->setVisible(status == Status::NotDetermined);
}

QCoro::Task<> NotificationsSection::read(QPointer<NotificationsSection> self, NotificationHandler* handler)
{
    const Status status = co_await handler->authorizationStatus();
    // Returns without touching anything when the section was destroyed during the await, for
    // example when the window closed.
    if (!self)
        co_return;
    self->setStatus(status);
    // Emitted after setStatus, so a listener that reads the status gets the new one.
    emit self->statusRead();
}

QCoro::Task<> NotificationsSection::request(QPointer<NotificationsSection> self, NotificationHandler* handler)
{
    co_await handler->requestAuthorization(); // the answer is read back as the status below
    const Status status = co_await handler->authorizationStatus();
    if (!self)
        co_return;
    self->setStatus(status);
    emit self->statusRead();
    // Registers for remote notifications only after an Authorized answer, and only when the
    // services supply the function.
    if (status == Status::Authorized && self->m_services.registerForRemoteNotifications)
        self->m_services.registerForRemoteNotifications();
}

} // namespace tidewell
