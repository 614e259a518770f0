/*
 * Declares a window that doubles as the RondelHost its parser and workers talk to: through that
 * interface it hands out the package, the parser, the row lock, the network interface index and
 * the log. Progress and replies come in through slots that take a device name rather than a row
 * pointer. The members hold the state of one run: the current row, the worker objects, the result
 * counters and the flags that say whether a run or a row lock is on.
 */
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QVector>
#include <atomic>

#include "RondelHost.h"
#include "taDevice.h"

class DevControlProc;
class DevUpdateProc;
class QThread;
class QTimer;
class RdkFile;
class RondelDev;
class TavroPlugin;
class rdk_JsonParser;

namespace Rondel {
class DevList;
class ProgressBarDelegate;
class ProgressLabelDelegate;
} // namespace Rondel

namespace Ui {
class Rondel_MainWindow;
}

// The multi-device firmware updater: a package, the devices it fits, and the run that
// updates the checked ones one after the other.
class Rondel_MainWindow : public QMainWindow, public RondelHost
{
    Q_OBJECT

public:
    explicit Rondel_MainWindow(QWidget *parent = nullptr);
    ~Rondel_MainWindow() override;

    void handleDevResponse(QString dev_name, QByteArray reply);

    DevControlProc *controlProc() const { return control; }
    QList<QObject *> workers() const override;
    bool isForceChecked() const override;
    bool isOverrideChecked() const override;
    bool rowsLocked() const override { return locked; }
    RdkFile *package() const override { return rdk; }
    void logLine(const QString &line) override;
    // Reads an atomic, so a worker thread may call this without a lock. The value is -1 until an
    // interface index has been stored.
    int netInterfaceIndex() const override { return netIndex.load(); }
    bool isRunningRow(const QObject *row) const override;
    QObject *windowObject() override { return this; }
    Rondel::DevList *deviceTable() const { return table; }

    // The pause before the first device, 500 ms; tests shorten it.
    static void setStartPause(int ms);

signals:
    void commandResponse(QString dev_name, QByteArray reply);

public slots:
    // Null until a package has been parsed, so callers test it first.
    rdk_JsonParser *getParser() const override { return parser; }
    void process_first();
    void process_next(RondelDev *row);
    void handleRowClick(const QModelIndex &idx) override;
    void handle_devices_changed();
    void handleProgressVal(QString name, int value);
    void handleStepProgressVal(QString name, int value);
    void handleNeedsPowerCycle(bool needed);
    void handleFrameworkDebug();
    void helperToSetForce();
    void clearStatus();
    void updatePluginStatus(QString text, bool highlight);
    void waitSendClose();
    void handleDevSendPluginCommand(QString name, taDevice::e_dev_type type, QByteArray bytes);

private slots:
    // The on_object_signal names follow the pattern that QMetaObject::connectSlotsByName looks up.
    // Where setupUi makes these connections, renaming a widget or a slot still compiles but drops
    // the connection.
    void on_select_file_pushButton_clicked();
    void on_clear_file_pushButton_clicked();
    void on_select_all_pushButton_clicked();
    void on_deselect_all_pushButton_clicked();
    void on_cancel_pushButton_clicked();
    void on_start_pushButton_clicked();
    void on_close_pushButton_clicked();
    void on_force_update_checkBox_clicked(bool checked);
    void on_override_checkBox_clicked(bool checked);

private:
    bool isLocked(RondelDev *row) const;
    bool anyChecked() const;
    void enableStartWhenChecked();
    void showStatus(const QString &text);
    void lockMessage(const QString &text);
    void setRunControls(bool running);
    void showResults();
    void rebuild();
    // A progress value of the named row, stored and shown when it changed.
    void storeRowValue(const QString &name, int value, int (RondelDev::*get)() const,
        void (RondelDev::*set)(int));

    Ui::Rondel_MainWindow *ui;
    // Turns null by itself when the plugin object is destroyed, so it needs a test before each
    // use.
    QPointer<TavroPlugin> plugin;
    // Kept as handles so that each connection can be cut on its own.
    QVector<QMetaObject::Connection> pluginConnections;
    Rondel::DevList *table = nullptr;
    Rondel::ProgressLabelDelegate *labelDelegate = nullptr;
    Rondel::ProgressBarDelegate *barDelegate = nullptr;
    // A plain pointer: unlike the plugin pointer it does not clear itself when its row is deleted.
    RondelDev *currentRow = nullptr;
    QString packagePath;
    // Null while no package is loaded; rdk_JsonParser::canExtract relies on that and tests it.
    RdkFile *rdk = nullptr;
    rdk_JsonParser *parser = nullptr;
    bool running = false;
    bool locked = false;
    DevControlProc *control = nullptr;
    // The list holds plain pointers, so clearing it deletes no worker.
    QList<DevUpdateProc *> imageWorkers;
    std::atomic<int> netIndex { -1 };
    QTimer *statusTimer = nullptr;
    int successful = 0;
    int failed = 0;
    bool powerCycle = false;
};
