/*
 * Holds the constant rows that tell the shared serial code how one panel differs from another:
 * link timing, commands and texts in one set, update dialog and image header values in the other.
 * Each function builds its row on the first call and hands out a reference to that same object,
 * which lives until the program ends.
 */
#include "SerialPanel.h"

const SerialPanelValues &SerialPanelValues::lark()
{
    // The values are matched to the struct's fields by position, so a field added or moved in
    // SerialPanelValues must be followed in the rows here.
    static const SerialPanelValues v{
        QStringLiteral("pelkoLark"),
        {QByteArray("VERSION\r"), QByteArray("QUERY\r")},
        4000,
        QByteArray("ACK VERSION"),
        PollStart::EveryQueryAck,
        4000,
        {},
        QByteArray("ACK BTS"),
        false,
        false,
        QStringLiteral("com_port_comboBox"),
        QStringLiteral("pelkoLark Plugin..."),
        QStringLiteral("pelkoLark plugin connecting..."),
        QStringLiteral("pelkoLark plugin connection failed..."),
        QStringLiteral("pelkoLark plugin waiting for update..."),
    };
    return v;
}

const SerialPanelValues &SerialPanelValues::saffin()
{
    // Both flags are on: a write to the port is followed by the settle pause, and each connect
    // replaces the link's two timers, so a timer pointer kept from before goes stale. With 2000 ms
    // polls and no reset reply, the third tick gives the link up after about 6 s.
    static const SerialPanelValues v{
        QStringLiteral("Saffin"),
        {QByteArray("VERSION\r"), QByteArray("BTN\r"), QByteArray("BTL\r"), QByteArray("STEREO\r"),
         QByteArray("ATTENUATED\r"), QByteArray("MUTE\r"), QByteArray("BTS\r")},
        2000,
        QByteArray("ACK BTS"),
        PollStart::Answer,
        2000,
        {QByteArray("BTS\r")},
        QByteArray("ACK BTS"),
        true,
        true,
        QStringLiteral("comboBox"),
        QStringLiteral("Saffin Plugin..."),
        QStringLiteral("Saffin plugin connecting..."),
        QStringLiteral("Saffin plugin connection failed..."),
        QStringLiteral("Saffin plugin waiting for update..."),
    };
    return v;
}

const SerialPanelValues &SerialPanelValues::vesk()
{
    // Empty poll commands leave the requests of a cycle to the window, which the link asks through
    // its pollCommands signal.
    static const SerialPanelValues v{
        QStringLiteral("pelkoVesk"),
        {QByteArray("VERSION\r"), QByteArray("USBN\r"), QByteArray("QUERY\r")},
        2000,
        QByteArray("ACK VERSION"),
        PollStart::EveryQueryAck,
        2000,
        {},
        QByteArray("ACK USBC"),
        false,
        false,
        QStringLiteral("com_port_comboBox"),
        QStringLiteral("pelkoVesk Plugin..."),
        QStringLiteral("pelkoVesk plugin connecting..."),
        QStringLiteral("pelkoVesk plugin connection failed..."),
        QStringLiteral("pelkoVesk plugin waiting for update..."),
    };
    return v;
}

const SerialModelValues &SerialModelValues::lark()
{
    static const SerialModelValues v{
        QStringLiteral("pelkoLark"), QStringLiteral("pelkoLark Firmware Update"),
        QStringLiteral("pelkoLark_plugin.ini"), 0x23, 388,
        QStringLiteral("Warning: The file selected is not an update image for the pelkoLark.")};
    return v;
}

const SerialModelValues &SerialModelValues::saffin()
{
    static const SerialModelValues v{
        QStringLiteral("Saffin"), QStringLiteral("Saffin Firmware Update"),
        QStringLiteral("saffin_plugin.ini"), 0x0D, 388,
        QStringLiteral("Warning: The file selected is not an update image for the Saffin.")};
    return v;
}

const SerialModelValues &SerialModelValues::vesk()
{
    // The version fields sit four bytes further in than for the other two: major at 392, minor at
    // 394, product id at 396, header end at 416.
    static const SerialModelValues v{
        QStringLiteral("pelkoVesk"), QStringLiteral("pelkoVesk Firmware Update"),
        QStringLiteral("pelkoVesk_plugin.ini"), 0x1E, 392,
        QStringLiteral("Warning: The file selected is not an update image for the pelkoVesk.")};
    return v;
}
