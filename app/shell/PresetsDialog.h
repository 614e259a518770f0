#pragma once

#include <QDialog>

#include <functional>

class MainWindow;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QStackedWidget;
class TavroPlugin;

// The form of the presets dialog, laid out in code.
class Ui_Presets
{
public:
    QStackedWidget *stackedWidget = nullptr;
    QGroupBox *storeDeviceGroup = nullptr;
    QComboBox *cbPresetSelect_store = nullptr;
    QPushButton *btnSaveDevice = nullptr;
    QPushButton *btnRestoreDefaults = nullptr;
    QGroupBox *storeFileGroup = nullptr;
    QPushButton *btnSaveFile = nullptr;
    QGroupBox *recallDeviceGroup = nullptr;
    QComboBox *cbPresetSelect_recall = nullptr;
    QPushButton *btnLoadDevice = nullptr;
    QGroupBox *recallFileGroup = nullptr;
    QCheckBox *suppress_sync_to_dev_checkBox = nullptr;
    QPushButton *btnLoadFile = nullptr;
    QPushButton *btnCancel = nullptr;

    void setupUi(QDialog *dialog);
};

// The presets of the open plug-in's device: store, defaults, recall, and preset files.
class Presets : public QDialog
{
    Q_OBJECT
public:
    explicit Presets(QWidget *parent = nullptr);

    void configure(bool recallMode, int presetCount, bool showSync, bool lockStore);
    const Ui_Presets &form() const { return ui; }

    // The open-file question, so a test can answer it; empty when cancelled.
    static std::function<QString(
        const QString &title, const QString &folder, const QString &filter)>
        openFileName;

public slots:
    void on_btnLoadDevice_clicked();
    void on_btnSaveDevice_clicked();
    void on_btnRestoreDefaults_clicked();
    void on_btnSaveFile_clicked();
    void on_btnLoadFile_clicked();
    void on_btnCancel_clicked();

private:
    // The plug-in the dialog works on; without one the dialog is rejected.
    TavroPlugin *openPluginOrReject();
    QString presetFolder() const;
    void rememberFolder(const QString &fileName);
    void reportUnwritten(const QString &fileName, const QString &reason);

    Ui_Presets ui;
    MainWindow *m_mainWindow;
};
