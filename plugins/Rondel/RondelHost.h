#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QWidget>

class QModelIndex;
class QObject;
class RdkFile;
class rdk_JsonParser;

// What the package reader and the workers need of the updater window.
class RondelHost
{
public:
    virtual ~RondelHost() = default;
    virtual RdkFile *package() const = 0;
    virtual bool isForceChecked() const = 0;
    virtual bool isOverrideChecked() const = 0;
    // One line of the info log, through the window's plug-in.
    virtual void logLine(const QString &line) = 0;
    // The device table's view of the window: its reader, its run and the objects it wires.
    virtual rdk_JsonParser *getParser() const { return nullptr; }
    virtual bool rowsLocked() const { return false; }
    virtual bool isRunningRow(const QObject *) const { return false; }
    virtual void handleRowClick(const QModelIndex &) { }
    // Receiver of process_next, handleProgressVal and handleStepProgressVal.
    virtual QObject *windowObject() { return nullptr; }
    // The seven workers in creation order: control, Dante, MCU, AES67 MCU, AES67 XMOS, BIN,
    // control-device MCU.
    virtual QList<QObject *> workers() const { return {}; }
    // The plug-in's network interface index; read by the workers from their threads.
    virtual int netInterfaceIndex() const { return -1; }
    // A modal warning with one Ok button over the window.
    virtual void warn(const QString &title, const QString &text)
    {
        showWarning(dynamic_cast<QWidget *>(this), title, text);
    }

    static void showWarning(QWidget *parent, const QString &title, const QString &text)
    {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    }
};
