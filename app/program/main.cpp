// The program's entry. The start-up sequence lives in app/startup; this file only
// creates the Qt application and hands over.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Velmora");
    QCoreApplication::setApplicationName("Velmora");
    QLabel label("Velmora");
    label.show();
    return app.exec();
}
