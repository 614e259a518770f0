/*
 * Declares the panel window that ties a serial or relayed link, a plugin and a data model to one
 * form. Incoming bytes enter at recvVelmarAsciiMsg and reach the widgets through update_gui, while
 * the on_... slots send commands the other way. The accessors expose the link, model, dialog and
 * timers to callers without giving up ownership.
 */
#pragma once

#include "BtPriorityPairingDialog.h"
#include "LarkProtocol.h"
#include "SerialPairingWindow.h"

#include <QPointer>
#include <QStringList>

class QLabel;
class QTimer;
class SerialLink;
class TavroPlugin;
class VelmarSamplePlugin;
namespace Ui {
class lark_MainWindow;
}

// The Lark Bluetooth audio bridge, reached over a COM port or relayed by a gateway panel.
class lark_MainWindow : public SerialPairingWindow
{
    Q_OBJECT
public:
    explicit lark_MainWindow(VelmarSamplePlugin *plugin);
    ~lark_MainWindow() override;

    SerialLink *link() const override { return m_link; }
    TavroPlugin *panelPlugin() const override { return m_plugin; }
    const lark::DataModel &model() const { return m_model; }
    // Null until the first query reply has created the dialog. A later query reply deletes it and
    // makes a new one, so callers should not keep the pointer.
    BtPairingAscii::BtPriorityPairingDialog *pairingDialog() const { return m_pairingDialog; }
    QTimer *pelkoLevelTimer() const { return m_pelkoTimer; }
    QTimer *auxLevelTimer() const { return m_auxTimer; }

public slots:
    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes) override;
    void handlePelkoConnection();
    void handleSignalStrengthTimeout();
    void queryConnectedDevName();
    void handle_pelko_vol_timer();
    void handle_aux_vol_timer();
    void helper_id(bool checked);
    // With force set, stored values are shown again even if they have not changed, which undoes a
    // setting the device refused.
    void update_gui(bool force);
    void update_gui() { update_gui(false); }

    // Qt connects these slots by name in setupUi, as on_<widget>_<signal>. Renaming a widget or a
    // slot alone breaks the link at run time with no compile error.
    void on_connect_pushButton_clicked();
    void on_firmware_update_pushButton_clicked();
    void on_bt_apply_pushButton_clicked(bool);
    void on_bt_name_lineEdit_editingFinished();
    void on_lockdown_checkBox_clicked();
    void on_activate_pairing_pushButton_clicked(bool);
    void on_bt_close_pushButton_clicked(bool);
    void on_clear_pairings_pushButton_clicked(bool);
    void on_pairing_priority_pushButton_clicked();
    void on_bt_audio_bridge_comboBox_currentIndexChanged(int index);
    void on_bt_connect_mode_comboBox_currentIndexChanged(int index);
    void on_stereo_radioButton_clicked(bool);
    void on_mono_radioButton_clicked(bool);
    void on_pelko_bt_vol_vmdial_parametersChanged();
    void on_pelko_aux_vol_vmdial_parametersChanged();
    void on_aux_vol_vmdial_parametersChanged();
    void on_avrcp_play_pushButton_clicked();
    void on_avrcp_pause_pushButton_clicked();
    void on_avrcp_prev_track_pushButton_clicked();
    void on_avrcp_next_track_pushButton_clicked();
    void on_avrcp_vol_dn_pushButton_clicked();
    void on_avrcp_vol_up_pushButton_clicked();
    void on_bt_sig_spinBox_valueChanged(int value);
    void on_id_pushButton_clicked(bool checked);
    void on_factory_reset_pushButton_clicked();
    void on_reboot_pushButton_clicked();
    // These empty slots do nothing on purpose of their own; the on_ ones still match a widget's
    // signal by name.
    void handleDevPluginDestroyed(QObject *) { }
    void on_com_port_comboBox_currentIndexChanged(int) { }
    void on_avrcp_tabWidget_currentChanged(int) { }
    void on_bt_name_lineEdit_selectionChanged() { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showConnected();
    void makePairingDialog();
    void dropPairingDialog();
    void showState(int state);
    void setSignalLamps(int dBm);
    QString deviceName() const;

    // Owned, and deleted in the destructor, which then sets it to null for eventFilter.
    Ui::lark_MainWindow *ui;
    // Not owned, and may be null: deviceName and the dialog code test it before use.
    TavroPlugin *m_plugin;
    SerialLink *m_link;
    lark::DataModel m_model;
    // A guarded pointer, as the dialog is also a child of the window and can be deleted by Qt.
    QPointer<BtPairingAscii::BtPriorityPairingDialog> m_pairingDialog;
    QStringList m_portNames;
    // The name field's text as last displayed, kept to detect real edits.
    QString m_lastNameText;
    QTimer *m_pelkoTimer;
    QTimer *m_auxTimer;
};
