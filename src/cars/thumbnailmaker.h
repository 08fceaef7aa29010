#pragma once
// Makes the small pictures the photo strip shows (the photo decoded at twice the
// panel's size, for high-density screens, stored as JPEG), and in the background
// the missing ones of photos stored before they were kept.
//
// The background work goes one photo at a time: its bytes are read and the small
// picture stored on the GUI thread, through the program's own connection (each is
// one short statement), while the decoding, the slow part, runs on a thread of its
// own. So the program stays usable and no second connection is needed.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThreadPool>

namespace data {
class PhotoStore;
}

namespace cars {

// The small picture of a photo; empty for content that is no picture.
QByteArray makeThumbnail(const QByteArray& photo);

class ThumbnailMaker : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailMaker(data::PhotoStore& store, QObject* parent = nullptr);
    ~ThumbnailMaker() override;

    // Starts on the photos without a small picture; nothing when there are none.
    void start();
    bool isRunning() const { return m_running; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    // The status bar's line while it works.
    QString progressText() const;

signals:
    void progress(const QString& text);
    void finished();

private:
    void next();
    void made(qint64 key, const QByteArray& thumbnail);
    void stop();

    data::PhotoStore& m_store;
    QThreadPool m_pool;
    QList<qint64> m_keys; // the next few to make
    qint64 m_after = 0; // every key up to this one has been tried
    int m_done = 0;
    int m_total = 0;
    bool m_running = false;
};

} // namespace cars
