#pragma once
// The brand panel beside the tabs: the tree `m_tree` of the brands of `cust`, nested by
// FatherId, with add / rename / delete, dragging a brand onto another and a search
// box. Choosing a brand narrows the car list and gives new cars their brand. Brands
// other seats store show within a second, the chosen brand staying chosen, once no
// operation of the panel, dialog or drag is under way.
#include <QTreeWidget>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace data {
class BrandStore;
}

namespace cars {

class SeatRefresh;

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
    bool isDragging() const { return m_dragged != nullptr; }

signals:
    void dropped(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // A mouse click anywhere in the tree, after the selection change it caused (the
    // release that ends a drag is no click).
    void clickedInTree();

protected:
    void startDrag(Qt::DropActions supported) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QTreeWidgetItem* m_dragged = nullptr;
    bool m_dragStarted = false; // since the last press: its release ends a drag, it is no click
};

class BrandPanel : public QWidget {
    Q_OBJECT
public:
    explicit BrandPanel(data::BrandStore& brands, QWidget* parent = nullptr);

    // Start-up: fills the (empty) tree from the brands.
    void buildTree();
    // From the first top-level brand down its first children to a leaf; selects it
    // (the brand is chosen) and takes the focus.
    void selectFirstLeaf();

    // The operations of the buttons, the tree and the search box.
    void addBrand();
    void renameBrand();
    void deleteBrand();
    // Moves `brand` (with its nested brands) to be the first child of `newParent`.
    void moveBrand(QTreeWidgetItem* brand, QTreeWidgetItem* newParent);
    void search(const QString& text);

    BrandTree* tree() const { return m_tree; }
    QLineEdit* searchBox() const { return m_searchEdit; }
    // Pre-order search by key (tests, and callers that hold a key).
    QTreeWidgetItem* findNode(qint64 key) const;
    // Brands other seats changed are still to be shown.
    bool isRefreshWaiting() const;
    // The tree read again where the user left it, after brands were added by
    // another part of the program (an import).
    void reload() { refreshFromOtherSeats(); }

signals:
    // The selection moved to a brand (by mouse, keys or program): new cars are filed
    // under it. Key 0 and no name when the last brand is gone.
    void brandChosen(qint64 key, const QString& name);
    // A click on a brand: it is the chosen brand, and exactly its cars are listed.
    void brandListed(qint64 key, const QString& name);
    // The brand search found a brand: list the cars whose brand is like that name.
    void brandSearched(const QString& name);
    // The brand and its cars were renamed.
    void brandRenamed(qint64 key, const QString& newName);

private:
    void currentBrandChanged(QTreeWidgetItem* node);
    void listCurrentBrand();
    void selectNode(QTreeWidgetItem* node);
    void refreshFromOtherSeats();

    data::BrandStore& m_brands;
    QPushButton* m_addButton;
    QPushButton* m_renameButton;
    QPushButton* m_deleteButton;
    QLineEdit* m_searchEdit;
    BrandTree* m_tree;
    SeatRefresh* m_seats;
    bool m_working = false; // an operation (add, rename, delete, move) is under way
};

} // namespace cars
