#include "MicWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "DanteDevice.h"
#include "PanelKit.h"
#include "PluginPreset.h"
#include "PluginSnapshot.h"
#include "SnapshotFile.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VelmarSamplePlugin.h"
#include "VmLED.h"
#include "taDevice.h"

void noKeySpinBox::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}

namespace {

VmLED *makeLed(QWidget *parent, const QString &name, const QColor &colour = QColor())
{
    auto *led = new VmLED(parent);
    led->setObjectName(name);
    led->setDiameter(3.0);
    if (colour.isValid())
        led->setColor(colour);
    led->setState(false);
    return led;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

MicWindow::MicWindow(VelmarSamplePlugin *p, Mic::Variant variant, const char *objectName)
    : QMainWindow(p)
    , t(Mic::traits(variant))
    , plugin(p)
    , m_pollTimer(new QTimer(this))
{
    // One poll timer: a second schedule restarts it and never adds a chain.
    m_pollTimer->setSingleShot(true);
    m_pollTimer->setInterval(pollDelayMs);
    connect(m_pollTimer, &QTimer::timeout, this, &MicWindow::poll_leds);

    buildForm(objectName);
    greenResync = redResync = blueResync = QVector<bool>(t.channels, true);
    asip_widget->hide();
    for (VmLED *led : inputLeds)
        led->hide();
    if (t.variant == Mic::Variant::Jesko)
        identify_checkBox->hide();

    connect(plugin, &TavroPlugin::deviceChanged, this, &MicWindow::handle_device_changed, Qt::QueuedConnection);
    connect(plugin, &TavroPlugin::updateGuiData, this, &MicWindow::update_gui, Qt::DirectConnection);
    connect(plugin, &TavroPlugin::updatePluginStatus, this, &MicWindow::updatePluginStatus);
    updatePluginStatus(QStringLiteral("Device connected..."), false);
}

MicWindow::~MicWindow() = default;

void MicWindow::buildForm(const char *objectName)
{
    const bool jesko = t.variant == Mic::Variant::Jesko;
    const bool harlo = t.variant == Mic::Variant::Harlo;
    setObjectName(QLatin1String(objectName));
    resize(jesko ? 800 : 858, jesko ? 641 : 664);
    setWindowTitle(QStringLiteral("MainWindow"));

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    auto *pluginWidget = new QWidget(central);
    pluginWidget->setObjectName(QStringLiteral("plugin_widget"));
    centralLayout->addWidget(pluginWidget);
    auto *pluginLayout = new QVBoxLayout(pluginWidget);

    // Banner.
    auto *banner = new QFrame(pluginWidget);
    banner->setObjectName(QStringLiteral("banner_frame"));
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setSpacing(0);
    bannerRow->setContentsMargins(0, 2, 0, 2);
    bannerRow->addStretch();
    auto *imgWidget = new QWidget(banner);
    imgWidget->setObjectName(QStringLiteral("dev_img_widget"));
    imgWidget->setMaximumSize(185, 84);
    imgWidget->setMinimumSize(175, 84);
    auto *imgLayout = new QVBoxLayout(imgWidget);
    imgLayout->setContentsMargins(0, 0, 0, 0);
    auto *image = new QWidget(imgWidget);
    image->setObjectName(QStringLiteral("dev_image"));
    image->setMinimumSize(175, 84);
    image->setStyleSheet(jesko ? QStringLiteral("image: url(:/images/images/jesko.png);")
                               : QStringLiteral("image: url(:/images/images/TVRP_Harlo_img.png);"));
    imgLayout->addWidget(image);
    bannerRow->addWidget(imgWidget);
    bannerRow->addStretch();

    auto *info = new QGroupBox(QStringLiteral("  Device Info "), banner);
    info->setObjectName(QStringLiteral("banner_groupBox"));
    // Room for four rows of the default font; narrower or lower clips the texts.
    info->setMinimumWidth(420);
    info->setMaximumSize(440, 128);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->setSpacing(0);
    infoLayout->setContentsMargins(5, 20, 5, 0);
    auto *bannerFrame = new QFrame(info);
    bannerFrame->setObjectName(QStringLiteral("Banner"));
    bannerFrame->setMaximumHeight(116);
    infoLayout->addWidget(bannerFrame);
    auto *cols = new QHBoxLayout(bannerFrame);
    cols->setContentsMargins(-1, 9, -1, 0);
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    const char *captions[] = { "model_label", "dev_label", "ip_label", "mac_label" };
    const char *captionTexts[] = { "Model:", "Name:  ", "IP:  ", "MAC:  " };
    const char *values[] = { "dev_model", "dev_name", "dev_ip", "dev_mac" };
    QLabel *valueLabels[4];
    for (int r = 0; r < 4; ++r) {
        QLabel *c = makeLabel(bannerFrame, QLatin1String(captions[r]), QLatin1String(captionTexts[r]));
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valueLabels[r] = makeLabel(bannerFrame, QLatin1String(values[r]), QStringLiteral("TextLabel"));
        valueLabels[r]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (r > 0)
            valueLabels[r]->setFixedWidth(130);
        grid->addWidget(c, r, 0);
        grid->addWidget(valueLabels[r], r, 1);
    }
    dev_model = valueLabels[0];
    dev_name = valueLabels[1];
    dev_ip = valueLabels[2];
    dev_mac = valueLabels[3];
    cols->addLayout(grid);

    auto *lockCol = new QVBoxLayout;
    auto *lockRow = new QHBoxLayout;
    lockRow->setSpacing(3);
    danteLock_image = new QPushButton(bannerFrame);
    danteLock_image->setObjectName(QStringLiteral("danteLock_image"));
    danteLock_image->setEnabled(false);
    danteLock_image->setFlat(true);
    danteLock_image->setFixedSize(16, 18);
    danteLock_image_label = makeLabel(bannerFrame, QStringLiteral("danteLock_image_label"), QStringLiteral("Dante Lock"));
    danteLock_image_label->setMinimumHeight(18);
    lockRow->addWidget(danteLock_image);
    lockRow->addWidget(danteLock_image_label);
    lockCol->addLayout(lockRow);
    lockCol->addSpacing(13);
    lockp_checkBox = new QCheckBox(QStringLiteral("Parameter Lock"), bannerFrame);
    lockp_checkBox->setObjectName(QStringLiteral("lockp_checkBox"));
    auto *lockpRow = new QHBoxLayout;
    lockpRow->addSpacing(3);
    lockpRow->addWidget(lockp_checkBox);
    lockCol->addLayout(lockpRow);
    cols->addLayout(lockCol);
    cols->addSpacing(6);
    auto *idCol = new QVBoxLayout;
    identify_checkBox = new QCheckBox(QStringLiteral("Identify"), bannerFrame);
    identify_checkBox->setObjectName(QStringLiteral("identify_checkBox"));
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), bannerFrame);
    refresh->setObjectName(QStringLiteral("refresh_pushButton"));
    refresh->setMaximumWidth(72);
    idCol->addWidget(identify_checkBox);
    idCol->addWidget(refresh);
    cols->addLayout(idCol);
    bannerRow->addWidget(info);

    auto *closeCol = new QVBoxLayout;
    auto *closeButton = new QPushButton(banner);
    closeButton->setObjectName(QStringLiteral("close_pushButton"));
    closeButton->setIcon(QIcon(QStringLiteral(":/images/images/delete.jpg")));
    closeCol->addWidget(closeButton);
    closeCol->addSpacing(55);
    bannerRow->addLayout(closeCol);
    pluginLayout->addWidget(banner);

    // Device area.
    plugin_frame = new QFrame(pluginWidget);
    plugin_frame->setObjectName(QStringLiteral("plugin_frame"));
    auto *frameLayout = new QVBoxLayout(plugin_frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    pluginLayout->addWidget(plugin_frame);

    auto *inputsBox = new QGroupBox(QStringLiteral("MIC Inputs"), plugin_frame);
    inputsBox->setObjectName(QStringLiteral("groupBox"));
    auto *inputsRow = new QHBoxLayout(inputsBox);
    inputsRow->setContentsMargins(-1, 24, -1, -1);
    const char *txCaptions[] = { "label_2", "label_3", "label_4", "label_5" };
    const char *statusCaptions[] = { "label", "label_6", "label_7", "label_8" };
    for (int n = 1; n <= t.inputs; ++n) {
        auto *g = new QGroupBox(QStringLiteral("MIC IN %1").arg(n), inputsBox);
        g->setObjectName(QStringLiteral("groupBox_%1").arg(n + 2));
        auto *v = new QVBoxLayout(g);
        v->setContentsMargins(-1, 22, -1, -1);
        auto *row = new QHBoxLayout;
        row->addWidget(makeLabel(g, QLatin1String(txCaptions[n - 1]), QStringLiteral("Dante TX:")));
        row->addStretch();
        VmLED *led = makeLed(g, QStringLiteral("in_%1_signal_vmled").arg(n));
        row->addWidget(led);
        inputLeds << led;
        v->addLayout(row);
        auto *name = new QLineEdit(g);
        name->setObjectName(QStringLiteral("in_%1_name_lineEdit").arg(n));
        name->setReadOnly(true);
        v->addWidget(name);
        channelNameEdits << name;
        if (t.hasArmC) {
            auto *pp = new QCheckBox(QStringLiteral("Phantom Power"), g);
            pp->setObjectName(QStringLiteral("in_%1_phantom_checkBox").arg(n));
            v->addWidget(pp);
            phantomBoxes << pp;
            connect(pp, &QCheckBox::clicked, this, [this, n] { sendPhantomPower(n); });
        }
        v->addWidget(makeLabel(g, QLatin1String(statusCaptions[n - 1]), QStringLiteral("Dante TX Channel Status")));
        auto *rx = new QLineEdit(g);
        rx->setObjectName(QStringLiteral("in_%1_lineEdit").arg(n));
        rx->setReadOnly(true);
        v->addWidget(rx);
        rxCountEdits << rx;
        inputsRow->addWidget(g);
    }
    frameLayout->addWidget(inputsBox);

    auto *ledBox = new QGroupBox(jesko ? QStringLiteral("LED Control") : QStringLiteral("LED / ARM-C Configuration"),
        plugin_frame);
    ledBox->setObjectName(QStringLiteral("groupBox_2"));
    auto *ledLayout = new QVBoxLayout(ledBox);
    ledLayout->setContentsMargins(-1, 22, -1, -1);
    auto *configRow = new QHBoxLayout;
    asip_widget = new QWidget(ledBox);
    asip_widget->setObjectName(QStringLiteral("asip_widget"));
    auto *asipOuter = new QVBoxLayout(asip_widget);
    asipOuter->setSpacing(6);
    asipOuter->setContentsMargins(0, 0, 0, 0);
    auto *asipRow = new QHBoxLayout;
    asipRow->addWidget(makeLabel(asip_widget, QStringLiteral("label_23"), QStringLiteral("Async IP:")));
    asip_ip_lineEdit = new QLineEdit(QStringLiteral("123.123.123.123"), asip_widget);
    asip_ip_lineEdit->setObjectName(QStringLiteral("asip_ip_lineEdit"));
    asip_ip_lineEdit->setMaximumWidth(112);
    asip_ip_lineEdit->setMaxLength(15);
    asip_port_lineEdit = new QLineEdit(QStringLiteral("50505"), asip_widget);
    asip_port_lineEdit->setObjectName(QStringLiteral("asip_port_lineEdit"));
    asip_port_lineEdit->setMaximumWidth(52);
    asip_port_lineEdit->setMaxLength(5);
    asip_apply_pushButton = new QPushButton(QStringLiteral("Apply"), asip_widget);
    asip_apply_pushButton->setObjectName(QStringLiteral("asip_apply_pushButton"));
    asip_apply_pushButton->setMaximumWidth(56);
    asipRow->addWidget(asip_ip_lineEdit);
    asipRow->addWidget(asip_port_lineEdit);
    asipRow->addWidget(asip_apply_pushButton);
    asipOuter->addLayout(asipRow);
    configRow->addWidget(asip_widget);
    configRow->addStretch();
    if (t.hasArmC) {
        configRow->addWidget(makeLabel(ledBox, QStringLiteral("label_21"), QString()));
        arm_c_checkbox = new QCheckBox(QStringLiteral("ARM-C Control:"), ledBox);
        arm_c_checkbox->setObjectName(QStringLiteral("arm_c_checkbox"));
        arm_c_checkbox->setLayoutDirection(Qt::RightToLeft);
        connect(arm_c_checkbox, &QCheckBox::clicked, this, [this] { sendArmC(); });
        configRow->addWidget(arm_c_checkbox);
        configRow->addSpacing(33);
        configRow->addWidget(makeLabel(ledBox, QStringLiteral("label_22"), QStringLiteral("Switch ID:")));
        switch_id_lineEdit = new QLineEdit(ledBox);
        switch_id_lineEdit->setObjectName(QStringLiteral("switch_id_lineEdit"));
        switch_id_lineEdit->setReadOnly(true);
        switch_id_lineEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        configRow->addWidget(switch_id_lineEdit);
    }
    ledLayout->addLayout(configRow);

    auto *switchesRow = new QHBoxLayout;
    const char *ledCaptions[] = { "label_9", "label_12", "label_14", "label_16" };
    const char *switchCaptions[] = { "label_17", "label_18", "label_19", "label_20" };
    const char *levelCaptions[] = { "label_10", "label_11", "label_13", "label_15" };
    const QColor green(0, 214, 0), blue(0, 0, 255), yellow(255, 237, 36);
    for (int n = 1; n <= t.channels; ++n) {
        auto *g = new QGroupBox(harlo ? QStringLiteral("CH 32 - %1").arg(n) : QStringLiteral("TS - %1").arg(n), ledBox);
        g->setObjectName(QStringLiteral("groupBox_%1").arg(jesko ? 15 : n + 10));
        auto *v = new QVBoxLayout(g);
        v->setContentsMargins(-1, 22, -1, -1);
        auto *capRow = new QHBoxLayout;
        capRow->addStretch();
        capRow->addWidget(makeLabel(g, QLatin1String(ledCaptions[n - 1]), QStringLiteral("LED Status")));
        capRow->addStretch();
        v->addLayout(capRow);

        auto *stateRow = new QHBoxLayout;
        stateRow->addStretch();
        auto addState = [&](const char *colour, const QColor &c, QVector<QCheckBox *> &boxes, QVector<VmLED *> &leds,
                            char code) {
            auto *box = new QCheckBox(g);
            box->setObjectName(QStringLiteral("ch_32_%1_%2_checkBox").arg(n).arg(QLatin1String(colour)));
            box->setLayoutDirection(Qt::RightToLeft);
            VmLED *led = makeLed(g, QStringLiteral("ch_32_%1_%2_vmled").arg(n).arg(QLatin1String(colour)), c);
            auto *pair = new QHBoxLayout;
            pair->setSpacing(5);
            pair->addWidget(box);
            pair->addWidget(led);
            stateRow->addLayout(pair);
            boxes << box;
            leds << led;
            connect(box, &QCheckBox::clicked, this, [this, n, code] { sendState(n, code); });
        };
        addState("red", QColor(), redBoxes, redLeds, 'R');
        stateRow->addSpacing(6);
        addState("green", green, greenBoxes, greenLeds, 'G');
        if (t.hasBlue) {
            stateRow->addSpacing(6);
            addState("blue", blue, blueBoxes, blueLeds, 'B');
        }
        stateRow->addStretch();
        v->addLayout(stateRow);

        auto *swRow = new QHBoxLayout;
        swRow->addStretch();
        swRow->addWidget(makeLabel(g, QLatin1String(switchCaptions[n - 1]), QStringLiteral("Switch Status")));
        swRow->addSpacing(6);
        for (int s = 1; s <= t.switchesPerChannel; ++s) {
            const QString name = t.switchesPerChannel == 3 ? QStringLiteral("ch_32_%1_switch_%2_vmled").arg(n).arg(s)
                                                           : QStringLiteral("ch_32_%1_switch_vmled").arg(n);
            VmLED *led = makeLed(g, name, yellow);
            swRow->addWidget(led);
            switchLeds << led;
        }
        swRow->addStretch();
        v->addLayout(swRow);

        auto *line = new QFrame(g);
        line->setObjectName(n == 1 ? QStringLiteral("line") : QStringLiteral("line_%1").arg(n));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setLineWidth(6);
        v->addWidget(line);

        auto *lvlCap = new QHBoxLayout;
        lvlCap->addStretch();
        lvlCap->addWidget(makeLabel(g, QLatin1String(levelCaptions[n - 1]),
            harlo ? QStringLiteral("Brightness") : jesko ? QStringLiteral("Color Value") : QStringLiteral("RGB Value")));
        lvlCap->addStretch();
        v->addLayout(lvlCap);

        auto *spinRow = new QHBoxLayout;
        auto addSpin = [&](const char *colour, const char *prefix, QVector<QSpinBox *> &spins, char code) {
            QSpinBox *spin = harlo ? new noKeySpinBox(g) : new QSpinBox(g);
            spin->setObjectName(QStringLiteral("ch_32_%1_%2_spinBox").arg(n).arg(QLatin1String(colour)));
            spin->setPrefix(QLatin1String(prefix));
            if (harlo) {
                spin->setRange(10, 100);
                spin->setSingleStep(10);
                spin->setSuffix(n == 3 && code == 'R' ? QStringLiteral(" %") : QStringLiteral("%"));
                spin->setValue(100);
            } else {
                spin->setRange(0, 255);
                spin->setValue(255);
            }
            spinRow->addWidget(spin);
            spins << spin;
            if (harlo)
                connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, n, code] { sendLevel(n, code); });
            else
                connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, n] { sendRgbLevels(n); });
        };
        addSpin("red", "R:", redSpins, 'R');
        addSpin("green", "G:", greenSpins, 'G');
        if (t.hasBlue)
            addSpin("blue", "B:", blueSpins, 'B');
        v->addLayout(spinRow);
        switchesRow->addWidget(g);
    }
    ledLayout->addLayout(switchesRow);
    frameLayout->addWidget(ledBox);

    setCentralWidget(central);
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menubar"));
    bar->setGeometry(0, 0, width(), 21);
    setMenuBar(bar);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(status);

    connect(closeButton, &QPushButton::clicked, this, &MicWindow::on_close_pushButton_clicked);
    connect(identify_checkBox, &QCheckBox::clicked, this, &MicWindow::on_identify_checkBox_clicked);
    connect(refresh, &QPushButton::clicked, this, &MicWindow::on_refresh_pushButton_clicked);
    connect(lockp_checkBox, &QCheckBox::clicked, this, &MicWindow::on_lockp_checkBox_clicked);
    connect(asip_ip_lineEdit, &QLineEdit::textChanged, this, &MicWindow::on_asip_ip_lineEdit_textChanged);
    connect(asip_port_lineEdit, &QLineEdit::textChanged, this, &MicWindow::on_asip_port_lineEdit_textChanged);
    connect(asip_apply_pushButton, &QPushButton::clicked, this, &MicWindow::on_asip_apply_pushButton_clicked);
}

void MicWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    handle_device_changed();
}

void MicWindow::handle_device_changed()
{
    taDevice *device = plugin->device();
    if (!device)
        return;
    dev_model->setText(device->model());
    dev_name->setText(plugin->deviceName());
    dev_ip->setText(device->address().toString());
    dev_mac->setText(device->macAddress());
    PanelKit::updateLockIndicators({ danteLock_image, danteLock_image_label, lockp_checkBox }, device);
    // Only a Dante record carries TX names and flows.
    if (DanteDevice *dante = PanelKit::danteRecord(device)) {
        const QVector<QString> names = dante->txChannelNames();
        const QVector<int> flows = dante->txFlows();
        for (int i = 0; i < inputLeds.size(); ++i) {
            if (i < names.size())
                PanelKit::setElidedLineEditText(channelNameEdits[i], names.at(i));
            PanelKit::setElidedLineEditText(rxCountEdits[i],
                i < flows.size() ? QStringLiteral("%1 Rx Device(s)").arg(flows.at(i)) : QStringLiteral("None"));
        }
    }
    if (firstDeviceChange) {
        firstDeviceChange = false;
        on_refresh_pushButton_clicked();
    }
    PanelKit::syncParamLock(device, lockp_checkBox, plugin_frame);
}

void MicWindow::on_close_pushButton_clicked()
{
    PanelKit::closePanel(this, plugin, identify_checkBox);
}

void MicWindow::on_identify_checkBox_clicked(bool checked)
{
    PanelKit::sendIdentify(plugin, checked);
}

void MicWindow::on_refresh_pushButton_clicked()
{
    greenResync.fill(true);
    redResync.fill(true);
    blueResync.fill(true);
    queryDevice();
}

void MicWindow::queryDevice()
{
    if (!plugin->device())
        return;
    for (const QByteArray &q : Mic::startupQueryList(t.variant))
        plugin->queueAsciiGet(plugin->deviceName(), q);
    schedulePoll();
}

void MicWindow::schedulePoll()
{
    m_pollTimer->start();
}

void MicWindow::poll_leds()
{
    if (plugin->device())
        plugin->sendAsciiNoWait(plugin->deviceName(), Mic::pollCommand(t.variant));
}

void MicWindow::send(const QByteArray &command, bool changed)
{
    plugin->queueAsciiSet(plugin->deviceName(), command, changed);
}

void MicWindow::sendPhantomPower(int n)
{
    send(Mic::phantomCommand(n, phantomBoxes.at(n - 1)->isChecked()), true);
}

void MicWindow::sendArmC()
{
    send(Mic::armCCommand(arm_c_checkbox->isChecked()), true);
}

void MicWindow::sendState(int n, char colour)
{
    const QVector<QCheckBox *> &boxes = colour == 'R' ? redBoxes : colour == 'G' ? greenBoxes : blueBoxes;
    send(Mic::stateCommand(t.variant, n, colour, boxes.at(n - 1)->isChecked()), false);
}

void MicWindow::sendRgbLevels(int n)
{
    send(Mic::rgbCommand(n, redSpins.at(n - 1)->value(), greenSpins.at(n - 1)->value(), blueSpins.at(n - 1)->value()),
        false);
}

void MicWindow::sendLevel(int n, char colour)
{
    QSpinBox *spin = colour == 'R' ? redSpins.at(n - 1) : greenSpins.at(n - 1);
    send(Mic::brightnessCommand(n, colour, spin->value()), true);
}

void MicWindow::on_lockp_checkBox_clicked(bool)
{
    PanelKit::sendParamLock(plugin, lockp_checkBox, plugin_frame);
}

void MicWindow::on_asip_ip_lineEdit_textChanged(QString)
{
    asip_apply_pushButton->setEnabled(true);
}

void MicWindow::on_asip_port_lineEdit_textChanged(QString text)
{
    const QString clamped = Mic::clampedPortText(text);
    if (!clamped.isNull()) {
        const bool was = asip_port_lineEdit->blockSignals(true);
        asip_port_lineEdit->setText(clamped);
        asip_port_lineEdit->blockSignals(was);
    }
    asip_apply_pushButton->setEnabled(true);
}

void MicWindow::on_asip_apply_pushButton_clicked(bool)
{
    const QString ip = asip_ip_lineEdit->text();
    const QString port = asip_port_lineEdit->text();
    if (!Mic::validAsyncIp(ip)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid IP address"),
            QStringLiteral("The IP address entered is invalid.\nPlease correct the IP address and re-submit.\n"),
            QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    } else if (!Mic::validAsyncPort(port)) {
        // A port the device cannot read is not sent.
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Invalid port"),
            QStringLiteral("The port entered is invalid.\nPlease enter a port from 0 to 65535 and re-submit.\n"),
            QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    } else {
        send(Mic::asyncIpCommand(ip, port), false);
    }
    asip_apply_pushButton->setEnabled(false);
}

void MicWindow::recvVelmarAsciiMsg(QString, QByteArray bytes)
{
    taDevice *device = plugin->device();
    DanteDevice *dante = PanelKit::danteRecord(device);
    const Mic::ReplyEffects fx = Mic::handleReply(t.variant, bytes, dante ? dante->commandTransport() : 0, dataModel);
    if (fx.showAsyncIp) {
        asyncIpAvailable = true;
        asip_widget->show();
    }
    if (fx.syncFrame && device)
        plugin_frame->setEnabled(!device->paramLock());
    if (fx.setLock && device)
        device->setParamLock(fx.lock);
    if (fx.schedulePoll)
        schedulePoll();
    if (fx.refresh)
        on_refresh_pushButton_clicked();
    // Poll answers bypass the request engine, so no updateGuiData follows them.
    if (fx.pollReply)
        update_gui();
}

void MicWindow::update_gui()
{
    int v;
    QString text;
    if (dataModel.identify.take(&v))
        identify_checkBox->setChecked(v != 0);
    for (int i = 0; i < phantomBoxes.size(); ++i)
        if (dataModel.phantom[i].take(&v))
            phantomBoxes[i]->setChecked(v != 0);
    if (arm_c_checkbox && dataModel.armC.take(&v))
        arm_c_checkbox->setChecked(v != 0);
    if (switch_id_lineEdit && dataModel.switchId.take(&text)) {
        const bool was = switch_id_lineEdit->blockSignals(true);
        switch_id_lineEdit->setText(text);
        switch_id_lineEdit->blockSignals(was);
    }
    auto led = [&v](Mic::IntEntry &e, QVector<bool> &resync, int i, QCheckBox *box, VmLED *ind) {
        if (!e.take(&v))
            return;
        if (resync[i]) {
            resync[i] = false;
            box->setChecked(v != 0);
        }
        ind->setState(v != 0);
    };
    for (int i = 0; i < t.channels; ++i) {
        led(dataModel.ledGreen[i], greenResync, i, greenBoxes[i], greenLeds[i]);
        led(dataModel.ledRed[i], redResync, i, redBoxes[i], redLeds[i]);
        if (t.hasBlue)
            led(dataModel.ledBlue[i], blueResync, i, blueBoxes[i], blueLeds[i]);
        for (int s = 0; s < t.switchesPerChannel; ++s)
            if (dataModel.switchState[i][s].take(&v))
                switchLeds[i * t.switchesPerChannel + s]->setState(v != 0);
    }
    auto level = [&v](Mic::IntEntry &e, QSpinBox *spin) {
        if (!e.take(&v))
            return;
        const bool was = spin->blockSignals(true);
        spin->setValue(v);
        spin->blockSignals(was);
    };
    for (int i = 0; i < t.channels; ++i) {
        level(dataModel.levelGreen[i], greenSpins[i]);
        level(dataModel.levelRed[i], redSpins[i]);
        if (t.hasBlue)
            level(dataModel.levelBlue[i], blueSpins[i]);
    }
    if (asyncIpAvailable && dataModel.asyncIp.take(&text)) {
        const QStringList parts = text.split(QLatin1Char(':'));
        const bool wasIp = asip_ip_lineEdit->blockSignals(true);
        asip_ip_lineEdit->setText(parts.at(0));
        asip_ip_lineEdit->blockSignals(wasIp);
        // Without ":" the port field keeps its text.
        if (parts.size() > 1) {
            const bool wasPort = asip_port_lineEdit->blockSignals(true);
            asip_port_lineEdit->setText(parts.at(1));
            asip_port_lineEdit->blockSignals(wasPort);
        }
        asip_apply_pushButton->setDisabled(true);
    }
}

void MicWindow::updatePluginStatus(QString msg, bool hightlight)
{
    PanelKit::updatePluginStatus(statusBar(), msg, hightlight);
}

bool MicWindow::checkSnapshotInfo(const QByteArray &bytes)
{
    taDevice *device = plugin->device();
    if (!device || !plugin->factory())
        return false;
    return Mic::checkHeader(t.variant, bytes, device->model(), plugin->factory()->minMcuVersion());
}

void MicWindow::recvSnapshotData(QByteArray &out)
{
    taDevice *device = plugin->device();
    TavroSnapshot::Info info;
    info.fileVersion = QLatin1String(t.fileVersion);
    info.productId = plugin->factory() ? plugin->factory()->productId() : QString();
    info.productName = device ? device->model() : QString();
    info.mcuVersion = TavroSnapshot::deviceVersionText(plugin, device ? device->mcuVersion() : 0);
    TavroSnapshot::Writer w(&out, info);
    const QStringList keys = Mic::presetKeys(t.variant);
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("PP")))
            w.element(key, phantomBoxes.at(key.mid(2).toInt() - 1)->isChecked() ? "ON" : "OFF");
        else if (key == QLatin1String("ARM_C"))
            w.element(key, arm_c_checkbox->isChecked() ? "ON" : "OFF");
        else {
            // CH32B_<n><c> or CH<n>_<c>
            const int n = t.variant == Mic::Variant::Jesko ? key.at(2).digitValue() : key.at(6).digitValue();
            const QChar c = key.at(key.size() - 1);
            const QVector<QSpinBox *> &spins = c == 'R' ? redSpins : c == 'G' ? greenSpins : blueSpins;
            w.element(key, QString::number(spins.at(n - 1)->value()));
        }
    }
    w.finish();
}

void MicWindow::applyPresetValue(QString key, QString value)
{
    const QStringList keys = Mic::presetKeys(t.variant);
    if (!keys.contains(key))
        return;
    if (key.startsWith(QLatin1String("PP"))) {
        phantomBoxes.at(key.mid(2).toInt() - 1)->setChecked(value == QLatin1String("ON"));
        return;
    }
    if (key == QLatin1String("ARM_C")) {
        arm_c_checkbox->setChecked(value == QLatin1String("ON"));
        return;
    }
    const int n = t.variant == Mic::Variant::Jesko ? key.at(2).digitValue() : key.at(6).digitValue();
    const QChar c = key.at(key.size() - 1);
    QSpinBox *spin = (c == 'R' ? redSpins : c == 'G' ? greenSpins : blueSpins).at(n - 1);
    const bool was = spin->blockSignals(true);
    spin->setValue(Mic::readNumber(value));
    spin->blockSignals(was);
}

void MicWindow::sendAllSettings()
{
    for (int n = 1; n <= phantomBoxes.size(); ++n)
        sendPhantomPower(n);
    if (t.variant != Mic::Variant::Harlo)
        for (int n = 1; n <= t.channels; ++n)
            sendRgbLevels(n);
}

void MicWindow::sendSnapshotData(QByteArray bytes)
{
    TavroSnapshot::PresetCalls calls;
    calls.checkHeader = [this](const QByteArray &file) { return checkSnapshotInfo(file); };
    calls.apply = [this](const QString &key, const QString &value) { applyPresetValue(key, value); };
    calls.sendAll = [this] { sendAllSettings(); };
    TavroSnapshot::loadPluginPreset(plugin, bytes, calls);
}
