#pragma once
// The window "基础资料": the option-list categories on the left, the entries of the
// current category on the right, edited in place. The entries feed the salesperson
// and part lists of the detail window.
#include <QDialog>

class QMenu;
class QPushButton;
class QTableView;

namespace data {
class OptionListStore;
class Query;
} // namespace data
namespace ui {
class GridSync;
class QueryModel;
} // namespace ui

namespace cars {

class OptionListsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionListsDialog(data::OptionListStore& optionLists, QWidget* parent = nullptr);
    ~OptionListsDialog() override;

    data::Query& categories() { return *m_categories; }
    data::Query& entries() { return *m_entries; }
    QTableView* categoryGrid() const { return m_categoryGrid; }
    QTableView* entryGrid() const { return m_entryGrid; }
    QMenu* contextMenu() const { return m_contextMenu; }

    // Opens both datasets if they are not open yet (done when the window is shown).
    void openLists();

    void addEntry(); // 增加: a new entry in the current category
    void editEntry(); // 修改: edit the current entry
    void deleteEntry(); // 删除: delete the current entry, without asking
    // 保存: stores the entry being added or edited (a new one left empty is dropped);
    // false, with the error shown, when it cannot be stored.
    bool storeEntry();

    QPushButton* addButton() const { return m_addButton; }
    QPushButton* editButton() const { return m_editButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPushButton* shopDetailsButton() const { return m_shopDetailsButton; }

signals:
    // 公司信息: the shop's details are asked for (the program checks the right).
    void shopDetailsRequested();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void commitEditor();
    void editName();

    data::Query* m_categories;
    data::Query* m_entries;
    ui::QueryModel* m_catModel;
    ui::QueryModel* m_entryModel;
    QTableView* m_categoryGrid;
    QTableView* m_entryGrid;
    ui::GridSync* m_categorySync;
    ui::GridSync* m_entrySync;
    QMenu* m_contextMenu;
    QPushButton* m_addButton;
    QPushButton* m_editButton;
    QPushButton* m_deleteButton;
    QPushButton* m_saveButton;
    QPushButton* m_closeButton;
    QPushButton* m_shopDetailsButton;
    bool m_placed = false; // shown once: later showings stand where the user left it
};

} // namespace cars
