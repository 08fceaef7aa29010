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
using ui::decodeFull;
using ui::kLargestDecodeMB;

class PhotoPanel;

class PhotoStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 193;
    static constexpr int kPanelHeight = 126;
    static constexpr int kVisiblePanels = 5;

    explicit PhotoStrip(data::Query* photos, QWidget* parent = nullptr);
    // The store that makes a missing small picture from its photo (none: the panel
    // stays empty until the background has made it).
    void setStore(data::PhotoStore* store) { m_store = store; }
    // The size the small pictures are made at: the panel's picture area, twice.
    static QSize thumbnailSize() { return QSize(kPanelWidth - 8, kPanelHeight - 8) * 2; }

    int panelCount() const { return static_cast<int>(m_panels.size()); }
    PhotoPanel* panel(int row) const;
    // The thumbnail of a row, decoded now if it was not yet (null when no picture).
    QImage thumbnail(int row);
    // How many thumbnails have been decoded since the strip was made.
    int decodeCount() const { return m_decodes; }
    void setScaledDecoding(bool on) { m_scaledDecode = on; }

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
    data::PhotoStore* m_store = nullptr;
    QWidget* m_box;
    QVector<PhotoPanel*> m_panels;
    QVector<std::optional<QImage>> m_cache;
    bool m_scaledDecode = true;
    int m_decodes = 0;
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
