// The voice-cue page: enable and play requests, and the uploads the device fetches by TFTP
// from the PC while the upload dialog serves them.
#include "OxlenFensil_MainWindow.h"
#include "ui_OxlenFensil_MainWindow.h"

#include "TavroPlugin.h"
#include "UpdateDialog.h"
#include "VmTftp.h"
#include "taDevice.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QUrl>

using namespace Fensil;

namespace {

// Ties a cue to the target name sent in the upload request and to its built-in file under
// :/voice_cue/. The position in the table is the cue number that the button slots pass and that
// the enable and play paths carry, so reordering it would make buttons and device disagree: 2 is
// the success cue everywhere.
struct Cue
{
    const char *target;
    const char *defaultFile;
};
const Cue cues[4] = { { "VC_BT_PAIR", "def_pair_init.wav" }, { "VC_BT_END_PAIR", "def_pair_end.wav" },
    { "VC_BT_SUCCESS", "def_pair_success.wav" }, { "VC_BT_FAIL", "def_connect_failed.wav" } };

} // namespace

// Used both for the dialog's listener and for the address given to the device; the two must stay
// the same or the device asks on a port nobody serves.
quint16 OxlenFensil_MainWindow::voiceCueTftpPort = UpdateDialog::defaultPort;

void OxlenFensil_MainWindow::on_voice_cue_en_comboBox_currentIndexChanged(int) { }

// Cue 2 uses the path /system/voice_cue/2/enable. The cue number is not handed to
// setVoiceCueEnable, which has only the reply to tell it which cue to update.
void OxlenFensil_MainWindow::setCueEnable(int cue, bool checked)
{
    sendSetting(QStringLiteral("/system/voice_cue/%1/enable").arg(cue), checked,
        [this](const QJsonObject &r) { return setVoiceCueEnable(section(SystemVoiceCue), r); });
}

void OxlenFensil_MainWindow::playCue(int cue)
{
    sendControl(QStringLiteral("/control/voice_cue/%1/play").arg(cue));
}

void OxlenFensil_MainWindow::loadDefaultCue(int cue)
{
    // Level and status polling stay off during the upload; the helper ends each of its paths with
    // enterQuerying().
    m_levelTimer.stop();
    m_statusPollTimer.stop();
    if (m_plugin)
        m_plugin->clearVelmarAsciiPendingRequest();
    QFile file(QStringLiteral(":/voice_cue/%1").arg(QLatin1String(cues[cue].defaultFile)));
    // Stays empty if the file cannot be opened; the dialog then reports the failure once the
    // device asks for the file.
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    helper_load_user_vc_file(QLatin1String(cues[cue].defaultFile), QLatin1String(cues[cue].target), data);
}

void OxlenFensil_MainWindow::loadUserCue(int cue)
{
    // Stopped before the file dialog opens, because that dialog runs an event loop in which the
    // timers would go on firing.
    m_levelTimer.stop();
    m_statusPollTimer.stop();
    if (m_plugin)
        m_plugin->clearVelmarAsciiPendingRequest();
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Select WAV File"),
        QStandardPaths::writableLocation(QStandardPaths::MusicLocation), QStringLiteral("WAV (*.wav)"));
    // Nothing to send: polling starts again with a fresh read of the device.
    if (name.isEmpty()) {
        enterQuerying();
        return;
    }
    QFile file(name);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    helper_load_user_vc_file(name, QLatin1String(cues[cue].target), data);
}

void OxlenFensil_MainWindow::helper_load_user_vc_file(QString fileName, QString target, QByteArray data)
{
    // Refused before the device is told to fetch a file the upload could not serve.
    if (data.size() > UpdateDialog::maxImageBytes()) {
        UpdateDialog::showFailure(window());
        enterQuerying();
        return;
    }
    // Without a plugin there is no interface to look up, and -1 is passed instead.
    const QString pc = VmTftp::pcAddress(m_plugin ? m_plugin->netInterface() : -1).toString();
    // Without a PC address no URI can be formed, so the device is not asked to fetch anything.
    if (pc.isEmpty()) {
        enterQuerying();
        return;
    }
    // The constructor binds the port, so the listener exists before the device is told to fetch.
    // With no parent, the dialog is owned here and deleted below.
    auto *dialog = new UpdateDialog(nullptr, voiceCueTftpPort);
    dialog->setStyleSheet(styleSheet());
    dialog->setDevice(m_plugin ? m_plugin->device() : nullptr);
    dialog->setImage(fileName, data);
    // The device is told only the file's own name, so no local folder goes on the wire.
    const QString base = QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(fileName).fileName()));
    // The encoded name must be the last arg(): "my cue.wav" becomes "my%20cue.wav", and a later
    // arg() would take the %20 for a placeholder.
    const QJsonObject value { { "target", target },
        { "uri", QStringLiteral("tftp://%1:%2/%3").arg(pc).arg(voiceCueTftpPort).arg(base) } };
    // Queued before exec(), whose event loop then handles the device's read request.
    queueSet(QStringLiteral("/control/fwdl"), value, false);
    dialog->exec();
    delete dialog;
    enterQuerying();
}

void OxlenFensil_MainWindow::on_vc_pair_init_load_pushButton_clicked() { loadUserCue(0); }
void OxlenFensil_MainWindow::on_vc_pair_end_load_pushButton_clicked() { loadUserCue(1); }
void OxlenFensil_MainWindow::on_vc_pair_success_load_pushButton_clicked() { loadUserCue(2); }
void OxlenFensil_MainWindow::on_vc_connect_failed_load_pushButton_clicked() { loadUserCue(3); }
void OxlenFensil_MainWindow::on_vc_pair_init_play_pushButton_clicked() { playCue(0); }
void OxlenFensil_MainWindow::on_vc_pair_end_play_pushButton_clicked() { playCue(1); }
void OxlenFensil_MainWindow::on_vc_pair_success_play_pushButton_clicked() { playCue(2); }
void OxlenFensil_MainWindow::on_vc_connect_failed_play_pushButton_clicked() { playCue(3); }
void OxlenFensil_MainWindow::on_vc_pair_init_def_pushButton_clicked() { loadDefaultCue(0); }
void OxlenFensil_MainWindow::on_vc_pair_end_def_pushButton_clicked() { loadDefaultCue(1); }
void OxlenFensil_MainWindow::on_vc_pair_success_def_pushButton_clicked() { loadDefaultCue(2); }
void OxlenFensil_MainWindow::on_vc_connect_failed_def_pushButton_clicked() { loadDefaultCue(3); }
void OxlenFensil_MainWindow::on_vc_pair_init_en_checkBox_clicked(bool checked) { setCueEnable(0, checked); }
void OxlenFensil_MainWindow::on_vc_pair_end_en_checkBox_clicked(bool checked) { setCueEnable(1, checked); }
void OxlenFensil_MainWindow::on_vc_pair_success_en_checkBox_clicked(bool checked) { setCueEnable(2, checked); }
void OxlenFensil_MainWindow::on_vc_connect_failed_en_checkBox_clicked(bool checked) { setCueEnable(3, checked); }
