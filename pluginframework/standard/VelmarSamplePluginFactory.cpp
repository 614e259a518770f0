/*
 * Builds a model's plug-in object with its window and answers the host's questions about the
 * model. The answers come straight from the constants of TavroModel, which the header named by
 * TAVRO_MODEL_HEADER supplies at compile time. createPlugin links factory, plug-in and window;
 * initPlugin binds the device afterwards and so needs the object createPlugin returned. Texts are
 * stored as UTF-8, and lists as one text with a separator.
 */
#include "VelmarSamplePluginFactory.h"

#include "TavroPlugin.h"
#include "VelmarSamplePlugin.h"

#include TAVRO_MODEL_HEADER

#include <type_traits>
#include <utility>

namespace {

// A model plug-in with setHostWidget keeps the widget the host creates it for.
template <typename P, typename = void> struct KeepsHostWidget : std::false_type
{
};
// Chosen only when the setHostWidget call compiles; otherwise the substitution fails quietly and
// the false case above remains.
template <typename P>
struct KeepsHostWidget<P, std::void_t<decltype(std::declval<P &>().setHostWidget(std::declval<QWidget *>()))>>
    : std::true_type
{
};

// Without setHostWidget the body is empty, hence the parameters marked as possibly unused.
template <typename P> void keepHostWidget([[maybe_unused]] P *plugin, [[maybe_unused]] QWidget *host)
{
    if constexpr (KeepsHostWidget<P>::value)
        plugin->setHostWidget(host);
}

} // namespace

VelmarSamplePluginFactory::VelmarSamplePluginFactory()
    : QWidget(nullptr)
{ }

VelmarSamplePluginFactory::~VelmarSamplePluginFactory() = default;

TavroPlugin *VelmarSamplePluginFactory::createPlugin(QWidget *parent)
{
    // Built without a parent, so the host widget does not own it through the constructor.
    auto *plugin = new TavroModel::Plugin();
    // The cast goes from the QObject side to the interface and works because the class lists it in
    // Q_INTERFACES.
    plugin->setFactory(qobject_cast<TavroPluginFactory *>(this));
    // The window gets the plug-in as its parent, which lets its constructor find the plug-in again
    // by a cast.
    plugin->setMainWindow(new TavroModel::Window(plugin));
    // A host widget is optional; without one the window keeps its own style.
    if (parent) {
        if (QWidget *window = plugin->mainWindow())
            window->setStyleSheet(parent->styleSheet());
        keepHostWidget(plugin, parent);
    }
    return plugin;
}

QString VelmarSamplePluginFactory::pluginName() const
{
    return QString::fromUtf8(TavroModel::pluginName);
}

QString VelmarSamplePluginFactory::pluginVersion() const
{
    return QString::fromUtf8(TavroModel::pluginVersion);
}

QString VelmarSamplePluginFactory::manufacturerId() const
{
    return QString::fromUtf8(TavroModel::manufacturerId);
}

QString VelmarSamplePluginFactory::manufacturerName() const
{
    return QString::fromUtf8(TavroModel::manufacturerName);
}

QString VelmarSamplePluginFactory::productId() const
{
    return QString::fromUtf8(TavroModel::productId);
}

QStringList VelmarSamplePluginFactory::modelIds() const
{
    // "A;B" gives two ids, while an empty text gives a list with one empty entry, not an empty
    // list.
    return QString::fromUtf8(TavroModel::modelIds).split(QLatin1Char(';'));
}

void VelmarSamplePluginFactory::initPlugin(
    TavroPlugin *plugin, taDevices *devices, taDevice *device)
{
    if (!plugin)
        return;
    if (device)
        plugin->setDevice(device);
    if (devices)
        plugin->setDevices(devices);
    // With a timeout of 0 the call is not made at all.
    if constexpr (TavroModel::replyTimeout > 0)
        plugin->setAsciiTimeout(TavroModel::replyTimeout);
}

QStringList VelmarSamplePluginFactory::modelNames() const
{
    // The separator is a space, so a single name cannot contain one, and two spaces in a row
    // produce an empty entry.
    return QString::fromUtf8(TavroModel::modelNames).split(QLatin1Char(' '));
}

QPixmap VelmarSamplePluginFactory::pluginImage() const
{
    // A path that cannot be loaded gives a null pixmap, not an error.
    return QPixmap(QString::fromUtf8(TavroModel::pluginImage));
}

bool VelmarSamplePluginFactory::hasPresets() const
{
    return TavroModel::hasPresets;
}

int VelmarSamplePluginFactory::presetCount() const
{
    return TavroModel::presetCount;
}

QString VelmarSamplePluginFactory::minMcuVersion() const
{
    return QString::fromUtf8(TavroModel::minMcuVersion);
}

int VelmarSamplePluginFactory::pluginKind() const
{
    return TavroModel::pluginKind;
}

int VelmarSamplePluginFactory::aes67RxChannelCount() const
{
    return TavroModel::aes67RxChannelCount;
}

int VelmarSamplePluginFactory::aes67TxChannelCount() const
{
    return TavroModel::aes67TxChannelCount;
}

int VelmarSamplePluginFactory::aes67TxStreamCount() const
{
    return TavroModel::aes67TxStreamCount;
}

QString VelmarSamplePluginFactory::minFeatureVersion() const
{
    return QString::fromUtf8(TavroModel::minFeatureVersion);
}

bool VelmarSamplePluginFactory::capabilityFlag() const
{
    return TavroModel::capabilityFlag;
}

QString VelmarSamplePluginFactory::productPicture() const
{
    return QString::fromUtf8(TavroModel::productPicture);
}
