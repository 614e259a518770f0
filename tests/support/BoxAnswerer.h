/*
 * A timer looks every 5 ms for an active modal message box, which works because the box's own
 * event loop keeps timers running while the code that raised it waits. Each box found is first
 * recorded, then shown to the test's callbacks, then closed by a scripted or default button.
 * Scripts and callbacks must therefore be set before the box opens.
 */
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers modal message boxes as they open and records what they showed.
class BoxAnswerer : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
        QString informative;
        QString detailed;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    };

    explicit BoxAnswerer(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start(5);
    }

    // Clicked in order; without a scripted answer the default button is used.
    QList<QMessageBox::StandardButton> answers;
    QList<Seen> seen;
    // Runs while the box is still open, before it is answered.
    std::function<void(const Seen &)> whileOpen;
    // Runs once, while the next box is open.
    std::function<void()> onceOpen;

    QStringList titles() const
    {
        QStringList out;
        for (const Seen &s : seen)
            out << s.title;
        return out;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const Seen &s : seen)
            out << s.text;
        return out;
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The mark stays on the box because a callback below may run an event loop, in which this
        // poll fires again on the same box; without it the box would be recorded and answered
        // twice.
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        const Seen s { box->windowTitle(), box->text(), box->informativeText(), box->detailedText(),
            box->standardButtons(),
            box->defaultButton() ? box->standardButton(box->defaultButton())
                                 : QMessageBox::NoButton,
            box->icon() };
        seen.append(s);
        if (whileOpen)
            whileOpen(s);
        if (onceOpen) {
            const auto f = onceOpen;
            // Cleared before the call, so the callback can set a new one for the following box and
            // a nested poll cannot run it again.
            onceOpen = nullptr;
            f();
        }
        // A scripted answer is used up even when the box has no such button. The pointer is then
        // null, as it is for a box without a default button, and the box ends with Ok as its
        // result.
        QAbstractButton *button = answers.isEmpty()
            ? static_cast<QAbstractButton *>(box->defaultButton())
            : box->button(answers.takeFirst());
        if (button)
            button->click();
        else
            box->done(QMessageBox::Ok);
    }

    QTimer m_poll;
};
