#pragma once
// The window "基础资料": the option-list categories on the left, the entries of the
// current category on the right, edited in place. The entries feed the salesperson
// and part lists of the detail window.
#include <QDialog>

class QMenu;
class QPushButton;
class QTableView;

namespace data {
class AppData;
class Query;
class QueryModel;
} // namespace data

namespace cars {

class TjczlForm : public QDialog {
    Q_OBJECT
public:
    explicit TjczlForm(data::AppData& app, QWidget* parent = nullptr);
    ~TjczlForm() override;

    data::Query& categories() { return *m_zllb; }
    data::Query& entries() { return *m_zlmc; }
    QTableView* categoryGrid() const { return DBGridEh1; }
    QTableView* entryGrid() const { return DBGridEh2; }
    QMenu* popupMenu() const { return PopupMenu1; }

    // Opens both queries if they are not open yet (done when the window is shown).
    void FormActivate();

    void BitBtn1Click(); // 增加: a new entry in the current category
    void BitBtn2Click(); // 修改: edit the current entry
    void BitBtn3Click(); // 删除: delete the current entry, without asking
    void BitBtn4Click(); // 保存: store the entry being added or edited

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool storeEntry(); // stores a pending entry; an empty new one is dropped
    void commitEditor();
    void categoryRowChanged(int row);
    void entryRowChanged(int row);
    void syncGrid(QTableView* grid, int row);
    void editName();

    data::Query* m_zllb;
    data::Query* m_zlmc;
    data::QueryModel* m_catModel;
    data::QueryModel* m_entryModel;
    QTableView* DBGridEh1;
    QTableView* DBGridEh2;
    QMenu* PopupMenu1;
    bool m_syncing = false;
    int m_changingRows = 0; // a query is adding, dropping or replacing rows
};

} // namespace cars
