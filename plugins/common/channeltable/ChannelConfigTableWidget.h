#pragma once

#include <QStringList>
#include <QTableWidget>

class QMimeData;

// What the channel table and its delegate need of the window that owns them.
class ChannelTableHost
{
public:
    virtual ~ChannelTableHost() = default;
    // True when a Dante device of that name (case-sensitive) is in the device list; its
    // transmit channel names go to txChannels.
    virtual bool findDanteDevice(const QString &name, QStringList *txChannels) const = 0;
    // The name of the panel's own device.
    virtual QString ownDeviceName() const = 0;
    // Odd rows are the right half of a stereo pair and take no display name.
    virtual bool stereoPairing() const = 0;
    // One refused drop, one message.
    virtual void showDropRefusal(const QString &text) = 0;
};

// Rows filled by dragging Dante devices or transmit channels from the device tree.
class ChannelConfigTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit ChannelConfigTableWidget(QWidget *parent = nullptr);

    void setMainWindow(ChannelTableHost *host) { mainWindow = host; }
    ChannelTableHost *host() const { return mainWindow; }

    static bool hasDanteMimeData(const QMimeData *data);
    // Fills from the drop row on; false (and no change) when the drop is refused.
    bool processDrop(int row, int column, const QMimeData *data, Qt::DropAction action);

    static const char *const mimeType;
    static const char *const rxRefusal;
    static const char *const oneSelectionRefusal;
    static const char *const loopbackRefusal;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    QStringList mimeTypes() const override;

private:
    void fillRow(int row, const QString &device, const QString &channel);

    ChannelTableHost *mainWindow = nullptr;
};
