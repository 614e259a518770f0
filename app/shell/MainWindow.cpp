#include "MainWindow.h"

#include "AboutDialog.h"
#include "DomainLoginDialog.h"
#include "FramePacer.h"
#include "InfoView.h"
#include "NetworkInterfaceDialog.h"
#include "PluginHost.h"
#include "PluginManager.h"
#include "ShellPlatform.h"
#include "ShellPrompts.h"
#include "TavroThreads.h"
#include "TreeDump.h"
#include "WindowCentring.h"
#include "stylesheet/ThemePalette.h"
#include "ui_MainWindow.h"

#include <AES67DeviceTreeModel.h>
#include <AES67StreamTreeModel.h>
#include <TavroPlugin.h>
#include <TavroPluginFactory.h>
#include <TreeModel.h>
#include <VCTRLDeviceTreeModel.h>
#include <aes67DevTreeProxyModel.h>
#include <aes67StreamTreeProxyModel.h>
#include <devTreeProxyModel.h>
#include <taDevices.h>
#include <velmarCtrlDevTreeProxyModel.h>

#include <AES67Devices.h>
#include <AES67Module.h>
#include <AES67Streams.h>
#include <DanteDevices.h>
#include <DanteModule.h>
#include <VCTRLDevices.h>
#include <VCTRLModule.h>
#include <VCompromisedDevices.h>
#include <VCompromisedModule.h>
#include <VelmarDanteConmon.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSplashScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

QSplashScreen *tavroSplash = nullptr;

// The resources live in this static library, so they are registered by hand.
static void initShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace {

const QSize minimumWindowSize(1024, 685);

QString styleSheetText()
{
    QFile file(":/stylesheet/style.css");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(bytes);
}

// Sets up a device tree's model, proxy and view in the one way all four share.
void setUpTree(QTreeView *view, QAbstractItemModel *model, QSortFilterProxyModel *proxy)
{
    model->setHeaderData(0, Qt::Horizontal, QVariant());
    proxy->setSourceModel(model);
    view->setModel(proxy);
    view->resizeColumnToContents(0);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragOnly);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->sortByColumn(0, Qt::AscendingOrder);
}

// Gives a dialog opened without a parent the program's theme as it is polished. Only dialogs:
// a panel window shown on its own keeps its form's look and size.
class DialogTheme : public QObject
{
public:
    DialogTheme(const QString &style, QObject *parent) : QObject(parent), m_style(style) { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (!widget->parentWidget() && qobject_cast<QDialog *>(widget) && widget->styleSheet().isEmpty())
                widget->setStyleSheet(m_style);
        }
        return false;
    }

private:
    const QString m_style;
};

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    initShellResources();
    TavroWindows::centreBoxesOnTheirWindows();
    m_netDialog = new NetworkInterfaceDialog(nullptr);
    m_domainDialog = new DanteDomainLoginDialog(nullptr);

    const QString style = styleSheetText();
    // What the sheet leaves to the style (check marks, meter faces, the empty view) takes the
    // sheet's colours too.
    if (!style.isEmpty())
        QApplication::setPalette(ThemePalette::dark());
    setStyleSheet(style);
    m_netDialog->setStyleSheet(style);
    m_domainDialog->setStyleSheet(style);
    // Message boxes, file choosers and the panels' own dialogs mostly open without a parent:
    // the program's theme covers them as well.
    qApp->installEventFilter(new DialogTheme(style, this));

    m_settings = new QSettings(ShellPlatform::settingsFile(), QSettings::IniFormat);
    m_networkIndex = m_settings->value("network/interface", -1).toInt();
    m_netDialog->setSelectedIndex(m_networkIndex);

    checkNetworkAndDanteServices();

    m_threads = new TavroThreads(m_networkIndex, this);

    m_infoView = new InfoView(this);
    connect(m_netDialog, &NetworkInterfaceDialog::logData, m_infoView, &InfoView::addLine);

    createPluginManager();

    ui->setupUi(this);
    ui->compromised_devs_pushButton->hide();
    connect(ui->statusbar, &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (m_showingStatusTip)
            return;
        m_standingMessage = message;
        if (message != m_panelMessage)
            m_panelMessageStands = false;
    });

    m_danteLabel = new QLabel("Dante ", this);
    m_clkMasterLabel = new QLabel("CLK Master: xx:xx:xx:xx:xx:xx:xx:xx ", this);
    m_bandwidthLabel = new QLabel("Bandwidth: -- Mbps  ", this);
    m_devCntLabel = new QLabel("Devices: --  ", this);
    m_errCntLabel = new QLabel("Errors: --  ", this);
    m_danteLabel->setObjectName("statusKindLabel");
    m_clkMasterLabel->setObjectName("statusClkMasterLabel");
    m_bandwidthLabel->setObjectName("statusBandwidthLabel");
    m_devCntLabel->setObjectName("statusDevicesLabel");
    m_errCntLabel->setObjectName("statusErrorsLabel");
    for (QLabel *label :
        { m_danteLabel, m_clkMasterLabel, m_bandwidthLabel, m_devCntLabel, m_errCntLabel })
        ui->statusbar->addPermanentWidget(label, 0);

    {
        const QSignalBlocker block(ui->devtree_tabWidget);
        ui->devtree_tabWidget->setCurrentIndex(0);
    }
    ui->actionDomain_Login->setVisible(false);
    {
        const QSignalBlocker block(ui->domains_comboBox);
        ui->domains_comboBox->clear();
        ui->domains_comboBox->insertItem(0, "DDM server unavailable");
        ui->domains_comboBox->setEnabled(false);
    }

    ui->statusbar->showMessage(scanningMessage(m_networkIndex), 0);

    m_pluginLayout = new QVBoxLayout(ui->DeviceView);
    m_helpLayout = new QVBoxLayout(ui->HelpView);
    for (QVBoxLayout *layout : { m_pluginLayout, m_helpLayout }) {
        layout->setContentsMargins(0, 0, 0, 6);
        layout->setSpacing(6);
    }
    // The panel's window sits in a scroll area, the one widget of the host layout: a panel
    // taller than a small screen scrolls instead of being cut.
    m_pluginHost = new PluginHost(ui->DeviceView);
    m_pluginLayout->addWidget(m_pluginHost);

    m_infoView->setListWidget(ui->listWidget);
    ui->listWidget->setSelectionMode(QAbstractItemView::NoSelection);
    m_infoView->addLine("Application Startup:");
    connect(ui->clearLogButton, SIGNAL(clicked()), m_infoView, SLOT(clearLog()));
    connect(ui->saveLogButton, SIGNAL(clicked()), m_infoView, SLOT(saveLog()));

    // The plug-in scan adds its model names after this empty first entry, and the
    // application plug-ins to the Tools menu.
    ui->filterComboBox->addItem(QString());
    registerPlugins();

    createTrees();
    connectHubs();

    allDevices = new taDevices(this);
    new FramePacer(this);

    m_threads->init();

    m_danteLabel->setText("Dante ");
    m_clkMasterLabel->hide();
    m_bandwidthLabel->hide();
    ui->actionDevDetails->setVisible(false);
    if (ui->stackedWidget->currentIndex() == 3)
        handleDeviceViewAction();
    updateStatusDevCnt();
    updateStatusDevErrCnt();
    handleDeviceViewAction();

    checkDanteServicesVersion();

    updateNetworkActions();
    m_constructing = false;
}

MainWindow::~MainWindow()
{
    // A plug-in whose window refused the last close still goes before the form and the hubs.
    deleteOpenPlugin();
    // The hubs empty their lists as they stop below: those signals must not reach the trees of
    // a form that is gone.
    if (m_threads) {
        const QObject *hubs[] = { m_threads->getDanteModule(),
            m_threads->getAES67Module()->getAES67Devices(),
            m_threads->getAES67Module()->getAES67Streams(),
            m_threads->getVCTRLModule()->getVCTRLDevices() };
        for (const QObject *hub : hubs)
            disconnect(hub, nullptr, this, nullptr);
    }
    // The copy of the four lists goes before the hubs that own its records.
    delete allDevices;
    allDevices = nullptr;
    delete ui;
    ui = nullptr;
    delete m_netDialog;
    delete m_domainDialog;
    delete m_threads;
    m_threads = nullptr;
    // The records the hubs handed to deleteLater as they stopped: no event loop runs again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_infoView;
    m_infoView = nullptr;
    delete m_pluginManager;
    m_pluginManager = nullptr;
    delete m_settings;
}

void MainWindow::createTrees()
{
    m_danteTreeModel = new TreeModel(m_threads->getDanteModule()->getDanteDevices(), this);
    m_danteProxy = new devTreeProxyModel(this);
    m_aesTreeModel = new AES67DeviceTreeModel(m_threads->getAES67Module()->getAES67Devices(), this);
    m_aesProxy = new aes67DevTreeProxyModel(this);
    m_streamTreeModel
        = new AES67StreamTreeModel(m_threads->getAES67Module()->getAES67Streams(), this);
    m_streamProxy = new aes67StreamTreeProxyModel(this);
    m_ctrlTreeModel
        = new VCTRLDeviceTreeModel(m_threads->getVCTRLModule()->getVCTRLDevices(), this);
    m_ctrlProxy = new velmarCtrlDevTreeProxyModel(this);
    setUpTree(ui->treeView, m_danteTreeModel, m_danteProxy);
    setUpTree(ui->aesdevs_treeView, m_aesTreeModel, m_aesProxy);
    setUpTree(ui->aesstreams_treeView, m_streamTreeModel, m_streamProxy);
    setUpTree(ui->vctrl_treeView, m_ctrlTreeModel, m_ctrlProxy);
    // One line of text per row: the view need not measure each of a thousand rows, nor, for a
    // row that changes, every row above it (each Dante answer changes its row several times).
    // A Dante row's lock icon fits a text row; it only asks for two pixels more margin.
    ui->treeView->setUniformRowHeights(true);
    ui->aesdevs_treeView->setUniformRowHeights(true);
    ui->vctrl_treeView->setUniformRowHeights(true);
}

// The rest of the constructor's connections, in its order.
void MainWindow::connectHubs()
{
    connectTreeHubs();
    connectDomain();
    QObject *compromisedList = m_threads->getVCompromisedModule()->getVCompromisedDevices();
    connect(compromisedList, SIGNAL(VCompromisedDevicesDevAdded(int)), this,
        SLOT(addVCompromisedDevice(int)));
    connect(compromisedList, SIGNAL(VCompromisedDevicesDevRemoved(int)), this,
        SLOT(removeVCompromisedDevice(int)));
    connect(compromisedList, SIGNAL(VCompromisedDevicesDevDeleted(int)), this,
        SLOT(delVCompromisedDevice(int)));
    QObject *aes = m_threads->getAES67Module();
    connect(aes, SIGNAL(commandConfigResponse(QString, QByteArray)), this,
        SLOT(recvAES67Config(QString, QByteArray)));
    ui->actionSave_Snapshot->setVisible(false);
    ui->actionLoad_Snapshot->setVisible(false);
    QObject *dante = m_threads->getDanteModule();
    connect(dante, SIGNAL(danteThreadsDevCnt(int)), this, SLOT(updateDanteDevCnt(int)));
    connect(dante, SIGNAL(danteThreadsDevErrCnt(int)), this, SLOT(updateDanteDevErrCnt(int)));
    connect(aes, SIGNAL(AesThreadsDevCnt(int)), this, SLOT(updateAESDevCnt(int)));
    connect(aes, SIGNAL(AesThreadsDevErrCnt(int)), this, SLOT(updateAESDevErrCnt(int)));
    connect(aes, SIGNAL(AesClkMaster(QString)), this, SLOT(updateAESClkMaster(QString)));
    QObject *vctrl = m_threads->getVCTRLModule();
    connect(vctrl, SIGNAL(VCTRLThreadsDevCnt(int)), this, SLOT(updateControlDevCnt(int)));
    connect(vctrl, SIGNAL(VCTRLThreadsDevErrCnt(int)), this, SLOT(updateControlDevErrCnt(int)));
    connect(m_threads->getVCompromisedModule(), SIGNAL(VCompromisedThreadsDevCnt(int)), this,
        SLOT(updateCompromisedDevCnt(int)));
    connect(ui->actionExit, SIGNAL(triggered()), this, SLOT(close()));
    connect(ui->actionDante_Rediscover_Devices, SIGNAL(triggered()), this,
        SLOT(danteRediscoverDevices()));
    connect(ui->actionAbout, SIGNAL(triggered()), this, SLOT(about()));
    connect(ui->actionNetworkInterface, SIGNAL(triggered()), this, SLOT(netInterfaceShow()));
    connect(ui->actionChange_Networks, SIGNAL(triggered()), this, SLOT(netInterfaceShow()));
    connect(ui->actionAbout_Plugins, SIGNAL(triggered()), this, SLOT(handleShowAboutPlugins()));
    connect(ui->actionDeviceView, SIGNAL(triggered()), this, SLOT(handleDeviceViewAction()));
    connect(ui->actionInfoView, SIGNAL(triggered()), this, SLOT(handleInfoViewAction()));
    connect(ui->actionDevDetails, SIGNAL(triggered()), this, SLOT(handleDeviceDetailsViewAction()));
    connect(m_netDialog, SIGNAL(finished(int)), this, SLOT(netIfDialogResult(int)));
    connect(dante, SIGNAL(danteThreadsRefreshed()), this, SLOT(danteThreadsRefreshed()));
    connect(dante, SIGNAL(updateStatus(QString)), this, SLOT(updateStatus(QString)));
    connect(m_threads, SIGNAL(logData(QString)), m_infoView, SLOT(addLine(QString)));
    connect(dante, SIGNAL(exitFailure()), this, SLOT(close()));
    connect(ui->searchField, SIGNAL(textChanged(QString)), this, SLOT(updateSearchStr(QString)));
    connect(ui->filterComboBox, SIGNAL(currentTextChanged(QString)), this,
        SLOT(updateFilterStr(QString)));
    restoreSettings();
    // Soak and test runs read the trees from outside; the program never sets this itself.
    if (qEnvironmentVariableIsSet("TAVRO_TREE_DUMP"))
        new TreeDump(this, qEnvironmentVariable("TAVRO_TREE_DUMP"));
    connect(ui->actionSave_Snapshot, SIGNAL(triggered()), this, SLOT(presetSave()));
    connect(ui->actionLoad_Snapshot, SIGNAL(triggered()), this, SLOT(presetLoad()));
}

QString MainWindow::scanningMessage(int index) const
{
    if (index < 0)
        return "Running with no Network Interface...  ";
    return "Scanning Dante Network Interface...  ["
        + QNetworkInterface::interfaceFromIndex(index).humanReadableName() + "]";
}

QString MainWindow::networkInterfaceName() const
{
    return m_netDialog->currentInterfaceText();
}

taDevice *MainWindow::openPluginDevice() const
{
    return m_openPlugin ? m_openPlugin->device() : nullptr;
}

QStringList MainWindow::pluginModelNames(TavroPluginFactory *factory) const
{
    return factory ? factory->modelNames() : QStringList();
}

void MainWindow::restoreSettings()
{
    m_settings->beginGroup("mainwindow");
    QSize size = m_settings->contains("size") ? m_settings->value("size").toSize()
                                              : firstStartSize();
    size = size.expandedTo(minimumWindowSize);
    resize(size);
    QPoint pos = m_settings->value("pos", QPoint(0, 0)).toPoint();
    pos = QPoint(qMax(0, pos.x()), qMax(0, pos.y()));
    const int displays = m_settings->value("num_displays", 1).toInt();
    if (displays != QGuiApplication::screens().count()) {
        pos = QPoint(0, 0);
        resize(minimumWindowSize);
    }
    move(pos);
    if (m_settings->value("fullScreen", false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        setWindowState(windowState() & ~Qt::WindowMaximized);

    if (m_settings->value("debug", false).toBool()) {
        m_infoView->setEnabled(true);
        ui->actionInfoView->setVisible(true);
        ui->actionInfo_View->setVisible(true);
        const int page = m_settings->value("stacked_widget_idx", 2).toInt();
        handleDeviceViewAction();
        if (page == 2) {
            QTimer::singleShot(100, this, &MainWindow::handleResize);
            QTimer::singleShot(150, this, &MainWindow::handleInfoViewAction);
            m_settings->endGroup();
            return;
        }
    } else {
        m_infoView->setEnabled(false);
        ui->actionInfoView->setVisible(false);
        ui->actionInfo_View->setVisible(false);
        handleDeviceViewAction();
    }
    QTimer::singleShot(100, this, &MainWindow::handleResize);
    m_settings->endGroup();
}

// Without a saved size: what the form asks for (the column at its contents' width, the view
// area at its minimum), wide enough for the scanning message beside every status field,
// within the screen but never below the minimum.
QSize MainWindow::firstStartSize() const
{
    QSize size = sizeHint();
    int status = 2 * ui->statusbar->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing)
        + ui->statusbar->fontMetrics().horizontalAdvance(scanningMessage(m_networkIndex)) + 40;
    for (QLabel *label :
        { m_danteLabel, m_clkMasterLabel, m_bandwidthLabel, m_devCntLabel, m_errCntLabel })
        status += label->sizeHint().width() + 6;
    size.setWidth(qMax(size.width(), status));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    return size.expandedTo(minimumWindowSize);
}

void MainWindow::saveSettings()
{
    m_settings->beginGroup("mainwindow");
    if (isMaximized()) {
        m_settings->setValue("fullScreen", true);
    } else {
        m_settings->setValue("fullScreen", false);
        m_settings->setValue("size", size());
        m_settings->setValue("pos", pos());
        m_settings->setValue("num_displays", QGuiApplication::screens().count());
    }
    m_settings->setValue("stacked_widget_idx", ui->stackedWidget->currentIndex());
    m_settings->endGroup();
    m_settings->sync();
}

void MainWindow::raiseToMinimumSize()
{
    const QSize raised = size().expandedTo(minimumWindowSize);
    if (raised != size())
        resize(raised);
}

// A menu's status tips pass over the message; leaving the menu (an empty tip) brings it back
// instead of clearing it.
bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip && ui) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        m_showingStatusTip = true;
        ui->statusbar->showMessage(tip.isEmpty() ? m_standingMessage : tip);
        m_showingStatusTip = false;
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    raiseToMinimumSize();
    QMainWindow::resizeEvent(event);
}

void MainWindow::handleResize()
{
    raiseToMinimumSize();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ending the program from the network questions asks nothing and is not blocked.
    if (m_quitting) {
        deleteOpenPlugin();
    } else if (!mayClose()) {
        event->ignore();
        return;
    }
    saveSettings();
    event->accept();
    m_netDialog->close();
    emit mainWindowClosing();
}

bool MainWindow::mayClose()
{
    if (m_blockClose)
        return false;
    if (m_pluginCannotClose || m_pluginCanOnlyCloseItself) {
        QMessageBox box(QMessageBox::NoIcon, "Active Plugin Warning",
            "There is an active plugin preventing the application from closing.\n"
            "Continue with forcibly closing this application?",
            QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        centreOnOwner(&box);
        if (ShellPrompts::runBox(box) != QMessageBox::Yes)
            return false;
        m_pluginCannotClose = false;
        m_pluginCanOnlyCloseItself = false;
    }
    return askAndClosePlugin();
}

void MainWindow::centreOnOwner(QWidget *widget) const
{
    widget->adjustSize();
    // Before the window is shown there is nothing to centre on but the screen.
    if (m_constructing || !isVisible()) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            widget->move(screen->geometry().center() - widget->rect().center());
        return;
    }
    TavroWindows::centreOnWindow(widget, this);
}

void MainWindow::showViewPage(int page, const char *details, const char *info, const char *device)
{
    ui->stackedWidget->setCurrentIndex(page);
    ui->actionDevDetails->setIcon(QIcon(details));
    ui->actionInfoView->setIcon(QIcon(info));
    ui->actionDeviceView->setIcon(QIcon(device));
}

void MainWindow::handleDeviceViewAction()
{
    showViewPage(
        0, ":/images/details_white.png", ":/images/log_white.png", ":/images/config_orange.png");
    const bool presets
        = m_openPlugin && m_openPlugin->factory() && m_openPlugin->factory()->hasPresets();
    ui->actionSave_Snapshot->setVisible(presets);
    ui->actionLoad_Snapshot->setVisible(presets);
}

void MainWindow::handleInfoViewAction()
{
    showViewPage(
        2, ":/images/details_white.png", ":/images/log_orange.png", ":/images/config_white.png");
    ui->actionSave_Snapshot->setVisible(false);
    ui->actionLoad_Snapshot->setVisible(false);
}

void MainWindow::handleDeviceDetailsViewAction()
{
    showViewPage(
        3, ":/images/details_orange.png", ":/images/log_white.png", ":/images/config_white.png");
    ui->actionSave_Snapshot->setVisible(false);
    ui->actionLoad_Snapshot->setVisible(false);
}

void MainWindow::updateSearchStr(QString text)
{
    m_danteProxy->updateSearch(text);
    ui->treeView->viewport()->update();
}

void MainWindow::updateFilterStr(QString text)
{
    m_danteProxy->updateFilter(text);
    ui->treeView->viewport()->update();
}

void MainWindow::on_devtree_tabWidget_currentChanged(int index)
{
    if (index == 0) {
        m_danteLabel->setText("Dante ");
        m_clkMasterLabel->hide();
        m_bandwidthLabel->hide();
        ui->actionDevDetails->setVisible(false);
        if (ui->stackedWidget->currentIndex() == 3)
            handleDeviceViewAction();
    } else if (index == 1) {
        m_danteLabel->setText("AES67 ");
        if (m_networkIndex < 0)
            m_bandwidthLabel->setText("Bandwidth: -- Mbps  ");
        m_clkMasterLabel->show();
        m_bandwidthLabel->show();
        ui->actionDevDetails->setVisible(false);
    } else {
        m_danteLabel->setText("Control");
        m_clkMasterLabel->hide();
        m_bandwidthLabel->hide();
    }
    updateStatusDevCnt();
    updateStatusDevErrCnt();
}

void MainWindow::updateDanteDevCnt(int count)
{
    m_danteDevCnt = count;
    m_countsBeforeDialog.remove(&m_danteDevCnt);
    updateStatusDevCnt();
}

void MainWindow::updateDanteDevErrCnt(int count)
{
    m_danteDevErrCnt = count;
    m_countsBeforeDialog.remove(&m_danteDevErrCnt);
    updateStatusDevErrCnt();
}

void MainWindow::updateAESDevCnt(int count)
{
    m_aesDevCnt = count;
    m_countsBeforeDialog.remove(&m_aesDevCnt);
    updateStatusDevCnt();
}

void MainWindow::updateAESDevErrCnt(int count)
{
    m_aesDevErrCnt = count;
    m_countsBeforeDialog.remove(&m_aesDevErrCnt);
    updateStatusDevErrCnt();
}

void MainWindow::updateControlDevCnt(int count)
{
    m_ctrlDevCnt = count;
    m_countsBeforeDialog.remove(&m_ctrlDevCnt);
    updateStatusDevCnt();
}

void MainWindow::updateControlDevErrCnt(int count)
{
    m_ctrlDevErrCnt = count;
    m_countsBeforeDialog.remove(&m_ctrlDevErrCnt);
    updateStatusDevErrCnt();
}

void MainWindow::updateCompromisedDevCnt(int count)
{
    m_compromisedBeforeDialogHeld = false;
    if (!ui)
        return;
    ui->compromised_devs_pushButton->setVisible(count > 0);
}

void MainWindow::updateAESClkMaster(QString master)
{
    m_clkMasterLabel->setText(QString("CLK Master: %1 ").arg(master));
}

void MainWindow::updateStatus(QString status)
{
    // The open panel's messages are about the panel: when it closes, the message it replaced
    // comes back instead of one about a panel no longer shown.
    const bool fromPanel = m_openPlugin && sender() == static_cast<QObject *>(m_openPlugin);
    if (fromPanel) {
        if (!m_panelMessageStands)
            m_messageBeforePanel = m_standingMessage;
        connect(m_openPlugin, &QObject::destroyed, this, &MainWindow::restorePanelMessage,
            Qt::UniqueConnection);
        m_panelMessage = status;
    }
    ui->statusbar->showMessage(status, 0);
    if (fromPanel)
        m_panelMessageStands = true;
}

void MainWindow::restorePanelMessage()
{
    const bool stands = m_panelMessageStands;
    m_panelMessageStands = false;
    m_panelMessage.clear();
    if (stands && ui)
        ui->statusbar->showMessage(m_messageBeforePanel, 0);
}

int MainWindow::shownCount(int dante, int aes, int control) const
{
    const int page = ui->devtree_tabWidget->currentIndex();
    return page == 0 ? dante : page == 1 ? aes : control;
}

void MainWindow::updateStatusDevCnt()
{
    if (!ui)
        return;
    const int count = shownCount(m_danteDevCnt, m_aesDevCnt, m_ctrlDevCnt);
    m_devCntLabel->setText("Devices: " + QString::number(count) + "  ");
}

void MainWindow::updateStatusDevErrCnt()
{
    if (!ui)
        return;
    const int count = shownCount(m_danteDevErrCnt, m_aesDevErrCnt, m_ctrlDevErrCnt);
    m_errCntLabel->setText("Errors: " + QString::number(count) + "  ");
}

bool MainWindow::addVCompromisedDevice(int)
{
    return true;
}

bool MainWindow::removeVCompromisedDevice(int)
{
    return true;
}

bool MainWindow::delVCompromisedDevice(int)
{
    return true;
}

void MainWindow::recvAES67Config(QString, QByteArray) { }

void MainWindow::danteThreadsRefreshed() { }

void MainWindow::resetDeviceCounters(bool includeControl)
{
    m_danteDevCnt = m_danteDevErrCnt = 0;
    m_aesDevCnt = m_aesDevErrCnt = 0;
    if (includeControl)
        m_ctrlDevCnt = m_ctrlDevErrCnt = 0;
    updateStatusDevCnt();
    updateStatusDevErrCnt();
    ui->compromised_devs_pushButton->hide();
}

void MainWindow::holdCountsForDialog()
{
    // A count still held from an earlier opening stands as it was then.
    for (int *count : { &m_danteDevCnt, &m_danteDevErrCnt, &m_aesDevCnt, &m_aesDevErrCnt })
        if (!m_countsBeforeDialog.contains(count))
            m_countsBeforeDialog.insert(count, *count);
    if (!m_compromisedBeforeDialogHeld) {
        m_compromisedShownBeforeDialog = !ui->compromised_devs_pushButton->isHidden();
        m_compromisedBeforeDialogHeld = true;
    }
}

// The dialog changed nothing, so the hubs go on with their lists and will not count again until
// a record changes: the counts it reset come back, or the status bar would show 0 devices beside
// the listed ones for good.
void MainWindow::giveBackCountsAfterDialog()
{
    // Nothing held at start-up, where the dialog runs before the status bar exists.
    if (m_countsBeforeDialog.isEmpty() && !m_compromisedBeforeDialogHeld)
        return;
    for (auto it = m_countsBeforeDialog.cbegin(); it != m_countsBeforeDialog.cend(); ++it)
        *it.key() = it.value();
    m_countsBeforeDialog.clear();
    if (m_compromisedBeforeDialogHeld)
        ui->compromised_devs_pushButton->setVisible(m_compromisedShownBeforeDialog);
    m_compromisedBeforeDialogHeld = false;
    updateStatusDevCnt();
    updateStatusDevErrCnt();
}

void MainWindow::netInterfaceShow()
{
    const int answer = askClosePlugin();
    if (answer == QMessageBox::Cancel)
        return;
    if (answer == QMessageBox::Save)
        waitForPluginSave();
    // No record change reaches the window while the plug-in goes and the counters reset.
    setChangeHandlersConnected(false);
    if (m_openPlugin) {
        closePluginWindow();
        m_threads->getAES67Module()->AES67StreamsChanged();
    }
    holdCountsForDialog();
    resetDeviceCounters(false);
    setChangeHandlersConnected(true);
    m_netDialog->fillInterfaceList();
    m_netDialog->show();
    centreOnOwner(m_netDialog);
}

void MainWindow::netIfDialogResult(int finished)
{
    // Cancel and the interface in use change nothing but the counts the opening reset.
    if (finished == 0) {
        giveBackCountsAfterDialog();
        return;
    }
    const int selected = m_netDialog->selectedIndex();
    if (selected == m_networkIndex) {
        giveBackCountsAfterDialog();
        return;
    }
    // A remembered interface that has gone leaves the selection on an index no interface
    // has; that is no choice at all.
    if (selected != -1 && !m_netDialog->containsInterface(selected)) {
        giveBackCountsAfterDialog();
        return;
    }
    // Another interface: the hubs start their counts afresh.
    m_countsBeforeDialog.clear();
    m_compromisedBeforeDialogHeld = false;
    m_networkIndex = selected;
    if (m_networkIndex < 0) {
        if (isVisible()) {
            ui->statusbar->showMessage("Running with no Network Interface...  ", 0);
            m_bandwidthLabel->setText("Bandwidth: -- Mbps  ");
        }
    } else {
        m_netInterface = QNetworkInterface::interfaceFromIndex(m_networkIndex);
        if (isVisible())
            ui->statusbar->showMessage(scanningMessage(m_networkIndex), 0);
        bool ipv6 = false;
        for (const QNetworkAddressEntry &entry : m_netInterface.addressEntries()) {
            const auto protocol = entry.ip().protocol();
            if (protocol == QAbstractSocket::IPv6Protocol
                || protocol == QAbstractSocket::AnyIPProtocol)
                ipv6 = true;
        }
        if (ipv6) {
            QMessageBox box(QMessageBox::Warning, "Warning:  IPv6",
                QString("The selected interface has IPv6 enabled and may cause communication\n")
                    + "issues with AES67 devices.  If problems occur, please try disabling\n"
                    + "the IPv6 option on this interface under the Windows adapter properties.\n",
                QMessageBox::Ok, this);
            box.setDefaultButton(QMessageBox::Ok);
            centreOnOwner(&box);
            ShellPrompts::runBox(box);
        }
    }
    m_settings->setValue("network/interface", m_networkIndex);
    m_settings->sync();
    if (m_threads)
        m_threads->changeNetwork(m_networkIndex);
    QTimer::singleShot(1000, this, &MainWindow::checkNetworkAndDanteServices);
}

void MainWindow::danteRediscoverDevices()
{
    if (!askAndClosePlugin())
        return;
    m_countsBeforeDialog.clear();
    m_compromisedBeforeDialogHeld = false;
    resetDeviceCounters(true);
    m_threads->refresh();
    if (m_networkIndex < 0) {
        ui->statusbar->showMessage("Running with no Network Interface...  ", 0);
    } else {
        ui->statusbar->showMessage(scanningMessage(m_networkIndex), 0);
        QThread::msleep(1000);
    }
    checkNetworkAndDanteServices();
}

// The network questions end the program. Before the hubs exist the process ends at once. After
// start-up their threads run, and an exit from under them could crash on the way out: the
// window closes and the event loop ends, so that main returns and the window's end stops and
// joins them. As at start-up, the open plug-in asks nothing and its flags stop nothing.
void MainWindow::quitProgram()
{
    if (!m_threads) {
        ShellPrompts::exitProcess(0);
        return;
    }
    m_quitting = true;
    close();
    ShellPrompts::quitApplication(0);
}

namespace {

// Keeps a button of a message box hidden. The box's button row shows every button again
// whenever it lays them out anew, as it does when the theme's style sheet reaches it.
class KeepHidden : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShowToParent)
            static_cast<QWidget *>(watched)->hide();
        return false;
    }
};

} // namespace

void MainWindow::checkNetworkAndDanteServices()
{
    if (!checkDanteStarted())
        return;
    if (m_netDialog->entryCount() == 1) {
        QMessageBox box(QMessageBox::Warning, QString(),
            "Warning: Some devices will not be available without a valid network.\r\n\r\n"
            "          There are no valid network interfaces available on this system.\r\n\r\n"
            "          Do you want to continue without a network?\r\n"
            "          Selecting \"Yes\" will continue without a network.  Selecting\r\n"
            "          \"No\" will exit the application.\r\n",
            QMessageBox::Yes | QMessageBox::No, m_constructing ? nullptr : this);
        box.setDefaultButton(QMessageBox::No);
        centreOnOwner(&box);
        if (ShellPrompts::runBox(box) != QMessageBox::Yes) {
            quitProgram();
            return;
        }
        m_networkIndex = -1;
        updateNetworkActions();
        return;
    }
    if (m_netDialog->containsInterface(m_networkIndex)) {
        updateNetworkActions();
        return;
    }
    QMessageBox box(QMessageBox::Warning, QString(),
        "Warning: Some devices will not be available without a valid network.\r\n\r\n"
        "          The previously selected network is invalid. Do you wish to\r\n"
        "          continue without a network? Selecting \"Yes\" will continue\r\n"
        "          allowing a selection to be made at a later time. Selecting\r\n"
        "          \"No\" will provide a prompt to select a new network.",
        QMessageBox::Yes | QMessageBox::No, m_constructing ? nullptr : this);
    QAbstractButton *closeButton = box.addButton(QMessageBox::Close);
    closeButton->hide();
    closeButton->installEventFilter(new KeepHidden(closeButton));
    box.setEscapeButton(closeButton);
    box.setDefaultButton(QMessageBox::No);
    centreOnOwner(&box);
    const int answer = ShellPrompts::runBox(box);
    if (answer == QMessageBox::No) {
        m_netDialog->fillInterfaceList();
        centreOnOwner(m_netDialog);
        if (ShellPrompts::runDialog(*m_netDialog) != QDialog::Accepted) {
            quitProgram();
            return;
        }
        // At start-up the dialog's finished signal is not connected yet.
        if (m_constructing)
            netIfDialogResult(1);
    } else if (answer == QMessageBox::Yes) {
        m_networkIndex = -1;
        m_netDialog->setSelectedIndex(-1);
        m_settings->setValue("network/interface", -1);
        m_settings->sync();
    } else {
        quitProgram();
        return;
    }
    updateNetworkActions();
}

void MainWindow::updateNetworkActions()
{
    // The Tools-menu entries come with the plug-in manager; before it exists nothing changes.
    if (!m_pluginManager)
        return;
    const bool network = m_networkIndex != -1;
    ui->actionRefresh_Devic_List->setEnabled(network);
    ui->actionDante_Rediscover_Devices->setEnabled(network);
    for (QAction *action : ui->menuTools->actions()) {
        if (network)
            action->setEnabled(true);
        else if (action->text() == "Multi-Device Preset Load" || action->text() == "Rondel")
            action->setEnabled(false);
    }
}

void MainWindow::about()
{
    QString danteVersion;
    if (m_threads && m_threads->getDanteModule() && m_threads->getDanteModule()->getConmon())
        danteVersion = m_threads->getDanteModule()->getConmon()->servicesVersion();
    AboutDialog dialog(danteVersion, this);
    dialog.show();
    TavroWindows::centreOnWindow(&dialog, this);
    ShellPrompts::runDialog(dialog);
}
