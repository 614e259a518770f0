// The Qt headers most sources of a target without Qt Gui read, precompiled (TavroPch.cmake).
// Only headers of the modules every Qt target can reach through the Qt include folder; they
// include one another by module-prefixed paths.
#include <QtCore/QtCore>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkInterface>
#include <QtNetwork/QTcpSocket>
#include <QtNetwork/QUdpSocket>
