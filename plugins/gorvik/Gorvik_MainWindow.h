/*
 * Holds the state of one unit together with the widgets that show it. The plug-in brings in
 * replies and meter codes, the signals carry changes to the strip form, and the form's edits
 * return through onUiAnalogInStripChange. The form reads channelState by address, so that member
 * must outlive it.
 */
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

#include "DataModel.h"
#include "StatusData.h"

// Only pointers to these types are held, so declarations are enough; DataModel and StatusData are
// members by value and need their headers.
class TavroPlugin;
class Ui_Gorvik_MainWindow;

namespace Gorvik {
class AnalogInGainForm;
class DerivedStateMachine;
}
namespace MultiChannel {
class Frame;
}

// The control window of the 32-microphone-input unit.
class Gorvik_MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // A parent that is not a TavroPlugin leaves plugin null, and strip changes then send nothing.
    explicit Gorvik_MainWindow(QWidget *parent = nullptr);
    ~Gorvik_MainWindow() override;

    // Called by the plug-in for every reply of its device, before the request engine moves on.
    void recvVelmarAsciiMsg(QString deviceName, QByteArray reply);
    void handleMetering(QString deviceName, QVector<quint8> inputs, QVector<quint8> outputs);

    bool checkSnapshotInfo(QByteArray file);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray file);

    void startQueryStateMachine();
    void syncParamLock();

    Gorvik::DerivedStateMachine *queryMachine() const;
    // Returns a reference to the live state, which changes with later replies and edits; copy it
    // to keep a snapshot.
    const QJsonObject &state() const { return channelState; }
    quint32 pendingMutes() const { return pendingMuteAcks; }
    Gorvik::AnalogInGainForm *form() const { return gainForm; }

signals:
    void dataChanged();
    void meteringLevels(QByteArray levels);
    void muteAll(bool state);

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void onUiAnalogInStripChange(QPair<int, QPair<int, QVariant>> message);
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void on_lockp_checkBox_clicked(bool checked);
    void on_panel_lock_checkBox_clicked(bool checked);
    void on_unmute_all_pushButton_clicked(bool checked);
    void on_mute_all_pushButton_clicked(bool checked);
    void on_display_timeout_spinBox_valueChanged(int value);
    void on_pre_meter_radioButton_clicked(bool checked);
    void on_post_meter_button_radioButton_clicked(bool checked);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Runs once from the constructor, after setupUi and after gainForm is created.
    void initChannelData();
    void setAllMutes(bool on);

    QJsonObject channelState;
    Ui_Gorvik_MainWindow *ui;
    TavroPlugin *plugin;
    MultiChannel::Frame *frame = nullptr;
    Gorvik::DataModel dataModel;
    Gorvik::AnalogInGainForm *gainForm = nullptr;
    Gorvik::StatusData statusData;
    // Bit n - 1 stands for channel n; setAllMutes sets the mask and parseReply clears it as
    // answers arrive.
    quint32 pendingMuteAcks = 0;
};
