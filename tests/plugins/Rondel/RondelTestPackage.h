#pragma once

// What the updater's plug-in and end-to-end tests share: a Dante package whose plan is three
// control commands, and an answerer for the tool's file dialog.

#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

// Steps: "SET_STATUS UPDATING" and "SET_MODE 2" acknowledged, then "REBOOT" without.
inline QByteArray controlPackageManifest(const QString &headerVersion, const QString &maker,
    const QString &udpVersion = QStringLiteral("NA"))
{
    const QJsonObject h { { "HeaderVer", headerVersion }, { "ManufacturerID", maker },
        { "ProductID", "42" }, { "ProductVer", "1.2.4" }, { "ProductName", "Corvan" },
        { "Warning", "" }, { "RECOVER_DNT", QJsonArray { "NA", "NA" } },
        { "UDP_DNT", QJsonArray { udpVersion, "dnt.bin" } }, { "CON_DNT", QJsonArray { "NA", "NA" } },
        { "XUDP_DNT", QJsonArray {} }, { "XCON_DNT", QJsonArray {} },
        { "MCU_BIN", QJsonArray { "NA", "NA" } }, { "CMDS_BEFORE_DNT", QJsonArray {} },
        { "CMDS_AFTER_DNT", QJsonArray {} }, { "CMDS_BEFORE_MCU", QJsonArray {} },
        { "CMDS_AFTER_MCU", QJsonArray {} }, { "ProductType", "1" },
        { "XMOS_BIN", QJsonArray { "NA", "NA" } }, { "MIN_DEV_VERSIONS", QJsonArray { "NA", "NA" } } };
    const QJsonObject steps {
        { "1", QJsonObject { { "Control", QJsonArray { "SET_STATUS UPDATING", "SET_MODE 2" } } } },
        { "2", QJsonObject { { "Control", QJsonArray { QJsonObject { { "cmd", "REBOOT" } } } } } } };
    return QJsonDocument(QJsonObject { { "Header", h }, { "Update", QJsonObject { { "Steps", steps } } } })
        .toJson();
}

// Picks the file in the file dialog the moment it opens (or cancels it when file is empty).
class FilePicker : public QObject
{
public:
    FilePicker()
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || dialog->property("answered").toBool())
                return;
            dialog->setProperty("answered", true);
            titles << dialog->windowTitle();
            filters << dialog->nameFilters().join(";");
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        poll.start(5);
    }
    QString file;
    QStringList titles;
    QStringList filters;
    QTimer poll;
};
