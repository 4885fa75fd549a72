#pragma once
// Test images for the viewer.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace qm {

// A PNG of one colour: small as a file, however many pixels it has.
inline QByteArray PlainPng(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

}  // namespace qm
