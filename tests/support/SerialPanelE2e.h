#pragma once

// What the end-to-end suites of the serial panels share: the simulated device on a
// pseudo-terminal, its firmware images and a run of the update dialog.

#include "BoxAnswerer.h"
#include "FileChooser.h"
#include "SimProcess.h"
#include "TestChild.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QtTest>

#include <functional>

// A firmware image with its header at offset: version 3.7, the product id, the maker id.
inline QByteArray serialFirmwareImage(int size, quint8 product, int offset)
{
    QByteArray img(size, '\0');
    for (int i = 0; i < size; ++i)
        img[i] = char((i * 7 + 1) % 251 + 1);
    img[offset] = 3;
    img[offset + 2] = 7;
    QByteArray pid(7, '\0');
    pid.append(char(product));
    img.replace(offset + 4, 8, pid);
    img.replace(offset + 16, 8, QByteArray("VelmarT\0", 8));
    return img;
}

inline bool writeSerialFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The simulator's serial device of one model, its log and its fault file.
class SerialSim
{
public:
    bool start(const QString &simDir, const QString &dir, const QString &model, const QStringList &settings = {})
    {
        link = dir + "/" + model + "-port";
        log = dir + "/" + model + "-serial.log";
        faultFile = dir + "/" + model + "-fault";
        setFault("");
        const QString ready = dir + "/" + model + "-ready";
        QStringList args{"-m", "tavro_sim.serial_device", "--link", link, "--model", model, "--log", log,
                         "--fault-file", faultFile, "--ready", ready};
        for (const QString &s : settings)
            args << "--set" << s;
        process.setWorkingDirectory(simDir);
        process.setOutputFile(dir + "/" + model + "-serial.out");
        process.start("/usr/bin/python3", args);
        if (!process.waitForStarted())
            return false;
        QDeadlineTimer deadline(20000);
        while (!QFile::exists(ready) && !deadline.hasExpired())
            QTest::qWait(20);
        return QFile::exists(ready);
    }
    void stop() { process.stop(); }
    // Every line the device read, CR included, in order.
    QStringList rx() const
    {
        QStringList out;
        for (const QJsonObject &o : simEvents(log, "rx"))
            out << o.value("line").toString();
        return out;
    }
    bool setFault(const QByteArray &fault) const { return writeSerialFile(faultFile, fault); }

    TestChild process;
    QString link, log, faultFile;
};

// One run of the modal update dialog, opened by open(): the other model's image is refused
// with warning, then the good image goes to the device. Checks as it goes; ran tells whether
// the dialog was met at all.
struct SerialUpdateRun
{
    QString title;
    QString warning;
    QString goodImage;
    QString otherImage;
    const SerialSim *sim = nullptr;
    BoxAnswerer *boxes = nullptr;
    bool ran = false;
    bool passed = false;

    void run(const std::function<void()> &open)
    {
        const int before = boxes->seen.size();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (ran || !dialog || dialog->objectName() != "UpdateDialog")
                return;
            ran = true;
            watch.stop();
            drive(dialog, before);
            QMetaObject::invokeMethod(dialog, "done", Qt::QueuedConnection, Q_ARG(int, 0));
        });
        watch.start(20);
        open();
    }

private:
    void drive(QWidget *dialog, int before)
    {
        auto *select = dialog->findChild<QPushButton *>("select_file_pushButton");
        auto *start = dialog->findChild<QPushButton *>("StartUpdate_pushButton");
        auto *close = dialog->findChild<QPushButton *>("close_pushButton");
        QCOMPARE(dialog->windowTitle(), title);
        // Every caption of the dialog shows its text whole.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
        QString chooserTitle;
        answerFileChooser(otherImage, &chooserTitle);
        select->click();
        QCOMPARE(chooserTitle, QString("Select BIN File"));
        QTRY_COMPARE_WITH_TIMEOUT(boxes->seen.size(), before + 1, 10000);
        QCOMPARE(boxes->seen.last().text, warning);
        QVERIFY(!start->isEnabled());
        answerFileChooser(goodImage, &chooserTitle);
        select->click();
        QCOMPARE(dialog->findChild<QLabel *>("major_ver_label")->text(), QString("3"));
        QCOMPARE(dialog->findChild<QLabel *>("minor_ver_label")->text(), QString("7"));
        QVERIFY(start->isEnabled());
        start->click();
        QVERIFY(!close->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!simEvents(sim->log, "update_done").isEmpty(), 90000);
        QTRY_VERIFY_WITH_TIMEOUT(close->isEnabled(), 30000);
        passed = true;
    }
};
