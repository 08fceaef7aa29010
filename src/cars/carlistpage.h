#pragma once
// The tab "汽车销售记录": the car list grid over the shared car dataset, its
// add / modify / delete buttons, the smart search and the on-sale box. The row the
// grid stands on is the current car of the whole program; what the list shows is
// decided by the CarListFilter. Cars other seats store show within a second, on
// the same car and at the same place in the list, once no car is being edited.
#include <QCheckBox>
#include <QColor>
#include <QTableView>
#include <QWidget>

class QLineEdit;
class QMenu;
class QPushButton;
class QLabel;

namespace data {
class SettingsStore;
}
namespace ui {
class QueryModel;
}

namespace cars {

class CarListFilter;
class SeatRefresh;

// The on-sale box: a setting never stored shows as partially checked, but a click
// only ever ticks or clears it.
class OnSaleBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override;
};

// The list grid: a fixed two-line row height and gold rows for sold cars, also
// when they are the current row.
class CarGrid : public QTableView {
    Q_OBJECT
public:
    explicit CarGrid(QWidget* parent = nullptr);
    static QColor soldColour() { return QColor(251, 217, 81); }

protected:
    void changeEvent(QEvent* e) override;

private:
    void fitTwoLines();
};

class CarListPage : public QWidget {
    Q_OBJECT
public:
    CarListPage(CarListFilter& filter, data::SettingsStore& settings, QWidget* parent = nullptr);
    ~CarListPage() override;

    // Start-up, after the brand tree has chosen its brand: the stored on-sale setting
    // goes into the box, and the list shows *Cars on sale* when it is ticked, else
    // *All cars*. False (error shown) on failure.
    bool showInitialList();

    // The operations of the buttons and the pop-up menu.
    void addCar();
    void editCar();
    void deleteCar();

    // What the brand panel tells; a failure is shown here.
    void chooseBrand(qint64 key, const QString& name);
    void listBrand(qint64 key, const QString& name);
    void searchBrand(const QString& name);
    void brandRenamed(qint64 key, const QString& newName);

    CarListFilter& filter() const { return m_filter; }
    CarGrid* grid() const { return m_grid; }
    QLineEdit* searchBox() const { return m_searchEdit; }
    QCheckBox* onSaleBox() const { return m_onSaleOnlyBox; }
    QMenu* contextMenu() const { return m_contextMenu; }
    ui::QueryModel* model() const { return m_model; }
    // Cars other seats changed are still to be shown (the user is busy, or the
    // notes are being gathered).
    bool isRefreshWaiting() const;

signals:
    // Add or modify: the detail window is shown (modeless).
    void detailRequested();

private:
    void search(const QString& text);
    void onSaleOnlyChanged();
    void setBoxQuietly(Qt::CheckState state);
    bool report(bool ok);
    bool isBusy() const;
    void refreshFromOtherSeats();

    CarListFilter& m_filter;
    data::SettingsStore& m_settings;
    QPushButton* m_addButton;
    QPushButton* m_editButton;
    QPushButton* m_deleteButton;
    QLabel* m_searchLabel;
    QLineEdit* m_searchEdit;
    OnSaleBox* m_onSaleOnlyBox;
    CarGrid* m_grid;
    QMenu* m_contextMenu;
    ui::QueryModel* m_model;
    int m_statusColumn = -1;
    Qt::CheckState m_shownState;
    bool m_settingBox = false;
    SeatRefresh* m_seats;
};

} // namespace cars
