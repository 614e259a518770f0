#pragma once

class VelmarSamplePlugin;

// Values a model header may leave out. A plug-in's own header defines
//     struct TavroModel : TavroModelDefaults { using Window = ...; ...values... };
// and the standard factory and plug-in compiled into that plug-in read it.
struct TavroModelDefaults
{
    // A model that needs further overrides derives its plug-in class from VelmarSamplePlugin.
    using Plugin = VelmarSamplePlugin;
    static constexpr const char *manufacturerId = "VelmarT";
    static constexpr const char *manufacturerName = "Velmar Dude";
    static constexpr int pluginKind = 0;
    static constexpr int aes67RxChannelCount = 0;
    static constexpr int aes67TxChannelCount = 0;
    static constexpr int aes67TxStreamCount = 0;
    static constexpr const char *minFeatureVersion = "NA";
    static constexpr bool capabilityFlag = true;
    static constexpr const char *productPicture = "";
    // Reply timeout set after binding, in ms; 0 keeps the framework's.
    static constexpr int replyTimeout = 0;
};
