#pragma once
// The car detail window "汽车详细信息": every field of the current car (the row the
// car list `seledt_qry` stands on), its further costs and profit worked out as the
// amounts are typed, the status decided on 保存, moving through and searching the
// list, and the car's photo strip with its buttons.
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace data {
class AppData;
class Binder;
class Query;
} // namespace data
namespace ui {
class FocusMover;
}

namespace cars {

class PhotoStrip;
class TLTPForm;

class TqczlForm : public QWidget {
    Q_OBJECT
public:
    explicit TqczlForm(data::AppData& app, QWidget* parent = nullptr);
    ~TqczlForm() override;

    // Shows the window maximised and modeless, or brings it to the front when it is
    // open already; showing it from hidden runs FormShow.
    void showCar();
    // Start-up: fills the salesperson list `ywy` from the option list "业务员" through
    // q2. Called once, after login; later entries appear at the next start.
    void loadSalespersons();

    data::Query& photoQuery() { return *qctpqry; }
    PhotoStrip* photoStrip() const { return DBCtrlGrid1; }
    TLTPForm* ltpForm() const { return m_ltp; }
    data::Binder* binder() const { return m_binder; }
    ui::FocusMover* focusMover() const { return m_mover; }

    // The field bound to a column of cust_sp (QLineEdit, QPlainTextEdit or QComboBox).
    QWidget* field(const QString& column) const { return m_fields.value(column); }
    QLineEdit* edit(const QString& column) const;
    // The name a message gives a field: its label as shown ("漆面费用②", "配件③费用").
    static QString fieldName(const QString& column);
    // Whether a number field is marked as holding text that is not a number.
    bool isMarkedInvalid(const QString& column) const { return m_invalid.contains(column); }

    // Handlers of the toolbar, named after their controls.
    void SpeedButton1Click(); // 添加车辆和证件照片: store the car, then add the chosen files
    void SpeedButton4Click(); // 删除D: the current photo
    void SpeedButton5Click(); // 全删: every photo of the car
    void SpeedButton8Click(); // 查看: the viewer on the current photo
    void SpeedButton6Click(); // 上一辆
    void SpeedButton7Click(); // 下一辆
    void SpeedButton2Click(); // 保存
    void SpeedButton3Click(); // 关闭: hides, the car keeps its pending changes
    void LnodeChange(const QString& text);
    void FormShow();

    // Opens the photo viewer; tests replace the modal viewer with their own call.
    void setViewerOpener(std::function<void()> f) { m_openViewer = std::move(f); }

    QPushButton* SpeedButton1;
    QPushButton* SpeedButton4;
    QPushButton* SpeedButton5;
    QPushButton* SpeedButton8;
    QPushButton* SpeedButton6;
    QPushButton* SpeedButton7;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton3;
    QLineEdit* Lnode;
    QComboBox* khmc; // 汽车类别 (brand)
    QComboBox* ywy; // 业务员
    QComboBox* pj[8]; // 配件1 .. 配件8
    QDateEdit* gcrqPicker; // beside 购车日期
    QDateEdit* mcrqPicker; // beside 卖出日期
    QLineEdit* lr; // 利润, read-only
    QLineEdit* qtzfy; // 其它总费用, hidden

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    QWidget* buildOwnerGroup();
    QWidget* buildCostGroup();
    QWidget* buildBuyerGroup();
    QLineEdit* addLine(const QString& column, int maxChars = 0);
    QPlainTextEdit* addText(const QString& column);
    QComboBox* addCombo(const QString& column);
    QLabel* label(const QString& text, QWidget* buddy);

    // Further costs and profit from the amount fields. With `store` the results also
    // become pending values of the car. False (and nothing written) when an amount
    // is not a number; those fields are marked.
    bool recalculate(bool store);
    // Number fields whose text is not a number, in focus order; a message names
    // the first when `tell`.
    QStringList checkNumbers(bool tell);
    void markInvalid(const QString& column, bool on);
    void numberFieldLeft(const QString& column);
    void pickDate(QDateEdit* picker, const QString& column);
    void focusChanged(QWidget* old, QWidget* now);
    void fillCombo(QComboBox* box, const QStringList& items);
    QStringList readNames(const QStringList& lines, bool* ok);
    bool storePendingCar();
    void move(int step);

    data::AppData& m_app;
    data::Query& m_car;
    data::Query* qctpqry;
    data::Binder* m_binder;
    ui::FocusMover* m_mover;
    PhotoStrip* DBCtrlGrid1;
    TLTPForm* m_ltp;
    QScrollArea* m_scroll;
    QWidget* m_dataArea;
    QHash<QString, QWidget*> m_fields;
    QVector<QWidget*> m_order;
    QStringList m_invalid;
    std::function<void()> m_openViewer;
    bool m_settingPickers = false;
};

} // namespace cars
