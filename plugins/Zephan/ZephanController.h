#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "BaseController.h"

class BaseDataModel;
class TavroPlugin;

// The Zephan command set: items and their defaults, set commands from user changes, and the
// ACK replies parsed into items, with the GUI and temperature redraws coalesced over 500 ms.
class ZephanController : public BaseController
{
    Q_OBJECT

public:
    static constexpr int outputs = 16;
    static constexpr int statusBlockSize = 38;

    // window receives on_refresh_pushButton_clicked after a factory reset.
    ZephanController(TavroPlugin *plugin, BaseDataModel *model, QObject *window);

    void createDataItems();

    QTimer *guiTimer() { return &guiRefreshTimer; }
    QTimer *temperatureTimer() { return &tempRefreshTimer; }

signals:
    void nextState();
    void updateGui();
    void updateQueryOnly();
    void updateMeters();

public slots:
    int ReceiveData(QString dev_name, QByteArray bytes) override;
    void onUiDataChanged(QString key, QVariant value) override;
    void emitUpdateGui();
    void emitUpdateQueryOnly();

private:
    // setAside: the request engine sets the reply aside, so it moves no step of the query;
    // its values still count.
    void parseReply(const QByteArray &bytes, bool setAside);
    bool parseStatusBlock(const QByteArray &bytes);
    // Writes the item directly (no model signal); false when the model does not hold it.
    bool store(const QString &key, const QVariant &value);
    void restartGui();

    QPointer<QObject> window;
    QTimer guiRefreshTimer;
    QTimer tempRefreshTimer;
};
