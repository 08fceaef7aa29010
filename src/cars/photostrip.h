#pragma once
// The photo strip of the detail window: one panel per row of the photo query
// `m_photos`, each showing the photo's stored small picture scaled to fit. The
// photos' own bytes are not read for the strip; a photo that has no small picture
// yet (stored before they were kept) gets it made when its panel is first painted.
// Pictures are decoded at the size they are shown and only when a panel is painted.
#include "ui/picture.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QVector>
#include <optional>

namespace data {
class PhotoStore;
class Query;
} // namespace data

namespace cars {

// The picture decoding the strip and the viewer use (ui/picture.h).
using ui::decodeFitted;

class PhotoPanel;

class PhotoStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 193;
    static constexpr int kPanelHeight = 126;
    static constexpr int kVisiblePanels = 5;

    // `store`: where a missing small picture is made from its photo and kept.
    PhotoStrip(data::Query* photos, data::PhotoStore& store, QWidget* parent = nullptr);
    // The size the small pictures are made at: the panel's picture area, twice.
    static QSize thumbnailSize() { return QSize(kPanelWidth - 8, kPanelHeight - 8) * 2; }

    int panelCount() const { return static_cast<int>(m_panels.size()); }
    PhotoPanel* panel(int row) const;
    // The thumbnail of a row, decoded now if it was not yet (null when no picture).
    QImage thumbnail(int row);

signals:
    void viewRequested(); // a double-click on a panel

private:
    friend class PhotoPanel;
    void rebuild();
    void insertRow(int row);
    void removeRow(int row);
    void placePanels();
    void invalidate(int row);
    void markCurrent();
    void panelClicked(int row);
    int rowOf(const PhotoPanel* p) const;

    QByteArray thumbnailBytes(int row);

    QPointer<data::Query> m_photos;
    data::PhotoStore& m_store;
    QWidget* m_box;
    QVector<PhotoPanel*> m_panels;
    QVector<std::optional<QImage>> m_cache;
};

// One panel of the strip.
class PhotoPanel : public QWidget {
    Q_OBJECT
public:
    PhotoPanel(PhotoStrip* strip, QWidget* parent);
    bool isCurrent() const { return m_current; }
    void setCurrent(bool on);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    PhotoStrip* m_strip;
    bool m_current = false;
};

} // namespace cars
