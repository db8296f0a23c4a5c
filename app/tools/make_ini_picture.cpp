// Draws the preview's starting picture "ini.bmp": the preview's size, black.
#include <cstdio>

#include <QImage>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    QImage picture(281, 201, QImage::Format_RGB32);
    picture.fill(Qt::black);
    if (!picture.save(QString::fromLocal8Bit(argv[1]), "BMP")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
