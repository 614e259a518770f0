#pragma once

#include <QDialog>
#include <QList>

class QDialogButtonBox;
class QTableWidget;
class QVBoxLayout;
struct PluginEntry;

// The form of the dialog, laid out in code.
class Ui_AboutPluginsDialog
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QTableWidget *tableWidget = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

// Lists every registered plug-in: its version and its first model id.
class AboutPluginsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutPluginsDialog(QWidget *parent = nullptr);

    void clearTable();
    void addEntries(const QList<PluginEntry> &entries);
    QTableWidget *table() const { return ui.tableWidget; }

private:
    Ui_AboutPluginsDialog ui;
};
