#pragma once

#include "SimpleIoProtocol.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QVector>

class PluginQueryStateMachine;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStatusBar;
class QTimer;
class TavroPlugin;
class VmLED;

namespace PanelKit {
class LevelPoll;
}

namespace SimpleIo {

// One data slot per QUERY key: received and not yet shown, and its value.
struct DataSlot
{
    bool valid = false;
    int value = 0;
};

// The window every adapter panel is: banner, start-up query, replies into the data slots and
// on to the controls, metering, debounced volumes and preset files. What differs per model is
// its ModelSpec; the controls are found in the form by their object names.
class AdapterWindow : public QMainWindow
{
    Q_OBJECT

public:
    AdapterWindow(const ModelSpec &spec, QWidget *parent);
    ~AdapterWindow() override;

    void recvVelmarAsciiMsg(QString dev_name, QByteArray bytes);
    void recvSnapshotData(QByteArray &out);
    void sendSnapshotData(QByteArray data);
    bool checkSnapshotInfo(QByteArray data);

    void applyPresetValue(const QString &key, const QString &value);
    Q_INVOKABLE void sendAllSettings();
    // The command of one parameter from its control's state; nothing outside the model.
    Q_INVOKABLE void sendParam(const QString &key);

    const ModelSpec &spec() const { return m_spec; }
    const QVector<DataSlot> &dataModel() const { return m_data; }
    static constexpr int volumeHoldMs = 250;

public slots:
    void handle_device_changed();
    void handle_query_finished();
    void on_close_pushButton_clicked();
    void on_identify_checkBox_clicked(bool checked);
    void on_refresh_pushButton_clicked();
    void update_gui();
    void updatePluginStatus(QString msg, bool highlight);
    void handleSmGetRequest(QString dev_name, QByteArray bytes);
    void queryAudioLevels();
    void on_lockp_checkBox_clicked(bool checked);
    void on_meters_enable_pushButton_clicked(bool checked);

protected:
    // Called by the model window once its form is set up.
    void initWidgetLists();
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Control
    {
        QComboBox *combo = nullptr;
        QCheckBox *box = nullptr;
        QRadioButton *on = nullptr; // pad: pro level
        QRadioButton *off = nullptr; // pad: consumer level
        QVector<QRadioButton *> radios; // a choice's buttons, one per table row
        QSlider *slider = nullptr;
        QLineEdit *levelText = nullptr;
        QTimer *timer = nullptr;
    };

    void startQueryStateMachine();
    QVector<QRadioButton *> radioGroup(const Param &p);
    void setLed(bool output, int index, quint8 state);
    int state(const Param &p) const;
    void show(const Param &p, int value, bool blockSignals);
    void setVolume(const Param &p, int value, bool blockSignals);
    template <typename T> T *child(const QString &name) const;

    const ModelSpec &m_spec;
    TavroPlugin *plugin = nullptr;
    QPointer<PluginQueryStateMachine> queryMachine;
    QVector<DataSlot> m_data;
    bool firstDeviceChange = true;
    bool queryFinished = false;
    QVector<VmLED *> inputLeds;
    QVector<VmLED *> outputLeds;
    QVector<QLineEdit *> inputNameEdits;
    QVector<QLineEdit *> inputStatusEdits;
    QVector<QLineEdit *> outputNameEdits;
    QVector<QLineEdit *> outputRouteEdits;
    QHash<QString, Control> controls; // by parameter key
    PanelKit::LevelPoll *levelPoll = nullptr;
    QWidget *pluginFrame = nullptr;
    QCheckBox *identifyBox = nullptr;
    QCheckBox *lockBox = nullptr;
    QAbstractButton *metersButton = nullptr;
};

} // namespace SimpleIo
