#pragma once

#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <functional>

#include "PresloDevList.h"
#include "taDevice.h"

class QTimer;
class TavroPlugin;
namespace Ui {
class Preslo_MainWindow;
}

// The preset loader: one preset file into every checked device of its product, each through
// that device's own plug-in, one device after another.
class Preslo_MainWindow : public QMainWindow, public Preslo::ProductSource
{
    Q_OBJECT

public:
    explicit Preslo_MainWindow(TavroPlugin *plugin);
    ~Preslo_MainWindow() override;

    void handleDevResponse(QString dev, QByteArray reply);
    QString getProductName() const override { return productName; }
    Preslo::DevList *deviceTable() const { return table; }

    // Pauses of the run, in ms; tests shorten them.
    int handOverPauseMs = 2000;
    int loadedPauseMs = 500;
    int stepDelayMs = 500;
    // A device whose plug-in neither sends nor hears anything for this long has ended, failed;
    // one whose closing query went out this long ago has ended done, whatever it still sends.
    int stallMs = 30000;
    // A device that answers no request it had not answered before for this long, from the
    // hand-over until its closing query goes out, has failed, however busy it still is. The
    // environment's TAVRO_PRESLO_DEVICE_LIMIT_MS (a positive number of ms) sets it for test runs.
    int deviceLimitMs = 30000;
    // The open-file question (title, folder, filter); empty when cancelled. Tests answer it.
    std::function<QString(QWidget *, const QString &, const QString &, const QString &)> askFile;

signals:
    void commandResponse(QString dev, QByteArray reply);

public slots:
    void handleDevSendPluginCommand(QString dev, taDevice::e_dev_type type, QByteArray bytes);
    void handleDevSendPluginCommandNoWait(QString dev, taDevice::e_dev_type type, QByteArray bytes);
    void handleRowClick(const QModelIndex &index) override;
    void handle_devices_changed();
    void handle_preset_load_finished(bool ok);
    void handleTimeout();
    void handleDeviceLimit();
    void process_next();
    void update_gui();
    void sendQueryCommand();
    void clearStatus();
    void updatePluginStatus(QString msg, bool highlight);
    void waitSendClose();

private slots:
    void on_select_file_pushButton_clicked();
    void on_clear_file_pushButton_clicked();
    void on_select_all_pushButton_clicked();
    void on_deselect_all_pushButton_clicked();
    void on_cancel_pushButton_clicked();
    void on_start_pushButton_clicked();
    void on_close_pushButton_clicked();
    void on_enable_save_preset_checkBox_clicked(bool checked);
    void on_preset_comboBox_activated(int index);

private:
    void fillPresetCombo();
    void rebuildTable();
    // Says so while the file's model has no device on the network; the table alone is empty.
    void noteMissingDevices();
    void endDevice(bool done);
    // Whether this reply of the current device ends its run: the answer to the closing query.
    bool answersClosingQuery(const QByteArray &reply) const;
    void dropModelPlugin();
    void finishRun();
    void warn(const QString &text);
    void updateStartButton();
    void setRunControls(bool running);
    bool presetsShown() const;

    Ui::Preslo_MainWindow *ui;
    TavroPlugin *plugin;
    QPointer<PresloDev> currentRow;
    TavroPlugin *modelPlugin = nullptr;
    Preslo::DevList *table;
    QString fileName;
    QByteArray fileData;
    QString productName;
    bool running = false;
    bool queryPending = false;
    // The closing query has gone out to the device: only its own answer is still awaited.
    bool querySent = false;
    // The requests the current device has answered, each once: its progress.
    QSet<QByteArray> answered;
    QTimer *statusTimer;
    QString missingNote;
    QTimer *stallTimer;
    QTimer *deviceTimer;
    QList<QMetaObject::Connection> relays;
};
