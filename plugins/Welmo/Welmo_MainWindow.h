/*
 * Declares the 32-channel attenuator window and the small helper that keeps the last request of
 * one control. Device traffic runs through signals and slots: connect, disconnect and request
 * signals go out, while connection changes and reply bytes come back through slots such as
 * handleResponse(). Fader slots and meter signals carry the channel in their names, whereas the
 * private helpers take it as a number. The Req_Data records travel as raw pointers, so ownership
 * has to be followed by hand across these calls.
 */
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include "AcmMessages.h"
#include "PanelKit.h"

class AcmSocketThread;
class MasterAttenDialog;
class QLineEdit;
class TavroPlugin;
class Ui_Welmo_MainWindow;
class VmDspGain;
// Declared ahead because TcpSendControl stores a pointer to the window before that class is
// defined.
class Welmo_MainWindow;

// Holds the last message of one control and hands it to the socket thread once.
class TcpSendControl : public QWidget
{
    Q_OBJECT

public:
    TcpSendControl(Welmo_MainWindow *window, int index);
    ~TcpSendControl() override;

    // Takes the record (freeing the one held before) and sends it once.
    void hold(Req_Data *record);
    // The record stays owned by this control and the next hold() frees it, so a caller must
    // neither delete the pointer nor keep it.
    const Req_Data *held() const { return m_held; }
    int index() const { return m_index; }

public slots:
    // Takes no record of its own, so hold() has to supply one first.
    void sendPacket();

private:
    Req_Data *m_held;
    Welmo_MainWindow *m_window;
    int m_index;
    QTimer *m_timer;
};

// The control window of the 32-channel attenuator. It keeps its own TCP connection to the
// device, polls the whole state in bursts and sends a set request for every change.
class Welmo_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit Welmo_MainWindow(QWidget *parent = nullptr);
    ~Welmo_MainWindow() override;

    void handleMetering(QString dev_name, QVector<quint8> first, QVector<quint8> second);
    // The bytes come in by value, so checking them cannot change the caller's array.
    bool checkSnapshotInfo(QByteArray bytes);
    // The result comes back through the caller's array, as there is no return value to report a
    // failure.
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray bytes);

    // Static, so a reading can be converted without a window; the argument covers 0 to 255.
    static double meterByteToDb(quint8 b);
    static bool validatePort(const QString &text);
    // Reports the stored flag without asking the socket.
    bool isConnected() const { return connected; }
    AcmSocketThread *socketThread() const { return thread; }
    MasterAttenDialog *masterDialog() const { return dialog; }

signals:
    // One signal per channel lets each meter connect directly to its own; emitMeterLevel() takes
    // the channel as a number, so a change in the channel count touches both.
    void meter1Change(double dB);
    void meter2Change(double dB);
    void meter3Change(double dB);
    void meter4Change(double dB);
    void meter5Change(double dB);
    void meter6Change(double dB);
    void meter7Change(double dB);
    void meter8Change(double dB);
    void meter9Change(double dB);
    void meter10Change(double dB);
    void meter11Change(double dB);
    void meter12Change(double dB);
    void meter13Change(double dB);
    void meter14Change(double dB);
    void meter15Change(double dB);
    void meter16Change(double dB);
    void meter17Change(double dB);
    void meter18Change(double dB);
    void meter19Change(double dB);
    void meter20Change(double dB);
    void meter21Change(double dB);
    void meter22Change(double dB);
    void meter23Change(double dB);
    void meter24Change(double dB);
    void meter25Change(double dB);
    void meter26Change(double dB);
    void meter27Change(double dB);
    void meter28Change(double dB);
    void meter29Change(double dB);
    void meter30Change(double dB);
    void meter31Change(double dB);
    void meter32Change(double dB);
    void acm_connect(QString host);
    void acm_disconnect();
    // Passes a raw pointer, so sender and receiver must agree on who frees the record, above all
    // if the connection is queued to another thread.
    void acm_append_request(Req_Data *req_data, uchar queue);

public slots:
    void handle_device_changed();
    void Connected(bool isConnected);
    void reSync(bool isEmpty);
    void syncFill();
    void socketError();
    void handleResponse(QByteArray message);
    void on_close_pushButton_clicked();
    void on_refresh_pushButton_clicked();
    void updatePluginStatus(QString msg, bool hightlight);
    void toggleMasterAttenDialog();
    // These names follow Qt's on_object_signal pattern for automatic connection. Renaming a form
    // widget or its slot alone breaks the link without a compile error.
    void on_vmdspgain_1_parametersChanged();
    void on_vmdspgain_2_parametersChanged();
    void on_vmdspgain_3_parametersChanged();
    void on_vmdspgain_4_parametersChanged();
    void on_vmdspgain_5_parametersChanged();
    void on_vmdspgain_6_parametersChanged();
    void on_vmdspgain_7_parametersChanged();
    void on_vmdspgain_8_parametersChanged();
    void on_vmdspgain_9_parametersChanged();
    void on_vmdspgain_10_parametersChanged();
    void on_vmdspgain_11_parametersChanged();
    void on_vmdspgain_12_parametersChanged();
    void on_vmdspgain_13_parametersChanged();
    void on_vmdspgain_14_parametersChanged();
    void on_vmdspgain_15_parametersChanged();
    void on_vmdspgain_16_parametersChanged();
    void on_vmdspgain_17_parametersChanged();
    void on_vmdspgain_18_parametersChanged();
    void on_vmdspgain_19_parametersChanged();
    void on_vmdspgain_20_parametersChanged();
    void on_vmdspgain_21_parametersChanged();
    void on_vmdspgain_22_parametersChanged();
    void on_vmdspgain_23_parametersChanged();
    void on_vmdspgain_24_parametersChanged();
    void on_vmdspgain_25_parametersChanged();
    void on_vmdspgain_26_parametersChanged();
    void on_vmdspgain_27_parametersChanged();
    void on_vmdspgain_28_parametersChanged();
    void on_vmdspgain_29_parametersChanged();
    void on_vmdspgain_30_parametersChanged();
    void on_vmdspgain_31_parametersChanged();
    void on_vmdspgain_32_parametersChanged();
    void on_master_mute_pushButton_clicked(bool checked);
    void on_master_atten_doubleSpinBox_valueChanged(double value);
    void on_req_port_lineEdit_editingFinished();
    void on_resp_port_lineEdit_editingFinished();
    void on_apply_port_confg_pushButton_clicked(bool checked);
    void on_identify_checkBox_clicked(bool checked);
    void on_lockp_checkBox_clicked(bool checked);
    void on_pre_meter_radioButton_clicked(bool checked);
    void on_post_meter_button_radioButton_clicked(bool checked);
    void update_gui();

protected:
    // Under Qt's rules, returning true stops the event before it reaches the watched object.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sendChannel(int n);
    void emitMeterLevel(int channel, double level);
    // The pointer lets one helper work with either port field, each having its own remembered
    // number in lastReqPort or lastRespPort.
    void checkPortField(QLineEdit *field, int *lastPort);
    void storePopupPosition();
    void setPorts(quint32 req, quint32 resp);
    QString deviceAddress() const;

    // This pointer and the others declared without an initial value must be set by the constructor
    // before any slot can use them.
    Ui_Welmo_MainWindow *ui;
    TavroPlugin *plugin;
    MasterAttenDialog *dialog;
    int popupX = 0;
    int popupY = 0;
    AcmSocketThread *thread;
    // Starts true, so the first device change is told apart from later ones.
    bool connectOnFirstChange = true;
    bool connected = false;
    TcpSendControl *masterControl;
    QVector<TcpSendControl *> channelControls;
    QVector<QLineEdit *> routeFields;
    QVector<VmDspGain *> faders;
    int lastReqPort = 0;
    int lastRespPort = 0;

    // Held by value, so PanelKit.h must provide the complete type. It is destroyed after the
    // destructor body but before Qt deletes the window's remaining child widgets.
    PanelKit::MeteringSubscription metering;
    bool inTimeoutBox = false;
    bool closeRequested = false;
};
