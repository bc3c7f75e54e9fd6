// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/confirmation.h"

#include "ui/readabletext.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tidewell {

// A message box is as narrow as its words allow, and the window manager cuts the title to what fits beside the
// application's name and the title bar's buttons. The question is given room for the title there, beside the icon,
// and for itself on one line: the box lays its question out without a minimum of its own beside a message, so
// that a long one, such as an application's name in it, was cut at the box's edge. The box lays itself out anew
// whenever a text is set, but keeps its labels and what is set on them.
void Confirmation::keepTitleWhole(QMessageBox* box)
{
    auto* question = box->findChild<QLabel*>(u"qt_msgbox_label"_qs);
    if (!question)
        return;
    const QFontMetrics metrics(box->font());
    const int em = metrics.horizontalAdvance(u'M');
    const QString shown = box->windowTitle() + u" \u2014 "_qs + QGuiApplication::applicationDisplayName();
    const int title = metrics.horizontalAdvance(shown) + 12 * em - box->iconPixmap().width() - 4 * em;
    const int own = question->fontMetrics().horizontalAdvance(question->text()) + 2 * question->margin() + 2;
    question->setMinimumWidth(std::min(std::max(title, own), 60 * em));
}

QMessageBox* Confirmation::build(QWidget* parent, const Question& question, std::function<void(bool)> answered)
{
    const QString windowTitle = question.windowTitle.isEmpty() ? question.title : question.windowTitle;
    auto* box = new QMessageBox(question.icon, windowTitle, question.title, QMessageBox::NoButton, parent);
    box->setObjectName(question.objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(question.message);
    keepTitleWhole(box);
    QPushButton* confirmed = box->addButton(question.confirm, question.confirmRole);
    confirmed->setObjectName(question.confirmName);
    if (question.confirmColour.isValid())
        ReadableText::apply(confirmed, question.confirmColour);
    QPushButton* cancel = box->addButton(question.cancel, QMessageBox::RejectRole);
    cancel->setObjectName(question.cancelName);
    box->setDefaultButton(question.confirmIsDefault ? confirmed : cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, box,
        [box, confirmed, answered = std::move(answered)] { answered(box->clickedButton() == confirmed); });
    return box;
}

} // namespace tidewell
