// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/confirmation.h"

#include "ui/dangertext.h"

#include <QPushButton>

namespace tidewell {

QMessageBox* Confirmation::build(QWidget* parent, const Question& question, std::function<void(bool)> answered)
{
    const QString windowTitle = question.windowTitle.isEmpty() ? question.title : question.windowTitle;
    auto* box = new QMessageBox(question.icon, windowTitle, question.title, QMessageBox::NoButton, parent);
    box->setObjectName(question.objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(question.message);
    QPushButton* confirmed = box->addButton(question.confirm, question.confirmRole);
    confirmed->setObjectName(question.confirmName);
    if (question.confirmColour.isValid())
        DangerText::apply(confirmed, question.confirmColour);
    QPushButton* cancel = box->addButton(question.cancel, QMessageBox::RejectRole);
    cancel->setObjectName(question.cancelName);
    box->setDefaultButton(question.confirmIsDefault ? confirmed : cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box,
        [box, confirmed, answered = std::move(answered)] { answered(box->clickedButton() == confirmed); });
    return box;
}

} // namespace tidewell
