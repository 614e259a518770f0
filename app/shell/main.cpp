#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("VelmarDude");
    QApplication::setApplicationName("Tavro Control Panel");
    QMainWindow window;
    window.setWindowTitle("Tavro Control Panel");
    window.show();
    return app.exec();
}
