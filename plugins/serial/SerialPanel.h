#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the serial panels differ in on their link; one row per panel.
struct SerialPanelValues
{
    enum class PollStart { EveryQueryAck, Answer };

    QString panel;
    QList<QByteArray> connectSequence;
    int connectPeriodMs = 0;
    QByteArray answerReply;
    PollStart pollStart = PollStart::EveryQueryAck;
    int pollPeriodMs = 0;
    QList<QByteArray> pollCommands; // empty: the panel builds its own poll cycle
    QByteArray resetReply;
    bool settleAfterWrite = false; // 10 ms pause and pending events after each write
    bool timersPerConnect = false;
    QString portComboName;
    QString idleText;
    QString connectingText;
    QString failureText;
    QString loaderText;

    static const SerialPanelValues &lark();
    static const SerialPanelValues &saffin();
    static const SerialPanelValues &vesk();
};

// The firmware-image side of a serial panel: its update dialog's values and header layout.
struct SerialModelValues
{
    QString panel;
    QString windowTitle;
    QString settingsFile;
    quint8 productId = 0;
    int headerOffset = 388; // major version; minor +2, product id +4..+11, maker id +16..+23
    QString warningText;

    int majorOffset() const { return headerOffset; }
    int minorOffset() const { return headerOffset + 2; }
    int productOffset() const { return headerOffset + 4; }
    int makerOffset() const { return headerOffset + 16; }
    int headerEnd() const { return headerOffset + 24; }

    static const SerialModelValues &lark();
    static const SerialModelValues &saffin();
    static const SerialModelValues &vesk();
};
