#pragma once
// The photo viewer: the current photo of the photo query at its own size, or
// scaled down to the screen when it is larger (a 60-megapixel photo is never
// decoded whole), dragged with the mouse when it is larger than the window, and
// buttons that step through the car's photos (the strip of the detail window
// follows). A photo that cannot be decoded shows why instead. The photo's bytes
// are read from the store when it is shown; the previous and next photos are read
// and decoded on a thread of their own while the current one is looked at.
#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QThreadPool>

class QLabel;
class QPushButton;
class QScrollArea;

namespace data {
class PhotoStore;
class Query;
} // namespace data

namespace cars {

class PhotoViewer : public QDialog {
    Q_OBJECT
public:
    // `store`: where the photos' bytes are read (by the key tpid of the photo
    // query's row).
    PhotoViewer(data::Query* photos, data::PhotoStore& store, QWidget* parent = nullptr);
    ~PhotoViewer() override;
    // Whether the photo of `key` has been decoded ahead of being shown.
    bool isPrepared(qint64 key) const { return m_prepared.contains(key); }
    // Waits for the photos being prepared (for tests and the benchmark).
    void waitForPrepared();

    // Shows the viewer maximised and modal on the current photo.
    int exec() override;

    QPushButton* previousButton() const { return m_previousButton; } // 上一张&P
    QPushButton* nextButton() const { return m_nextButton; } // 下一张&N
    QPushButton* closeButton() const { return m_closeButton; } // 关闭&X
    QScrollArea* scroll() const { return m_scroll; }
    QLabel* imageLabel() const { return m_image; } // the picture, or why there is none
    // The largest size a photo is shown at: the available area of the viewer's screen.
    QSize largestPicture() const;

public slots:
    void showCurrent();
    void showPrevious(); // previous photo; nothing moves at the first
    void showNext(); // next photo; nothing moves at the last

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Decoded {
        QImage image;
        QString why;
    };
    void fitLabel();
    Decoded decode(int row) const; // read and decoded now
    QByteArray bytesOf(int row, QString* why) const;
    void prepareNeighbours();

    QPointer<data::Query> m_photos;
    data::PhotoStore& m_store;
    QThreadPool m_pool;
    QHash<qint64, Decoded> m_prepared; // by photo key: the current photo and its neighbours
    QSet<qint64> m_preparing;
    QPushButton* m_previousButton;
    QPushButton* m_nextButton;
    QPushButton* m_closeButton;
    QScrollArea* m_scroll;
    QLabel* m_image;
    QPoint m_dragFrom;
    bool m_dragging = false;
};

} // namespace cars
