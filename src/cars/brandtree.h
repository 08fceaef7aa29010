#pragma once
// The brand panel beside the tabs: the tree `trv` of the brands of `cust`, nested by
// FatherId, with add / rename / delete, dragging a brand onto another and a search
// box. Choosing a brand narrows the car list and gives new cars their brand.
#include <QTreeWidget>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace data {
class AppData;
}

namespace cars {

// The name of a brand as it may be stored: cut to `maxBytes` bytes of the GBK
// encoding (never inside a character), then trimmed.
QString cutBrandName(const QString& text, int maxBytes = 255);

// The tree: drags only within itself; every drop is decided by the panel.
class BrandTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit BrandTree(QWidget* parent = nullptr);

    static constexpr int KeyRole = Qt::UserRole + 1;
    static qint64 keyOf(const QTreeWidgetItem* item);

    // A drop of `dragged` onto `target` is allowed: a node that is neither the
    // dragged node nor one of its descendants.
    static bool canDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target);

signals:
    void dropped(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // A mouse click anywhere in the tree, after the selection change it caused.
    void clickedInTree();

protected:
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTreeWidgetItem* m_dragged = nullptr;
};

class BrandPanel : public QWidget {
    Q_OBJECT
public:
    explicit BrandPanel(data::AppData& app, QWidget* parent = nullptr);

    // Start-up: fills the (empty) tree from `cust`.
    void buildTree();
    // From the first top-level brand down its first children to a leaf; selects it
    // (the current brand moves there and the car list reloads) and takes the focus.
    void selectFirstLeaf();
    // The brand a new car is filed under; empty when there is none.
    QString currentBrandName() const;

    // The operations of the buttons, the tree and the search box.
    void SpeedButton22Click(); // add a brand
    void SpeedButton23Click(); // rename the selected brand
    void SpeedButton24Click(); // delete the selected brand
    void trvChange(QTreeWidgetItem* node);
    void trvClick();
    // Moves `dragged` (with its nested brands) to be the first child of `target`.
    void trvDragDrop(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    void lbcxChange(const QString& text);

    BrandTree* tree() const { return trv; }
    QLineEdit* searchBox() const { return lbcx; }
    // Pre-order search by key (tests, and callers that hold a key).
    QTreeWidgetItem* findNode(qint64 key) const;

private:
    bool repositionBrand(qint64 key);
    void selectNode(QTreeWidgetItem* node);

    data::AppData& m_app;
    QPushButton* SpeedButton22;
    QPushButton* SpeedButton23;
    QPushButton* SpeedButton24;
    QLineEdit* lbcx;
    BrandTree* trv;
};

} // namespace cars
