#include <QApplication>
#include <QMainWindow>

#include "framecap.h"
#include "tvc.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Touch both libraries so that they are linked at load time, as the program needs them.
    GrabDestroyCapture(GrabCreateCapture());
    TvcFree(TvcCreate());
    QMainWindow window;
    window.setWindowTitle("Slidora For PowerPoint");
    window.show();
    return app.exec();
}
