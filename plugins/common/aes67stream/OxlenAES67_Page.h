#pragma once

#include "TavroPlugin.h"

#include <QFrame>
#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class AES67Device;
class OxlenAES67TxStreamTreeModel;
class OxlenAES67TxStreamTreeView;
class OxlenAesRxConfigWidget;

namespace Ui {
class OxlenAES67_Page;
}

// The "AES67 Config" page of the JSON AES67 panels: the receive channel table, the PTP
// status and the device's own transmit streams. It reads the plug-in's device record and
// sends its changes on the plug-in's set queue.
class OxlenAES67_Page : public QWidget
{
    Q_OBJECT
public:
    OxlenAES67_Page(QFrame *holder, TavroPlugin *plugin, QWidget *parent = nullptr);
    ~OxlenAES67_Page() override;

    // Every AES67 status datagram of the device; only kind 0x80 format 4 counts.
    void updateStatus(QString dev_name, QByteArray datagram);
    void handleAes67Status(QString dev_name, QByteArray datagram) { updateStatus(dev_name, datagram); }
    void setPtpPriorities(int domain, int priority1, int priority2);
    // "Master", "Uncertain", "Slave", "Disabled" for 0 to 3; other values change nothing.
    void setPtpState(int index);
    OxlenAES67TxStreamTreeView *txTreeView() const;
    OxlenAES67TxStreamTreeView *txStreamView() const { return txTreeView(); }
    OxlenAES67TxStreamTreeModel *txStreamModel() const { return m_model; }
    OxlenAesRxConfigWidget *rxTable() const;

    TavroPlugin *plugin() const { return m_plugin.data(); }
    int rxChannelCount() const { return m_rxCount; }
    int txChannelCount() const { return m_txCount; }

signals:
    void muteRxChan(int channel, bool muted);
    void requestClose();
    void requestRefresh();

public slots:
    void handleRowClick(const QModelIndex &index);
    void handleRxStreamsChanged();
    void handlePluginRefreshButtonClicked(bool checked = false);
    void onCustomContextMenuRequestedTxView(const QPoint &pos);
    void toggleMutlticastStream();
    void txStreamConfig();
    void reboot_close();
    void on_rx_stream_clear_all_pushButton_clicked(bool checked = false);

private:
    AES67Device *aes67Device() const;
    // The stream number an action of the tree's menu carries.
    static quint8 actionStream(QObject *sender);

    Ui::OxlenAES67_Page *ui;
    QPointer<TavroPlugin> m_plugin;
    QPointer<QFrame> m_holder;
    QPointer<QWidget> m_mainWindow;
    OxlenAES67TxStreamTreeModel *m_model = nullptr;
    int m_rxCount = 0;
    int m_txCount = 0;
};
