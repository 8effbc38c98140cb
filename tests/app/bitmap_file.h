// Pictures written as 24-bit bitmap files through Qt, for the window tests to open.
#pragma once

#include <filesystem>

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include "canvas/picture.h"

namespace kirlo::testing {

inline void WriteBitmap(const std::filesystem::path& file, const Picture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGB888);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Colour c = picture.At(x, y);
            image.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        }
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "BMP")) << file;
}

}  // namespace kirlo::testing
