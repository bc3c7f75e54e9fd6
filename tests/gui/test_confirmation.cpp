// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/confirmation.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <optional>

using namespace tidewell;

// Exercises Confirmation::build: how keys answer the box, its texts, button names, roles and
// colours, and whether the box is wide enough for its title and question.
class TestConfirmation : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void buttons();
    void titleAndQuestionWhole_data();
    void titleAndQuestionWhole();

private:
    // Builds a question with fixed texts and object names, so that each test can find the buttons
    // by name; only which button is the default varies.
    static Confirmation::Question question(bool confirmIsDefault);
};

Confirmation::Question TestConfirmation::question(bool confirmIsDefault)
{
    Confirmation::Question q;
    q.objectName = u"eraseConfirmation"_qs;
    q.title = u"Erase everything?"_qs;
    q.message = u"Nothing comes back."_qs;
    q.confirm = u"Erase"_qs;
    q.confirmName = u"eraseConfirm"_qs;
    q.confirmColour = QColor(0x12, 0x34, 0x56);
    q.cancel = u"Keep"_qs;
    q.cancelName = u"eraseCancel"_qs;
    q.confirmIsDefault = confirmIsDefault;
    return q;
}

void TestConfirmation::answers_data()
{
    QTest::addColumn<bool>("confirmIsDefault");
    QTest::addColumn<int>("key");
    // The expected answer is an optional so that it can be compared as the one entry of the
    // recorded answers.
    QTest::addColumn<std::optional<bool>>("answer");
    QTest::newRow("Return takes the refusal by default") << false << int(Qt::Key_Return) << std::optional(false);
    QTest::newRow("Return takes the confirmation when it is the default")
        << true << int(Qt::Key_Return) << std::optional(true);
    QTest::newRow("Escape refuses even when confirming is the default")
        << true << int(Qt::Key_Escape) << std::optional(false);
}

void TestConfirmation::answers()
{
    QFETCH(bool, confirmIsDefault);
    QFETCH(int, key);
    QFETCH(std::optional<bool>, answer);
    // The parent is shown so that the window-modal box has a visible window to open over.
    QWidget parent;
    parent.show();
    QList<bool> answers;
    // A QPointer turns null once the box is deleted, which lets the final check wait for the
    // deletion that closing triggers.
    QPointer<QMessageBox> box
        = Confirmation::build(&parent, question(confirmIsDefault), [&answers](bool yes) { answers.append(yes); });
    QVERIFY(!box->isVisible()); // the caller opens it
    box->open();
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QTest::keyClick(box, Qt::Key(key));
    // Each key press must give exactly one answer, never none or two.
    QCOMPARE(answers, QList<bool> { *answer });
    QTRY_VERIFY(!box); // deleted once closed
}

void TestConfirmation::buttons()
{
    QWidget parent;
    // The box is only built here, never opened, so these checks see its settings as build left
    // them.
    QMessageBox* box = Confirmation::build(&parent, question(false), [](bool) {});
    QCOMPARE(box->parent(), &parent);
    QCOMPARE(box->objectName(), u"eraseConfirmation"_qs);
    QCOMPARE(box->text(), u"Erase everything?"_qs);
    QCOMPARE(box->windowTitle(), u"Erase everything?"_qs);
    QCOMPARE(box->informativeText(), u"Nothing comes back."_qs);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    auto* confirm = box->findChild<QPushButton*>(u"eraseConfirm"_qs);
    auto* cancel = box->findChild<QPushButton*>(u"eraseCancel"_qs);
    QVERIFY(confirm && cancel);
    QCOMPARE(confirm->text(), u"Erase"_qs);
    QCOMPARE(cancel->text(), u"Keep"_qs);
    QCOMPARE(box->buttonRole(confirm), QMessageBox::DestructiveRole);
    QCOMPARE(box->buttonRole(cancel), QMessageBox::RejectRole);
    QCOMPARE(confirm->palette().color(QPalette::ButtonText), QColor(0x12, 0x34, 0x56));
    // With confirmIsDefault false, both Return and Escape go to the cancel button.
    QCOMPARE(box->defaultButton(), cancel);
    QCOMPARE(box->escapeButton(), cancel);
    QVERIFY(box->testAttribute(Qt::WA_DeleteOnClose));
}

// The box is wide enough for its title beside the application's name in the title bar, and for its question on a
// line, however long a name in it makes it, beside a message that wraps.
void TestConfirmation::titleAndQuestionWhole_data()
{
    QTest::addColumn<QString>("windowTitle");
    QTest::addColumn<QString>("title");
    QTest::newRow("short question") << u"Erase"_qs << u"Erase everything?"_qs;
    QTest::newRow("a long name in the question")
        << u"Clear History"_qs << u"Clear the history of Nightly integration and deployment pipeline?"_qs;
    QTest::newRow("a long title") << u"Verlauf von Wetterstation löschen"_qs << u"Verlauf löschen?"_qs;
}

// Widths are compared only after the window is exposed, since the box's layout sets its labels'
// widths when it is shown.
void TestConfirmation::titleAndQuestionWhole()
{
    QFETCH(QString, windowTitle);
    QFETCH(QString, title);
    QWidget parent;
    parent.show();
    Confirmation::Question asked = question(false);
    asked.windowTitle = windowTitle;
    asked.title = title;
    asked.message = u"Its messages are deleted on the server and here. This cannot be undone."_qs;
    QPointer<QMessageBox> box = Confirmation::build(&parent, asked, [](bool) {});
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->windowTitle(), windowTitle);
    // QMessageBox names the label that holds its main text "qt_msgbox_label".
    auto* question = box->findChild<QLabel*>(u"qt_msgbox_label"_qs);
    QVERIFY(question);
    QCOMPARE(question->text(), title);
    // The label must be at least as wide as the whole title in its font, so the question sits on
    // one line and is not wrapped.
    QVERIFY2(question->width() >= question->fontMetrics().horizontalAdvance(title),
        qPrintable(u"%1 px for %2"_qs.arg(question->width()).arg(question->fontMetrics().horizontalAdvance(title))));
    const QFontMetrics metrics = box->fontMetrics();
    // The box must hold the window title, an em dash and the application's display name, plus a
    // margin of eight widths of "M".
    QVERIFY(box->width()
        >= metrics.horizontalAdvance(windowTitle + u" \u2014 "_qs + QGuiApplication::applicationDisplayName())
            + 8 * metrics.horizontalAdvance(u'M'));
    // Closing deletes the box, since build sets WA_DeleteOnClose.
    box->close();
}

QTEST_MAIN(TestConfirmation)
#include "test_confirmation.moc"
