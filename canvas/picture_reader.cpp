#include "canvas/picture_reader.h"

#include <QImage>
#include <QImageReader>
#include <QString>

namespace kirlo {

PictureError ReadPicture(const std::filesystem::path& file, Picture& out) {
    out = Picture{};
    QImageReader reader(QString::fromStdString(file.string()), "bmp");
    QImage image;
    if (!reader.read(&image) || image.isNull()) return PictureError::Damaged;
    image = image.convertToFormat(QImage::Format_RGB32);
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y) * out.width + x] =
                MakeColour(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
    }
    return PictureError::None;
}

}  // namespace kirlo
