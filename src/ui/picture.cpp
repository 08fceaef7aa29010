#include "picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <memory>

using namespace Qt::StringLiterals;

namespace ui {
namespace {

QImageReader* openReader(QBuffer& buf, const QByteArray& bytes)
{
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    auto* r = new QImageReader(&buf);
    r->setAutoTransform(true);
    return r;
}

// Raises the readers' allocation limit (a process-wide setting) while one picture
// is decoded, and puts it back afterwards.
class AllocationLimitRaise {
public:
    explicit AllocationLimitRaise(int mb)
        : m_was(QImageReader::allocationLimit())
    {
        if (m_was != 0 && mb > m_was)
            QImageReader::setAllocationLimit(mb);
    }
    ~AllocationLimitRaise() { QImageReader::setAllocationLimit(m_was); }
    AllocationLimitRaise(const AllocationLimitRaise&) = delete;
    AllocationLimitRaise& operator=(const AllocationLimitRaise&) = delete;

private:
    int m_was;
};

// Megabytes a whole decode of `size` takes (rounded up), in the reader's format
// when it tells it, else 32 bits a pixel as most photos decode.
qint64 wholeDecodeMB(const QImageReader& r, const QSize& size)
{
    const QImage::Format f = r.imageFormat();
    const qint64 bits = f == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(f).bitsPerPixel();
    const qint64 bytes = qint64(size.width()) * size.height() * qMax<qint64>(bits, 8) / 8;
    return (bytes + (1 << 20) - 1) >> 20;
}

QString reasonOf(const QImageReader& r)
{
    switch (r.error()) {
    case QImageReader::UnsupportedFormatError:
        return u"不是可以识别的图片格式"_s;
    case QImageReader::InvalidDataError:
        return u"图片数据已损坏或不完整"_s;
    case QImageReader::DeviceError:
    case QImageReader::FileNotFoundError:
        return u"读取图片数据时出错"_s;
    case QImageReader::UnknownError:
        break;
    }
    return r.errorString();
}

QImage failed(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return {};
}

QImage read(QImageReader& r, QString* why)
{
    QImage img = r.read();
    if (img.isNull())
        return failed(why, reasonOf(r));
    return img;
}

} // namespace

QImage decodeFitted(const QByteArray& bytes, const QSize& box, bool scaledDecode, QString* why)
{
    if (why)
        why->clear();
    if (bytes.isEmpty())
        return failed(why, u"没有图片数据"_s);
    if (box.isEmpty())
        return {};
    QBuffer buf;
    std::unique_ptr<QImageReader> r(openReader(buf, bytes));
    const QSize raw = r->size();
    if (!raw.isValid()) { // the format cannot tell its size before decoding
        const QImage img = read(*r, why);
        if (img.isNull() || (img.width() <= box.width() && img.height() <= box.height()))
            return img;
        return img.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // The size is that of the stored picture; a rotation from its metadata swaps it.
    const bool turned = r->transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? raw.transposed() : raw;
    QSize fit = shown;
    if (shown.width() > box.width() || shown.height() > box.height())
        fit = shown.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // JPEG and PNG decode straight at the smaller size in little memory; other
    // formats are decoded whole first, which for a large photo exceeds the readers'
    // default limit.
    const bool whole = fit == shown || !scaledDecode || !r->supportsOption(QImageIOHandler::ScaledSize);
    const qint64 needMB = whole ? wholeDecodeMB(*r, raw) : 0;
    if (needMB > kLargestDecodeMB)
        return failed(why, u"图片太大（%1×%2 像素），超出了可以显示的范围"_s.arg(raw.width()).arg(raw.height()));
    const AllocationLimitRaise limit(static_cast<int>(needMB));
    if (scaledDecode) {
        r->setScaledSize(turned ? fit.transposed() : fit);
        return read(*r, why);
    }
    const QImage img = read(*r, why);
    if (img.isNull())
        return img;
    return img.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Reads a chosen picture file whole. Only regular files (or links to one) are
// opened: opening a FIFO would block the program until something writes to it,
// and a device could be endless. False with the reason in words for the user.
bool readPictureFile(const QString& name, QByteArray* bytes, QString* why)
{
    const QFileInfo info(name); // follows links: the checks are on what is read
    if (!info.exists()) {
        *why = info.isSymLink() ? u"链接指向的文件不存在"_s : u"文件不存在"_s;
        return false;
    }
    if (info.isDir()) {
        *why = u"这是一个文件夹，不是文件"_s;
        return false;
    }
    if (!info.isFile()) {
        *why = u"不是普通文件（管道、设备或套接字），不能作为照片读取"_s;
        return false;
    }
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.error() == QFileDevice::PermissionsError ? u"没有读取这个文件的权限"_s : f.errorString();
        return false;
    }
    *bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *why = f.errorString();
        return false;
    }
    return true;
}

} // namespace ui
