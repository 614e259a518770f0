/*
 * Builds the modal dialog that stores and recalls the open plug-in's presets, either in the device
 * or in a file. setupUi lays out two stacked pages, store at index 0 and recall at 1, and binds
 * buttons to slots by object name; configure then picks the page and fits it to the device. The
 * device and file slots fetch the plug-in through openPluginOrReject, act on it and close the
 * dialog with accept or reject. The file slots first ask for a name and remember its folder in the
 * main window's settings.
 */
#include "PresetsDialog.h"

#include "MainWindow.h"
#include "ShellPrompts.h"

#include <TavroPlugin.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const char *presetFileTitle = "Select Preset Configuration File";
const char *presetFileFilter = "cfg (*.cfg)";

// A count of 3 gives Default, Preset 1 and Preset 2. Row and stored number are equal, which lets
// the slots pass currentIndex() as the preset number; keep the rows unsorted and without gaps.
void fillLocations(QComboBox *box, int count)
{
    box->clear();
    for (int n = 0; n < count; ++n)
        box->addItem(n == 0 ? QString("Default") : QString("Preset %1").arg(n), n);
}

QGroupBox *group(const QString &title, const char *name, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(name);
    return box;
}

// The object name is half of a slot's name: btnSaveFile is bound to on_btnSaveFile_clicked, so
// renaming one without the other breaks the binding. Auto-default is off because Enter in a
// QDialog would otherwise press such a button.
QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The chooser gets no parent window; the presets dialog is already hidden when it opens.
std::function<QString(const QString &, const QString &, const QString &)> Presets::openFileName
    = [](const QString &title, const QString &folder, const QString &filter) {
          return QFileDialog::getOpenFileName(nullptr, title, folder, filter);
      };

void Ui_Presets::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("Presets");
    dialog->setFixedSize(480, 210);
    dialog->setWindowTitle("Configuration Presets");
    dialog->setWindowIcon(QIcon(":/image/images/ta(version2).png"));
    auto *outer = new QVBoxLayout(dialog);
    stackedWidget = new QStackedWidget(dialog);
    stackedWidget->setObjectName("stackedWidget");
    outer->addWidget(stackedWidget);

    auto *storePage = new QWidget;
    storePage->setObjectName("storePage");
    auto *storeLayout = new QHBoxLayout(storePage);
    storeDeviceGroup = group("Device Presets", "storeDeviceGroup", storePage);
    auto *storeDevice = new QVBoxLayout(storeDeviceGroup);
    cbPresetSelect_store = new QComboBox(storeDeviceGroup);
    cbPresetSelect_store->setObjectName("cbPresetSelect_store");
    btnSaveDevice = button("Save to Device", "btnSaveDevice", storeDeviceGroup);
    btnRestoreDefaults = button("Restore Defaults", "btnRestoreDefaults", storeDeviceGroup);
    storeDevice->addWidget(cbPresetSelect_store);
    storeDevice->addWidget(btnSaveDevice);
    storeDevice->addWidget(btnRestoreDefaults);
    storeFileGroup = group("File Presets", "storeFileGroup", storePage);
    auto *storeFile = new QVBoxLayout(storeFileGroup);
    btnSaveFile = button("Save to File", "btnSaveFile", storeFileGroup);
    btnSaveFile->setIcon(QIcon(":/image/images/filesave.png"));
    storeFile->addWidget(btnSaveFile);
    storeLayout->addWidget(storeDeviceGroup);
    storeLayout->addWidget(storeFileGroup);
    // The order of the two addWidget calls fixes the page indexes that configure uses. Adding a
    // page also makes it a descendant of the dialog.
    stackedWidget->addWidget(storePage);

    auto *recallPage = new QWidget;
    recallPage->setObjectName("recallPage");
    auto *recallLayout = new QHBoxLayout(recallPage);
    recallDeviceGroup = group("Device Presets", "recallDeviceGroup", recallPage);
    auto *recallDevice = new QVBoxLayout(recallDeviceGroup);
    cbPresetSelect_recall = new QComboBox(recallDeviceGroup);
    cbPresetSelect_recall->setObjectName("cbPresetSelect_recall");
    btnLoadDevice = button("Recall from Device", "btnLoadDevice", recallDeviceGroup);
    recallDevice->addWidget(cbPresetSelect_recall);
    recallDevice->addWidget(btnLoadDevice);
    recallFileGroup = group("File Presets", "recallFileGroup", recallPage);
    auto *recallFile = new QVBoxLayout(recallFileGroup);
    suppress_sync_to_dev_checkBox = new QCheckBox("Sync to device", recallFileGroup);
    suppress_sync_to_dev_checkBox->setObjectName("suppress_sync_to_dev_checkBox");
    suppress_sync_to_dev_checkBox->setChecked(false);
    btnLoadFile = button("Load from File", "btnLoadFile", recallFileGroup);
    btnLoadFile->setIcon(QIcon(":/image/images/fileopen.png"));
    recallFile->addWidget(suppress_sync_to_dev_checkBox);
    recallFile->addWidget(btnLoadFile);
    recallLayout->addWidget(recallDeviceGroup);
    recallLayout->addWidget(recallFileGroup);
    stackedWidget->addWidget(recallPage);

    btnCancel = button("Cancel", "btnCancel", dialog);
    outer->addWidget(btnCancel, 0, Qt::AlignRight);

    // Ten locations and the recall page are only the starting state; configure replaces them.
    fillLocations(cbPresetSelect_store, 10);
    fillLocations(cbPresetSelect_recall, 10);
    stackedWidget->setCurrentIndex(1);

    // Made before the slots bound by name, so the dialog is hidden before a file dialog opens.
    QObject::connect(btnCancel, SIGNAL(clicked()), dialog, SLOT(reject()));
    QObject::connect(btnSaveFile, SIGNAL(clicked()), dialog, SLOT(accept()));
    QObject::connect(btnLoadFile, SIGNAL(clicked()), dialog, SLOT(accept()));
    // Must come last: it searches the dialog's descendants by object name, so each button needs
    // its name and its place in the tree by now.
    QMetaObject::connectSlotsByName(dialog);
}

// The cast gives null when the parent is not a MainWindow. The dialog then still opens, but the
// plug-in lookup rejects and the folder falls back to the home directory.
Presets::Presets(QWidget *parent)
    : QDialog(parent)
    , m_mainWindow(qobject_cast<MainWindow *>(parent))
{
    ui.setupUi(this);
    setModal(true);
}

// Only the box of the page shown is refilled. A presetCount of 0 hides the device groups on both
// pages and leaves just the file groups. With lockStore the whole device group of the store page
// is disabled, Restore Defaults included, while saving to a file stays possible.
void Presets::configure(bool recallMode, int presetCount, bool showSync, bool lockStore)
{
    if (recallMode) {
        ui.stackedWidget->setCurrentIndex(1);
        fillLocations(ui.cbPresetSelect_recall, presetCount);
    } else {
        ui.stackedWidget->setCurrentIndex(0);
        fillLocations(ui.cbPresetSelect_store, presetCount);
        ui.storeDeviceGroup->setEnabled(!lockStore);
    }
    ui.storeDeviceGroup->setVisible(presetCount > 0);
    ui.recallDeviceGroup->setVisible(presetCount > 0);
    ui.suppress_sync_to_dev_checkBox->setVisible(showSync);
}

void Presets::on_btnLoadDevice_clicked()
{
    TavroPlugin *plugin = openPluginOrReject();
    // openPluginOrReject has already closed the dialog here, so returning is enough.
    if (!plugin)
        return;
    plugin->recallPreset(ui.cbPresetSelect_recall->currentIndex());
    accept();
}

void Presets::on_btnSaveDevice_clicked()
{
    TavroPlugin *plugin = openPluginOrReject();
    if (!plugin)
        return;
    plugin->storePreset(ui.cbPresetSelect_store->currentIndex());
    accept();
}

void Presets::on_btnRestoreDefaults_clicked()
{
    TavroPlugin *plugin = openPluginOrReject();
    if (!plugin)
        return;
    // A plug-in without a device still sends, with DEV_TYPE_NONE as its type.
    const taDevice::e_dev_type type
        = plugin->device() ? plugin->device()->devType() : taDevice::DEV_TYPE_NONE;
    // m_mainWindow needs no test of its own: a plug-in can only have come from a main window that
    // exists. Unlike store and recall, this goes out as a raw command ended by a carriage return.
    m_mainWindow->sendPluginCommand(plugin->deviceName(), type, QByteArray("DEFAULTS\r"));
    accept();
}

TavroPlugin *Presets::openPluginOrReject()
{
    TavroPlugin *plugin = m_mainWindow ? m_mainWindow->openPlugin() : nullptr;
    if (!plugin)
        reject();
    return plugin;
}

QString Presets::presetFolder() const
{
    if (!m_mainWindow || !m_mainWindow->settings())
        return QDir::homePath();
    return m_mainWindow->settings()->value("presetFolder", QDir::homePath()).toString();
}

void Presets::rememberFolder(const QString &fileName)
{
    if (!m_mainWindow || !m_mainWindow->settings())
        return;
    // Stores the folder without the file name. sync() writes the settings out now instead of at
    // some later point.
    m_mainWindow->settings()->setValue("presetFolder", QFileInfo(fileName).absolutePath());
    m_mainWindow->settings()->sync();
}

// The dialog has already been accepted and hidden by the connection made earlier in setupUi. A
// reject() in here still matters, because it changes the dialog's result to Rejected after a
// cancel, a missing plug-in or a failed write.
void Presets::on_btnSaveFile_clicked()
{
    const QString fileName
        = ShellPrompts::saveFileName(presetFileTitle, presetFolder(), presetFileFilter);
    if (fileName.isEmpty()) {
        reject();
        return;
    }
    rememberFolder(fileName);
    // Looked up only after the file question, which runs its own event loop, so no plug-in pointer
    // is held across it.
    TavroPlugin *plugin = openPluginOrReject();
    if (!plugin)
        return;
    QByteArray bytes;
    plugin->recvSnapshotData(bytes);
    // Written aside and put in place whole: a failed write keeps an earlier file and is told.
    QSaveFile file(fileName);
    // A folder that takes no new files still lets an existing file be replaced in place.
    file.setDirectWriteFallback(true);
    // The tests run left to right and stop at the first failure. A short write counts as one, so
    // commit() is reached only when the full byte count was accepted.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        reportUnwritten(fileName, file.errorString());
        reject();
        return;
    }
    accept();
}

void Presets::reportUnwritten(const QString &fileName, const QString &reason)
{
    // The box belongs to the main window where there is one, as this dialog is hidden by now. It
    // runs through the ShellPrompts hook, so a replaced hook sees it too.
    QMessageBox box(QMessageBox::Warning, windowTitle(),
        "Warning:  The preset configuration file could not be written.", QMessageBox::Ok,
        m_mainWindow ? static_cast<QWidget *>(m_mainWindow) : this);
    box.setInformativeText(QDir::toNativeSeparators(fileName));
    box.setDetailedText(reason);
    box.setDefaultButton(QMessageBox::Ok);
    ShellPrompts::runBox(box);
}

// Hidden and accepted beforehand, like saving; cancelling the file question turns the result into
// Rejected.
void Presets::on_btnLoadFile_clicked()
{
    const QString fileName = openFileName(presetFileTitle, presetFolder(), presetFileFilter);
    if (fileName.isEmpty()) {
        reject();
        return;
    }
    rememberFolder(fileName);
    QByteArray bytes;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    TavroPlugin *plugin = openPluginOrReject();
    if (!plugin)
        return;
    // Plug-ins with the sync option get the inverse of the tick box: ticked passes false,
    // unticked, the initial state, passes true. Others get the bytes alone, and the box has no
    // effect.
    if (plugin->hasSnapshotSyncOption())
        plugin->sendSnapshotDataSync(bytes, !ui.suppress_sync_to_dev_checkBox->isChecked());
    else
        plugin->sendSnapshotData(bytes);
    accept();
}

void Presets::on_btnCancel_clicked()
{
    reject();
}
