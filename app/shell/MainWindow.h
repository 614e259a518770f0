#pragma once

#include "ShellPlatform.h"

#include <DevTreeHost.h>
#include <taDevice.h>

#include <QHash>
#include <QMainWindow>
#include <QNetworkInterface>
#include <QVector>

#include <array>
#include <functional>
#include <taDevice.h>

class AboutDialog;
class DanteDomainLoginDialog;
struct DanteDomainInfo;
class DevTreeModelBase;
class QMenu;
class QMessageBox;
class QSortFilterProxyModel;
class QTreeView;
class AES67Device;
class AES67DeviceTreeModel;
class AES67Stream;
class AES67StreamTreeModel;
class DanteDevice;
class InfoView;
class NetworkInterfaceDialog;
class PluginHost;
class PluginManager;
class QLabel;
class QMessageBox;
class QSettings;
class QSplashScreen;
class QVBoxLayout;
class TavroPlugin;
class TavroPluginFactory;
class TavroThreads;
class TreeModel;
class VCTRLDeviceTreeModel;
class aes67DevTreeProxyModel;
class aes67StreamTreeProxyModel;
class devTreeProxyModel;
class taDevices;
class velmarCtrlDevTreeProxyModel;

namespace Ui {
class MainWindow;
}

// The start-up splash screen, set by main before the window is built; null when there is none.
extern QSplashScreen *tavroSplash;

// The one application window: it assembles the running system in its constructor and takes it
// down again when it is closed and destroyed.
class MainWindow : public QMainWindow, public DevTreeHost
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    TavroThreads *threads() const { return m_threads; }
    // A network question has ended the program (its event loop may not run yet).
    bool quitting() const { return m_quitting; }
    QString networkInterfaceName() const;
    int networkIndex() const { return m_networkIndex; }
    TavroPlugin *openPlugin() const { return m_openPlugin; }
    NetworkInterfaceDialog *networkDialog() const { return m_netDialog; }
    InfoView *infoView() const { return m_infoView; }
    QSettings *settings() const { return m_settings; }

    void restoreSettings();
    void saveSettings();
    void checkNetworkAndDanteServices();
    void updateNetworkActions();

    taDevice *openPluginDevice() const override;
    QStringList pluginModelNames(TavroPluginFactory *factory) const override;

signals:
    void netIfChanged(int idx);
    void mainWindowClosing();
    void openChildPlugin(TavroPluginFactory *factory);

public slots:
    void handleResize();
    void handleDeviceViewAction();
    void handleInfoViewAction();
    void handleDeviceDetailsViewAction();
    void updateSearchStr(QString text);
    void updateFilterStr(QString text);

    void updateDanteDevCnt(int count);
    void updateDanteDevErrCnt(int count);
    void updateAESDevCnt(int count);
    void updateAESDevErrCnt(int count);
    void updateControlDevCnt(int count);
    void updateControlDevErrCnt(int count);
    void updateCompromisedDevCnt(int count);
    void updateAESClkMaster(QString master);
    void updateStatus(QString status);
    void updateStatusDevCnt();
    void updateStatusDevErrCnt();

    bool addVCompromisedDevice(int pos);
    bool removeVCompromisedDevice(int pos);
    bool delVCompromisedDevice(int pos);
    void recvAES67Config(QString devName, QByteArray bytes);
    void danteThreadsRefreshed();

    void netInterfaceShow();
    void netIfDialogResult(int finished);
    void danteRediscoverDevices();
    void about();

    void on_devtree_tabWidget_currentChanged(int index);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The window's own close: false when the open plug-in or its flags keep the program.
    bool mayClose();

private:
    void createTrees();
    void connectHubs();
    void showViewPage(int page, const char *details, const char *info, const char *device);
    void resetDeviceCounters(bool includeControl);
    void holdCountsForDialog();
    void giveBackCountsAfterDialog();
    void restorePanelMessage();
    // The one of the three counts that belongs to the open device tab.
    int shownCount(int dante, int aes, int control) const;
    void raiseToMinimumSize();
    QSize firstStartSize() const;
    QString scanningMessage(int index) const;
    // Ends the program after the user declined to go on without a network.
    void quitProgram();
    void centreOnOwner(QWidget *widget) const;

    Ui::MainWindow *ui;
    QSettings *m_settings = nullptr;
    int m_networkIndex = -1;
    ShellPlatform::InterfaceCheck m_interfaceCheck;
    NetworkInterfaceDialog *m_netDialog = nullptr;
    TavroThreads *m_threads = nullptr;
    InfoView *m_infoView = nullptr;
    // Set up by the plug-in manager's work; null until then.
    PluginManager *m_pluginManager = nullptr;
    QVBoxLayout *m_pluginLayout = nullptr;
    QVBoxLayout *m_helpLayout = nullptr;
    PluginHost *m_pluginHost = nullptr;
    TavroPlugin *m_openPlugin = nullptr;
    TreeModel *m_danteTreeModel = nullptr;
    devTreeProxyModel *m_danteProxy = nullptr;
    int m_danteDevCnt = 0;
    int m_danteDevErrCnt = 0;
    int m_aesDevCnt = 0;
    int m_aesDevErrCnt = 0;
    int m_ctrlDevCnt = 0;
    int m_ctrlDevErrCnt = 0;
    QLabel *m_devCntLabel = nullptr;
    QLabel *m_errCntLabel = nullptr;
    QLabel *m_clkMasterLabel = nullptr;
    QLabel *m_bandwidthLabel = nullptr;
    QLabel *m_danteLabel = nullptr;
    bool m_pluginCannotClose = false;
    bool m_pluginCanOnlyCloseItself = false;
    taDevices *allDevices = nullptr;
    AES67StreamTreeModel *m_streamTreeModel = nullptr;
    aes67StreamTreeProxyModel *m_streamProxy = nullptr;
    AES67DeviceTreeModel *m_aesTreeModel = nullptr;
    aes67DevTreeProxyModel *m_aesProxy = nullptr;
    VCTRLDeviceTreeModel *m_ctrlTreeModel = nullptr;
    velmarCtrlDevTreeProxyModel *m_ctrlProxy = nullptr;
    bool m_blockClose = false;
    QNetworkInterface m_netInterface;
    int m_netInterfaceIdx = -1;
    bool m_constructing = true;
    // Set when the network questions end the program: the close asks nothing.
    bool m_quitting = false;
    // The last message written to the status bar, which an empty status tip brings back.
    QString m_standingMessage;
    bool m_showingStatusTip = false;
    // The open panel's last message while it stands, and the one it replaced: the panel's
    // message goes with the panel (restorePanelMessage).
    QString m_panelMessage;
    QString m_messageBeforePanel;
    bool m_panelMessageStands = false;
    // The counts the interface dialog reset, as they stood then; a count a hub sends meanwhile
    // takes its entry out. A dialog that changes nothing gives back the rest.
    QHash<int *, int> m_countsBeforeDialog;
    bool m_compromisedShownBeforeDialog = false;
    bool m_compromisedBeforeDialogHeld = false;

    // Plug-in hosting: opening, wiring, command routing and closing (MainWindowPlugins.cpp).
public:
    PluginManager *pluginManager() const { return m_pluginManager; }
    PluginHost *pluginHost() const { return m_pluginHost; }
    taDevices *allDeviceList() const { return allDevices; }
    int askClosePlugin();
    void connectPlugin();
    void disconnectPlugin();
    // The closing sequence of the open plug-in; true when none is open afterwards.
    bool closeOpenPlugin();

public slots:
    void actionOpenAppPlugin();
    void openDevPlugin();
    void handlePluginRequestClose();
    void handlePluginDestroyed(QObject *object);
    void handleSetPluginCannotClose(bool cannot);
    void handleSetPluginCanOnlyCloseByPlugin(bool only);
    void handle_block_close_event(bool block);
    void handleGetPlugin(QString model);
    void handleShowAboutPlugins();
    void presetLoad();
    void presetSave();
    void updateAllDevices();
    void sendPluginCommand(QString devName, taDevice::e_dev_type type, QByteArray command);
    void sendPluginCommandNoWait(QString devName, taDevice::e_dev_type type, QByteArray command);
    void sendPluginAES67Command(QString devName, taDevice::e_dev_type type, QByteArray json);

private:
    void createPluginManager();
    // Scan, filter list, Tools menu, and the manager handed to the hubs.
    void registerPlugins();
    void clearPluginHost();
    void bindPlugin(TavroPluginFactory *factory, taDevice *device);
    void embedPluginWindow(taDevice *device);
    // Closes the open plug-in's window; when it agrees, unwires and deletes the plug-in.
    bool closePluginWindow();
    bool firmwareSupported(taDevice *device, TavroPluginFactory *factory);
    // The close question and the close of the open plug-in for a caller that goes on even
    // when the plug-in's window refuses; false when the user cancels.
    bool askAndClosePlugin();
    void deleteOpenPlugin();
    void waitForPluginSave();
    void showPresetsDialog(bool recallMode);
    // The membership of the four lists and of allDevices right after its last refill.
    using AllDevicesState = std::array<quint64, 5>;
    AllDevicesState m_allDevicesBuilt {};
    QList<QMetaObject::Connection> m_pluginConnections;
    QMetaObject::Connection m_pluginDestroyedConnection;
    QMessageBox *m_configWarning = nullptr;

    // Device trees, device menus and actions, Dante services and Dante domain sign-in.
public:
    bool isProcessRunning(QString imageName);
    Ui::MainWindow *form() const { return ui; }
    DanteDomainLoginDialog *domainLoginDialog() const { return m_domainDialog; }

public slots:
    bool addDevice(int devIdx);
    bool removeDevice(int devIdx);
    bool delDevice(int devIdx);
    bool updateChannels(int devIdx);
    bool updateDevice(int devIdx);
    void handleDeviceDataChanged(DanteDevice *dev);
    bool addAES67Device(int devIdx);
    bool removeAES67Device(int devIdx);
    bool delAES67Device(int devIdx);
    void handleAES67DeviceDataChanged(AES67Device *dev);
    bool addAES67Stream(int devIdx);
    bool removeAES67Stream(int devIdx);
    bool delAES67Stream(int devIdx);
    void handleAES67StreamDataChanged(AES67Stream *stream);
    bool addVCTRLDevice(int devIdx);
    bool removeVCTRLDevice(int devIdx);
    bool delVCTRLDevice(int devIdx);
    void handleDevTreeItemDblClick(QString name);
    void handleAESDevTreeItemDblClick(QString name);
    void handleVCTRLDevTreeItemDblClick(QString name);
    void on_actionApplication_Help_triggered();

    void onCustomContextMenuRequested(QPoint pos);
    void onAESCustomContextMenuRequested(QPoint pos);
    void onVCTRLCustomContextMenuRequested(QPoint pos);
    void identDev();
    void refresh();
    void channelRename();
    void compromisedDevices();
    void on_compromised_devs_pushButton_clicked();

    void startDanteController();
    void handleHelpViewAction();

    void DanteDomainDiscovered();
    void DanteDomainActive();
    void DanteDomainSignIn(QString user, QString password);
    void DanteDomainSignOut();
    void on_domains_comboBox_currentIndexChanged(int index);


public:
    // The plug-in manager's factory lookup by MCU version and model; unset until it exists.
    std::function<TavroPluginFactory *(quint32 version, const QString &model)> m_factoryLookup;
    // The domain selector's entries for a domain snapshot, and which one is current.
    static QStringList domainEntries(const DanteDomainInfo &info, int *current);
    // The bandwidth label's text for a stream list.
    static QString bandwidthText(const QVector<AES67Stream *> &streams);

private:
    void connectTreeHubs();
    void connectDomain();
    // Step 1 of the network check: false when the Dante side failed to start.
    bool checkDanteStarted();
    void checkDanteServicesVersion();
    void showAdapterWarning();
    void warnAdapterDown(bool closePlugin);
    void postAdapterWarning(bool closePlugin);
    bool m_adapterWarningPosted = false;
    bool m_adapterWarningClosesPlugin = false;
    // The AES67 list's and the Dante hub's data-changed signals to the window's handlers.
    void setChangeHandlersConnected(bool connected);
    void attachFactory(taDevice *device, taDevice::e_dev_type listType);
    void showDeviceOffline();
    void openRecord(taDevice *device);
    void rejectConfigurationQuestion(taDevice *dev);
    QMenu *startMenu(QTreeView *view, DevTreeModelBase *model, QSortFilterProxyModel *proxy,
        const QPoint &pos, taDevice **device);
    void runMenu(QMenu *menu, QTreeView *view, const QPoint &pos);
    QAction *addDeviceAction(
        QMenu *menu, const QString &text, const char *icon, taDevice *device);
    // The action entries of a device menu; "Remove from list" goes to the device's hub.
    void addActionEntries(
        QMenu *menu, taDevice *dev, bool identify, bool configure, bool remove, QObject *hub);
    void channelMenu(const QModelIndex &sourceIndex, const QPoint &pos);
    void showBox(QMessageBox &box);

    DanteDomainLoginDialog *m_domainDialog = nullptr;
    // Where "Help View" points; a setting of the build.
    QString m_helpUrl;
};
