#pragma once
// The photo viewer: the current photo of the photo query at its own size, or
// scaled down to the screen when it is larger (a 60-megapixel photo is never
// decoded whole), dragged with the mouse when it is larger than the window, and
// buttons that step through the car's photos (the strip of the detail window
// follows). A photo that cannot be decoded shows why instead.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;

namespace data {
class Query;
}

namespace cars {

class PhotoViewer : public QDialog {
    Q_OBJECT
public:
    explicit PhotoViewer(data::Query* photos, QWidget* parent = nullptr);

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
    void fitLabel();

    QPointer<data::Query> m_photos;
    QPushButton* m_previousButton;
    QPushButton* m_nextButton;
    QPushButton* m_closeButton;
    QScrollArea* m_scroll;
    QLabel* m_image;
    QPoint m_dragFrom;
    bool m_dragging = false;
};

} // namespace cars
