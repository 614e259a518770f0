#pragma once

#include "TavroPlugin.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>

// Answers the framework's modal boxes as they open and records their texts.
class BoxAnswerer : public QObject
{
    Q_OBJECT
public:
    struct Seen
    {
        QString text;
        QString informative;
        QString detailed;
        QMessageBox::StandardButton defaultButton;
    };

    explicit BoxAnswerer(QObject *parent = nullptr)
        : QObject(parent)
    {
        connect(&m_poll, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_poll.start(5);
    }

    // Clicked in order; without a scripted answer the box's default button is used.
    QList<QMessageBox::StandardButton> answers;
    QList<Seen> seen;
    // Runs while a box is open, before it is answered.
    std::function<void()> whileOpen;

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
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        QAbstractButton *def = box->defaultButton();
        seen.append({ box->text(), box->informativeText(), box->detailedText(),
            def ? box->standardButton(def) : QMessageBox::NoButton });
        if (whileOpen) {
            auto f = whileOpen;
            whileOpen = nullptr;
            f();
        }
        QAbstractButton *button = answers.isEmpty() ? def : box->button(answers.takeFirst());
        if (button)
            button->click();
        else
            box->done(QMessageBox::Ok);
    }

    QTimer m_poll;
};

// Stands in for the host: records what a plug-in sends and logs.
class FakeHost : public QObject
{
    Q_OBJECT
public:
    QStringList sent; // every queued-engine command, in order
    QStringList noWait; // commands sent outside the queues
    QStringList aes67; // AES67 messages
    QStringList log; // info-log lines
    QStringList events; // sends and gui refreshes interleaved, for ordering checks
    QStringList mainStatus;
    QList<QPair<QString, bool>> pluginStatus;
    int closeRequests = 0;
    int timeouts = 0;
    QList<bool> storeResults;

    void attach(QObject *plugin)
    {
        // By name, so the same code drives a plug-in from a loaded module.
        connect(plugin, SIGNAL(sendVelmarAsciiMsg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(onSend(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(sendVelmarAsciiMsgNoWait(QString, taDevice::e_dev_type, QByteArray)),
            this, SLOT(onNoWait(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(sendVelmarAES67Msg(QString, taDevice::e_dev_type, QByteArray)), this,
            SLOT(onAes67(QString, taDevice::e_dev_type, QByteArray)));
        connect(plugin, SIGNAL(logData(QString)), this, SLOT(onLog(QString)));
        connect(plugin, SIGNAL(updateGuiData()), this, SLOT(onGui()));
        connect(plugin, SIGNAL(pluginRequestClose()), this, SLOT(onClose()));
        connect(plugin, SIGNAL(sendVelmarAsciiMsgTimeout()), this, SLOT(onTimeout()));
        connect(plugin, SIGNAL(updateMainWindowStatus(QString)), this, SLOT(onMain(QString)));
        connect(plugin, SIGNAL(updatePluginStatus(QString, bool)), this,
            SLOT(onPluginStatus(QString, bool)));
        connect(plugin, SIGNAL(presetStoreFinished(bool)), this, SLOT(onStored(bool)));
    }

public slots:
    void onSend(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        sent << dev + ":" + QString::fromLatin1(bytes);
        events << "send " + QString::fromLatin1(bytes);
    }
    void onNoWait(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        noWait << dev + ":" + QString::fromLatin1(bytes);
    }
    void onAes67(QString dev, taDevice::e_dev_type, QByteArray bytes)
    {
        aes67 << dev + ":" + QString::fromLatin1(bytes.toHex());
    }
    void onLog(QString line) { log << line; }
    void onGui() { events << "gui"; }
    void onClose() { ++closeRequests; }
    void onTimeout() { ++timeouts; }
    void onMain(QString text) { mainStatus << text; }
    void onPluginStatus(QString text, bool highlight)
    {
        pluginStatus << qMakePair(text, highlight);
    }
    void onStored(bool ok) { storeResults << ok; }
};
