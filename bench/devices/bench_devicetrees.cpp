// Prints how long the Dante device tree takes to take in 1000 devices with 64 channels each,
// to filter and sort them, and to take a change of every device; and how many model resets
// happened on the way (there should be none).
#include "DanteDevices.h"
#include "DevTreeHost.h"
#include "DevTreeView.h"
#include "TreeModel.h"
#include "devTreeProxyModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

// No object lives at this address. It is a mark that may be stored and compared but not
// dereferenced; pluginModelNames recognises it by pointer equality.
TavroPluginFactory *const Factory = reinterpret_cast<TavroPluginFactory *>(quintptr(0x10));

class Host : public DevTreeHost
{
public:
    taDevice *openPluginDevice() const override { return nullptr; }
    QStringList pluginModelNames(TavroPluginFactory *f) const override
    {
        return f == Factory ? QStringList { "Marvo" } : QStringList();
    }
};

// Must share no factor with 7919, or the names built below would repeat. With 1000, records 0, 1
// and 2 become Dev-0000, Dev-0919 and Dev-0838.
constexpr int Devices = 1000;
constexpr int TxChannels = 32;
constexpr int RxChannels = 32;

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which picks its platform plug-in while it is
    // constructed. A platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const bool withView = app.arguments().contains("--view");

    DanteDevices list;
    QVector<DanteDevice *> records;
    QVector<QString> tx, rx;
    for (int c = 0; c < TxChannels; ++c)
        tx << QStringLiteral("Tx %1").arg(c + 1);
    for (int c = 0; c < RxChannels; ++c)
        rx << QStringLiteral("Rx %1").arg(c + 1);
    for (int i = 0; i < Devices; ++i) {
        auto *d = new DanteDevice;
        // Names arrive out of order so that the sorted proxy has work to do.
        d->setName(QStringLiteral("Dev-%1").arg((i * 7919) % Devices, 4, 10, QLatin1Char('0')));
        d->setTxChannelNames(tx);
        d->setRxChannelNames(rx);
        // Records 0, 10, 20 and so on carry the mark, 100 of the 1000, so the model filter has a
        // known share of devices to find.
        if (i % 10 == 0)
            d->setPluginFactory(Factory);
        list.addDevice(d);
        records << d;
    }

    Host host;
    TreeModel model(&list);
    devTreeProxyModel proxy;
    proxy.setHost(&host);
    proxy.setSourceModel(&model);
    // Together with sort(0) this makes the proxy place rows as they arrive, so the timed add loop
    // pays for the sorting too.
    proxy.setDynamicSortFilter(true);
    proxy.sort(0);
    int resets = 0;
    // Connected after setSourceModel, so the reset of attaching the model is not counted. A model
    // reset that the proxy passes on counts twice.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&proxy, &QAbstractItemModel::modelReset, [&] { ++resets; });
    DevTreeView view;
    if (withView) {
        view.setModel(&proxy);
        view.resize(400, 800);
        view.show();
    }

    // A phase ends with processEvents, so work the models or the view put off is inside its time;
    // restart then returns that time and begins the next phase.
    QElapsedTimer t;
    t.start();
    for (DanteDevice *d : records) {
        const int row = model.rowCount();
        model.insertRows(row, 1);
        const QModelIndex dev = model.index(row, 0);
        model.setData(dev, QVariant::fromValue(d), Qt::EditRole);
        // The 64 channel rows go in with one call and are then filled one by one, giving 64000
        // setData calls for channels over the whole loop.
        model.insertRows(0, TxChannels + RxChannels, dev);
        for (int c = 0; c < TxChannels + RxChannels; ++c)
            model.setData(model.index(c, 0, dev), QVariant::fromValue(d), Qt::EditRole);
    }
    app.processEvents();
    const qint64 addMs = t.restart();

    // 100 of the names begin with this text, Dev-0500 to Dev-0599.
    proxy.updateSearch(QStringLiteral("Dev-05"));
    app.processEvents();
    const qint64 searchMs = t.restart();
    const int searchRows = proxy.rowCount();

    // The search is emptied first, so the filter works on the full list; filterMs covers both
    // steps.
    proxy.updateSearch(QString());
    proxy.updateFilter(QStringLiteral("Marvo"));
    app.processEvents();
    const qint64 filterMs = t.restart();
    const int filterRows = proxy.rowCount();

    proxy.updateFilter(QString());
    app.processEvents();
    const qint64 clearMs = t.restart();

    // Source rows were appended in the order of records, so the row number is also the record's
    // index, whatever order the proxy shows.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex dev = model.index(row, 0);
        model.setData(dev, QVariant::fromValue(records.at(row)), Qt::EditRole);
    }
    app.processEvents();
    const qint64 updateMs = t.restart();

    out << "devices " << Devices << " x channels " << TxChannels + RxChannels
        << (withView ? " (with a shown view)" : " (model and sorted proxy)") << "\n";
    out << "add all devices and channels: " << addMs << " ms\n";
    out << "search \"Dev-05\": " << searchMs << " ms (" << searchRows << " devices shown)\n";
    out << "model filter: " << filterMs << " ms (" << filterRows << " devices shown)\n";
    out << "clear filter: " << clearMs << " ms (" << proxy.rowCount() << " devices shown)\n";
    out << "update every device row: " << updateMs << " ms\n";
    out << "model resets: " << resets << "\n";
    return 0;
}
