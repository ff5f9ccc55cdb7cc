// rqt60-updater: the desktop firmware updater of the TARN RQT-60.
#include <QApplication>

#include "app/application.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    rqt60::CVx9UpdatorApp theApp;
    theApp.InitInstance();
    return 0;
}
