#pragma once
// The tab "汽车销售记录": the car list grid over the shared query `seledt_qry`, its
// add / modify / delete buttons, the smart search and the on-sale filter. The row
// the grid stands on is the current car of the whole program.
#include <QCheckBox>
#include <QColor>
#include <QTableView>
#include <QWidget>

class QLineEdit;
class QMenu;
class QPushButton;
class QLabel;

namespace data {
class AppData;
class Binder;
class QueryModel;
} // namespace data

namespace cars {

// A tri-state box bound to a yes/no column: an empty stored value shows as
// partially checked, but a click only ever ticks or clears it.
class SettingBox : public QCheckBox {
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
    explicit CarListPage(data::AppData& app, QWidget* parent = nullptr);
    ~CarListPage() override;

    // Start-up, after the brand tree has selected its brand: *Cars on sale* when the
    // box is ticked at this moment, else *All cars*. False (error shown) on failure.
    bool showInitialList();

    // Opens the settings record if it is closed. Opening it (here or by the main
    // window's first activation) loads the stored on-sale setting into the box, and
    // when the box changes its state the list gets the matching statement.
    void applyStoredSetting();

    // The operations of the buttons and the pop-up menu.
    void SpeedButton14Click(); // add a car
    void SpeedButton15Click(); // modify the current car
    void SpeedButton16Click(); // delete the current car

    CarGrid* grid() const { return hgrid; }
    QLineEdit* searchBox() const { return Lnode; }
    QCheckBox* onSaleBox() const { return xszs; }
    QMenu* popupMenu() const { return mxxgpop; }
    data::QueryModel* model() const { return m_model; }

signals:
    // Add or modify: the main window shows the detail window (modeless).
    void detailRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LnodeChange(const QString& text);
    void xszsClick();
    void settingLoaded();
    void applyFilter(Qt::CheckState state);
    void gridRowChanged(int row);
    void queryMoved(int row);
    QString currentBrandName() const;

    data::AppData& m_app;
    QPushButton* SpeedButton14;
    QPushButton* SpeedButton15;
    QPushButton* SpeedButton16;
    QLabel* m_searchLabel;
    QLineEdit* Lnode;
    SettingBox* xszs;
    CarGrid* hgrid;
    QMenu* mxxgpop;
    data::QueryModel* m_model;
    data::Binder* m_settingBinder;
    int m_statusColumn = -1;
    Qt::CheckState m_shownState;
    bool m_syncing = false;
    bool m_modelChanging = false;
};

} // namespace cars
