// The wall controller's protocol: set commands from the data items, the device's replies to
// the model, the menu builder and the query.
#pragma once

#include "BaseController.h"

class DataModel;
class MenuBuilderForm;

class HALDERController : public BaseController
{
    Q_OBJECT
public:
    HALDERController(TavroPlugin *plugin, DataModel *model, MenuBuilderForm *menuBuilder, QObject *window);
    ~HALDERController() override;

    // The command of a data item, empty for keys without one.
    static QByteArray setCommand(const QString &key, const QVariant &value);

signals:
    void disablePlugin(bool disable);
    void nextState();
    void finishMenuConfig();
    void refresh();
    // The window refills its menu-mode choices ("Please select mode" first when true).
    void rebuildModeCombo(bool withNone);

public slots:
    int ReceiveData(QString dev_name, QByteArray bytes) override;
    void onUiDataChanged(QString key, QVariant data) override;
    void sendDeviceName(QString name);

private:
    int menuResults(const QByteArray &bytes);
    void queryReply(const QList<QByteArray> &tokens);
    void whenReadDone();
    void whenTargetsDone();

    MenuBuilderForm *m_menuBuilder;
};
