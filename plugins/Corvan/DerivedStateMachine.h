#pragma once

#include "AES67PluginQueryStateMachine.h"
#include "CorvanDataModel.h"

class JsonReplyDispatcher;

// The Corvan start-up query: 27 JSON reads, one at a time and in a fixed order, each reply
// stored whole in the window's data model (the mixer blocks copied into the mixer block).
class DerivedStateMachine : public AES67PluginQueryStateMachine
{
    Q_OBJECT
public:
    explicit DerivedStateMachine(QObject *parent);

    // Where the replies go: the window's store and the registries its dispatcher runs.
    void setTarget(corvan::DataModel *model, JsonReplyDispatcher *dispatcher);
    void setup() override;

    // The dispatcher's report of an accepted get or get_bin reply: the machine moves on only
    // when it answers the current step's path.
    void replyAccepted(const QString &param);
    QString waitingPath() const { return m_waitingPath; }

    static double versionFromString(const QString &text) { return corvan::versionFromString(text); }

    struct Step
    {
        const char *slot;
        const char *path;
        bool binary;
    };
    static const Step Steps[27];

signals:
    void skipStep();

public slots:
    void enter_info();
    void enter_dev_name();
    void enter_network_mode();
    void enter_ctrl_network();
    void enter_aes_network();
    void enter_flex_io();
    void enter_preset_usb();
    void enter_status();
    void enter_daisy_power();
    void enter_logic_in();
    void enter_logic_out();
    void enter_logic_out_ports();
    void enter_aes_audio_qos();
    void enter_aes_ptp_qos();
    void enter_aes_ptp();
    void enter_analog_in();
    void enter_analog_out();
    void enter_dsp_analog_in();
    void enter_dsp_aes67_in();
    void enter_dsp_usb_in();
    void enter_dsp_analog_out();
    void enter_dsp_aes67_out();
    void enter_dsp_usb_out();
    void enter_func_gen();
    void enter_bin_dsp_mixer_gains();
    void enter_bin_dsp_mixer_mutes();
    void enter_events();

private:
    void request(int row);

    corvan::DataModel *m_model = nullptr;
    JsonReplyDispatcher *m_dispatcher = nullptr;
    QString m_waitingPath;
};
