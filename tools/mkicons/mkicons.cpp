// mkicons: renders the program's SVG icon into square PNG pictures for the
// desktop's icon theme.
//
// Usage: mkicons [--raw] SOURCE.svg OUTPUT_FOLDER NAME SIZE...
// Writes OUTPUT_FOLDER/<SIZE>x<SIZE>/NAME.png for every size; with --raw,
// OUTPUT_FOLDER/NAME-<SIZE>.argb instead: the premultiplied 32-bit pixels
// row by row, as QImage::Format_ARGB32_Premultiplied holds them, which the
// program reads without an image decoder.
// Exit codes: 0 written, 1 unreadable source or write failure, 2 usage error.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    const bool raw = argc > 1 && std::strcmp(argv[1], "--raw") == 0;
    if (raw) {
        --argc;
        ++argv;
    }
    if (argc < 5) {
        std::fputs("usage: mkicons [--raw] SOURCE.svg OUTPUT_FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "mkicons: %s: not a readable SVG picture\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 4096) {
            std::fprintf(stderr, "mkicons: bad size %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        renderer.render(&painter);
        painter.end();
        if (raw) {
            QFile out(folder + u'/' + name + QStringLiteral("-%1.argb").arg(size));
            const qint64 bytes = qint64(image.sizeInBytes());
            if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) ||
                out.write(reinterpret_cast<const char*>(image.constBits()), bytes) != bytes) {
                std::fprintf(stderr, "mkicons: cannot write %s\n", qPrintable(out.fileName()));
                return 1;
            }
            continue;
        }
        const QString sub = QStringLiteral("%1x%1").arg(size);
        const QString file = folder + u'/' + sub + u'/' + name + QStringLiteral(".png");
        if (!QDir(folder).mkpath(sub) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "mkicons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
