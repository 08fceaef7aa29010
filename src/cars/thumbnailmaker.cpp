#include "thumbnailmaker.h"

#include "photostrip.h"

#include "data/photostore.h"

#include <QBuffer>
#include <QImageWriter>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

constexpr int kBatch = 64; // keys read at a time

} // namespace

QByteArray makeThumbnail(const QByteArray& photo)
{
    const QImage img = decodeFitted(photo, PhotoStrip::thumbnailSize(), true);
    if (img.isNull())
        return {};
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(85);
    if (!w.write(img))
        return {};
    return out;
}

ThumbnailMaker::ThumbnailMaker(data::PhotoStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    m_pool.setMaxThreadCount(1);
}

ThumbnailMaker::~ThumbnailMaker()
{
    // A decoding under way ends before the maker goes; its result is then dropped
    // with the maker's queued events.
    m_pool.waitForDone();
}

QString ThumbnailMaker::progressText() const
{
    return u"正在生成照片缩略图：%1 / %2"_s.arg(m_done).arg(m_total);
}

void ThumbnailMaker::start()
{
    if (m_running)
        return;
    const auto n = m_store.countWithoutThumbnail();
    if (!n || *n == 0)
        return;
    m_total = *n;
    m_done = 0;
    m_after = 0;
    m_keys.clear();
    m_running = true;
    emit progress(progressText());
    next();
}

void ThumbnailMaker::stop()
{
    m_running = false;
    m_keys.clear();
    emit progress(QString());
    emit finished();
}

void ThumbnailMaker::next()
{
    if (!m_running)
        return;
    if (m_keys.isEmpty()) {
        const auto keys = m_store.withoutThumbnail(m_after, kBatch);
        if (!keys || keys->isEmpty())
            return stop();
        m_keys = *keys;
    }
    const qint64 key = m_keys.takeFirst();
    m_after = key;
    // A photo deleted meanwhile, or one that cannot be read now, is passed over; the
    // next start tries it again.
    const auto photo = m_store.photo(key);
    if (!photo) {
        QMetaObject::invokeMethod(this, &ThumbnailMaker::next, Qt::QueuedConnection);
        return;
    }
    m_pool.start([this, key, bytes = *photo] {
        const QByteArray thumb = makeThumbnail(bytes);
        QMetaObject::invokeMethod(
            this, [this, key, thumb] { made(key, thumb); }, Qt::QueuedConnection);
    });
}

void ThumbnailMaker::made(qint64 key, const QByteArray& thumbnail)
{
    // Content that is no picture keeps none (and costs one try each start). A
    // database that takes no writes (read-only, say) stops the work for this start.
    if (!thumbnail.isEmpty() && !m_store.setThumbnail(key, thumbnail))
        return stop();
    ++m_done;
    if (m_done % 16 == 0 || m_done == m_total)
        emit progress(progressText());
    next();
}

} // namespace cars
