#pragma once
// The photo viewer: the current photo of the photo query at its own size, dragged
// with the mouse when it is larger than the window, and buttons that step through
// the car's photos (the strip of the detail window follows).
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QScrollArea;

namespace data {
class Query;
}

namespace cars {

class TLTPForm : public QDialog {
    Q_OBJECT
public:
    explicit TLTPForm(data::Query* photos, QWidget* parent = nullptr);

    // Shows the viewer maximised and modal on the current photo.
    int exec() override;

    QPushButton* SpeedButton1; // 上一张&P
    QPushButton* SpeedButton2; // 下一张&N
    QPushButton* SpeedButton3; // 关闭&X
    QScrollArea* scroll() const { return m_scroll; }
    QLabel* imageLabel() const { return m_image; }

public slots:
    void showCurrent();
    void SpeedButton1Click(); // previous photo; nothing moves at the first
    void SpeedButton2Click(); // next photo; nothing moves at the last

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitLabel();

    QPointer<data::Query> m_photos;
    QScrollArea* m_scroll;
    QLabel* m_image;
    QPoint m_dragFrom;
    bool m_dragging = false;
};

} // namespace cars
