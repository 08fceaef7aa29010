#pragma once
// Pictures the user chooses from files (car photos, the shop's logo) and shows
// scaled: reading the file safely, decoding within the memory a picture may take.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace ui {

// Reads a chosen file whole. Only regular files (or links to one) are opened.
// False with the reason in words for the user.
bool readPictureFile(const QString& name, QByteArray* bytes, QString* why);

// Decodes an image file's bytes so that it fits in `box`, keeping its proportions.
// With `scaledDecode` the reader decodes straight at that size; without it the
// whole picture is decoded and then scaled.
// Formats that cannot decode scaled (BMP, TIFF, WebP) are decoded whole, with the
// reader's allocation limit raised for that one picture as far as it needs, up to
// kLargestDecodeMB. A null image for content that is no picture; `why` then gets
// the reason in words for the user.
QImage decodeFitted(const QByteArray& bytes, const QSize& box, bool scaledDecode = true, QString* why = nullptr);

// The most memory one picture may take while it is decoded whole: a 200-megapixel
// phone photo or an A4 page scanned at 1200 dpi in 48-bit colour fits; a header
// claiming more is refused rather than risking the machine's memory.
constexpr int kLargestDecodeMB = 2048;

} // namespace ui
