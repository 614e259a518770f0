/*
 * Declares a Qt window that stands between one plugin object and a form of widgets. Text and meter
 * data enter through plain public methods, widget actions through slots. Device state is held by
 * value and offered outside by const reference. Slots named on_object_signal follow Qt's
 * connect-by-name pattern, which matches them to widgets by text at run time, so renaming one side
 * alone breaks the link without a compile error.
 */
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include "ChannelConfigTableWidget.h"
#include "DataModel.h"
#include "PanelKit.h"
#include "TolmProtocol.h"

class QMessageBox;
class QTableWidgetItem;
class QTimer;
class TavroPlugin;
class VmDspGain;

namespace Tolm {
class DerivedStateMachine;
}
namespace Ui {
// Shares its name with the window class, so the Ui qualifier is needed wherever the form type is
// meant.
class veyra_Tolm_MainWindow;
}

// The 128-channel Dante-to-line unit: receive meters, line in and outs, device setup and the
// channel table.
class veyra_Tolm_MainWindow : public QMainWindow, public ChannelTableHost
{
    Q_OBJECT

public:
    explicit veyra_Tolm_MainWindow(TavroPlugin *plugin);
    ~veyra_Tolm_MainWindow() override;

    void recvVelmarAsciiMsg(QString devName, QByteArray bytes);
    void handleMetering(QString dev, QVector<quint8> tx, QVector<quint8> rx);

    // Preset files: what the widgets show, the channel table in extended mode.
    bool checkSnapshotInfo(QByteArray xml);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray xml);
    void applySnapshotElement(const QString &name, const QString &value, int row);

    void readChannelTable();
    void writeChannelTable();
    void sendAllSettings();
    void setMetersDisabled(bool disabled);

    // Live views, not snapshots: the references follow later changes and stay valid as long as the
    // window exists.
    const Tolm::DataModel &dataModel() const { return model; }
    const Tolm::Exchange &exchange() const { return table; }
    // The pointer starts as null, so callers must test it.
    QMessageBox *waitBox() const { return pleaseWaitBox; }

    // ChannelTableHost
    bool findDanteDevice(const QString &name, QStringList *txChannels) const override;
    QString ownDeviceName() const override;
    bool stereoPairing() const override;
    void showDropRefusal(const QString &text) override;

signals:
    // Signals cannot be indexed like an array, so a meter number has to be mapped to its own
    // signal; there are 32 for receive and 4 for transmit.
    void rxmeter1Change(double);
    void rxmeter2Change(double);
    void rxmeter3Change(double);
    void rxmeter4Change(double);
    void rxmeter5Change(double);
    void rxmeter6Change(double);
    void rxmeter7Change(double);
    void rxmeter8Change(double);
    void rxmeter9Change(double);
    void rxmeter10Change(double);
    void rxmeter11Change(double);
    void rxmeter12Change(double);
    void rxmeter13Change(double);
    void rxmeter14Change(double);
    void rxmeter15Change(double);
    void rxmeter16Change(double);
    void rxmeter17Change(double);
    void rxmeter18Change(double);
    void rxmeter19Change(double);
    void rxmeter20Change(double);
    void rxmeter21Change(double);
    void rxmeter22Change(double);
    void rxmeter23Change(double);
    void rxmeter24Change(double);
    void rxmeter25Change(double);
    void rxmeter26Change(double);
    void rxmeter27Change(double);
    void rxmeter28Change(double);
    void rxmeter29Change(double);
    void rxmeter30Change(double);
    void rxmeter31Change(double);
    void rxmeter32Change(double);
    void txmeter1Change(double);
    void txmeter2Change(double);
    void txmeter3Change(double);
    void txmeter4Change(double);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void queryDevice();
    void handleLockStates();
    void on_close_pushButton_clicked(bool checked = false);
    // Qt emits clicked for user action but not for setChecked, so code can set the box without
    // running this slot.
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui_chan_mute_out(int n);
    void update_gui_chan_gain_out(int n);
    void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void output_params_changed();
    // itemChanged also fires when code alters an item, so filling the table runs this slot unless
    // the table's signals are blocked.
    void on_channel_config_tableWidget_itemChanged(QTableWidgetItem *item);
    void on_channel_config_tableWidget_itemClicked(QTableWidgetItem *item);
    void on_apply_ch_config_pushButton_clicked();
    void on_stereo_checkBox_clicked(bool checked);
    void on_clear_channel_config_pushButton_clicked();
    void on_front_panel_lock_checkBox_clicked(bool checked);
    void on_lockp_checkBox_clicked(bool checked);
    // Unlike clicked, valueChanged also fires when setValue changes the number from code.
    void on_display_timeout_spinBox_valueChanged(int value);
    // Clicking a radio button that is already selected still emits clicked with true, so this can
    // run without a change of mode.
    void on_extended_mode_radioButton_clicked(bool checked);
    void on_standard_mode_radioButton_clicked(bool checked);
    void on_lineout_1_vmdspgain_parametersChanged();
    void on_lineout_2_vmdspgain_parametersChanged();
    void on_hp_jack_detect_checkBox_clicked(bool checked);
    void on_line_in_pad_pushButton_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void emitRxMeter(int index, double dB);
    void sendOutputMute(int n);
    void sendOutputVolume(int n);
    void send(const QByteArray &command);
    void handleQueryReply(const QString &text, bool step);
    void handleStatusReply(const QByteArray &bytes);
    void handleReadReply(const QByteArray &bytes, const QString &text, bool answers);
    void handleWriteReply(const QString &text);
    void startExchange(Tolm::Exchange::Kind kind);
    void endExchange();
    void mirrorReceiveRoutes();
    void refreshTable();
    void updateChannelRowLabels();
    void setTableRow(int row, const QString &device, const QString &tx, const QString &display);
    QString txColumnText(const Tolm::ChannelEntry &e) const;
    Tolm::Slot rowSlot(int row) const;
    void setTxColumn(int row, const QString &device, int channelId);

    // Has no initialiser, unlike the raw pointers below, so the constructor must set it before a
    // method touches a widget.
    Ui::veyra_Tolm_MainWindow *ui;
    // QPointer turns null when the plugin object is destroyed, so test it before use.
    QPointer<TavroPlugin> plugin;
    Tolm::DerivedStateMachine *queryMachine = nullptr;
    Tolm::DataModel model;
    QMessageBox *pleaseWaitBox = nullptr;
    bool firstDeviceChange = true;
    bool queryFinished = false;
    // Despite the name this is no widget: it is the object that exchange() hands out.
    Tolm::Exchange table;
    // Both vectors start empty and hold raw pointers, so clearing them frees no gain control or
    // timer.
    QVector<VmDspGain *> lineOutGains;
    QVector<QTimer *> lineOutTimers;
    Tolm::StatusBlock status;
    PanelKit::MeteringSubscription metering;
};
