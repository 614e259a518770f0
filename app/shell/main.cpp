#include "MainWindow.h"
#include "TavroThreads.h"

#include <taDevice.h>

#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(shell);
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    // The process is DPI-aware on this platform without a call of its own.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    QApplication app(argc, argv);
    QApplication::setStyle("fusion");
    QApplication::setOrganizationName(QObject::tr("VelmarDude"));
    QApplication::setOrganizationDomain(QObject::tr(TAVRO_ORGANIZATION_DOMAIN));
    QApplication::setApplicationName(QObject::tr("Tavro Control Panel"));

    QPixmap picture(":/images/Tavro_Splash.png");
    auto *splash = new QSplashScreen(picture);
    splash->setAttribute(Qt::WA_DeleteOnClose, false);
    splash->show();
    splash->showMessage("Starting Tavro Control", Qt::AlignHCenter | Qt::AlignBottom, Qt::black);
    tavroSplash = splash;
    app.processEvents();

    MainWindow window;
    if (window.threads()->isReady()) {
        window.show();
        // Only now: asked before the window is shown, the splash waits a second for it.
        splash->finish(&window);
        // The splash waits for the window with events running: a network question answered
        // then ends the program before its event loop runs, when asking the loop to end does
        // nothing.
        if (window.quitting())
            return 0;
        return app.exec();
    }
    return 1;
}
