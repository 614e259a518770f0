// The wall controller's parameter table: the key/value model whose presets also carry the
// menu builder's menu configuration (MENU_CONFIG).
#pragma once

#include "BaseDataModel.h"

class MenuBuilderForm;

class DataModel : public BaseDataModel
{
    Q_OBJECT
public:
    DataModel(TavroPlugin *plugin, MenuBuilderForm *menuBuilder, QObject *parent = nullptr);

    static const char *const snapshotVersion;

    void saveSnapshot(QByteArray &out) override;
    bool loadSnapshot(QByteArray bytes, bool suppressSync) override;

private:
    // Why a file cannot be loaded with its menu sent, checked before anything is applied
    // (the menu is loaded into the page to check it); empty when it can.
    QString outsideRefusal(const QVector<TavroSnapshot::Element> &elements);

    MenuBuilderForm *m_menuBuilder;
};
