/*
 * Lays out and fills a modal table of plug-ins, one row per entry. The form class builds the
 * widgets in code and the dialog holds it by value, so the widget pointers are valid once the
 * constructor has run. Rows are appended by addEntries(), so a caller that wants a fresh list
 * calls clearTable() first.
 */
#include "AboutPluginsDialog.h"

#include "PluginManager.h"

#include <TavroPluginFactory.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

void Ui_AboutPluginsDialog::setupUi(QDialog *dialog)
{
    // Keeps a name the caller has already given the dialog.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("AboutPluginsDialog");
    dialog->setWindowModality(Qt::NonModal);
    dialog->setEnabled(true);
    dialog->resize(456, 311);
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(dialog->sizePolicy().hasHeightForWidth());
    dialog->setSizePolicy(policy);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName("verticalLayout");

    tableWidget = new QTableWidget(dialog);
    if (tableWidget->columnCount() < 2)
        tableWidget->setColumnCount(2);
    // The header items must exist before retranslateUi() runs, because it sets their text through
    // horizontalHeaderItem(), which returns null for a column without an item.
    tableWidget->setHorizontalHeaderItem(0, new QTableWidgetItem());
    tableWidget->setHorizontalHeaderItem(1, new QTableWidgetItem());
    tableWidget->setObjectName("tableWidget");
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setProperty("showDropIndicator", QVariant(false));
    tableWidget->setDragDropOverwriteMode(false);
    tableWidget->horizontalHeader()->setDefaultSectionSize(100);
    tableWidget->horizontalHeader()->setStretchLastSection(true);
    tableWidget->verticalHeader()->setVisible(false);
    verticalLayout->addWidget(tableWidget);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName("buttonBox");
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    QObject::connect(buttonBox, SIGNAL(accepted()), dialog, SLOT(accept()));
    QObject::connect(buttonBox, SIGNAL(rejected()), dialog, SLOT(reject()));
    QMetaObject::connectSlotsByName(dialog);
}

void Ui_AboutPluginsDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(
        QCoreApplication::translate("AboutPluginsDialog", "About Tavro Control Plugins"));
    tableWidget->horizontalHeaderItem(0)->setText(
        QCoreApplication::translate("AboutPluginsDialog", "Version"));
    tableWidget->horizontalHeaderItem(1)->setText(
        QCoreApplication::translate("AboutPluginsDialog", "Plugin"));
}

AboutPluginsDialog::AboutPluginsDialog(QWidget *parent)
    : QDialog(parent)
{
    // The order matters: setupUi() sets the dialog non-modal, and setModal(true) then overrides
    // that.
    ui.setupUi(this);
    setModal(true);
}

void AboutPluginsDialog::clearTable()
{
    // clear() also drops the header items but keeps the table's dimensions. That is why the labels
    // are set again and the row count is zeroed separately; otherwise addEntries() would append
    // below blank rows.
    ui.tableWidget->clear();
    ui.tableWidget->setHorizontalHeaderLabels({ "Version", "Plugin" });
    ui.tableWidget->setRowCount(0);
    ui.tableWidget->setColumnCount(2);
}

void AboutPluginsDialog::addEntries(const QList<PluginEntry> &entries)
{
    // New rows go after the existing ones: with 3 rows present and 2 entries, first is 3, the
    // count becomes 5 and rows 3 and 4 are filled. The rows must exist before setItem() is called
    // on them.
    const int first = ui.tableWidget->rowCount();
    ui.tableWidget->setRowCount(first + entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        // Each entry must carry a non-null factory, since it is used without a check.
        TavroPluginFactory *factory = entries.at(i).factory;
        const QStringList models = factory->modelIds();
        ui.tableWidget->setItem(
            first + i, 0, new QTableWidgetItem(QString("   %1").arg(factory->pluginVersion())));
        // A factory with no model ids still gets a row, with a blank name.
        ui.tableWidget->setItem(first + i, 1,
            new QTableWidgetItem(
                QString(" %1").arg(models.isEmpty() ? QString() : models.first())));
    }
}
