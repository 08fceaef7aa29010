#pragma once
// The car detail window "汽车详细信息": every field of the current car (the row the
// car list stands on), its further costs and profit worked out as the
// amounts are typed, the status decided on 保存, moving through and searching the
// list, and the car's photo strip with its buttons. Photos other seats add to the
// car or delete from it show within a second.
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace data {
class BrandStore;
class OptionListStore;
class PhotoStore;
class Query;
} // namespace data
namespace ui {
class Binder;
class FocusMover;
} // namespace ui

namespace cars {

class CarListFilter;
class PhotoStrip;
class PhotoViewer;
class SeatRefresh;

class CarDetailWindow : public QWidget {
    Q_OBJECT
public:
    // The current car is that of `filter`'s list; the brands and the option lists
    // fill the pick lists.
    CarDetailWindow(CarListFilter& filter, data::BrandStore& brands, data::OptionListStore& optionLists,
        data::PhotoStore& photos, QWidget* parent = nullptr);
    ~CarDetailWindow() override;

    // Shows the window maximised and modeless, or brings it to the front when it is
    // open already; showing it from hidden reloads the photos and pick lists.
    void showCar();
    // Start-up: fills the salesperson list from the option list "业务员". Called
    // once, after login; later entries appear at the next start.
    void loadSalespersons();

    data::Query& photos() { return *m_photos; }
    PhotoStrip* photoStrip() const { return m_photoStrip; }
    PhotoViewer* viewer() const { return m_viewer; }
    ui::Binder* binder() const { return m_binder; }
    ui::FocusMover* focusMover() const { return m_mover; }

    // The field bound to a column of cust_sp (QLineEdit, QPlainTextEdit or QComboBox).
    QWidget* field(const QString& column) const { return m_fields.value(column); }
    QLineEdit* edit(const QString& column) const;
    // The name a message gives a field: its label as shown ("漆面费用②", "配件③费用").
    static QString fieldName(const QString& column);
    // Whether a field is marked: a number field holding no number (or one out of
    // range), a text field holding more than its column takes.
    bool isMarkedInvalid(const QString& column) const { return m_invalid.contains(column); }

    // The toolbar's operations.
    void addPhotos(); // 添加车辆和证件照片: store the car, then add the chosen files
    void deletePhoto(); // 删除D: the current photo
    void deleteAllPhotos(); // 全删: every photo of the car
    void viewPhoto(); // 查看: the viewer on the current photo
    void previousCar(); // 上一辆
    void nextCar(); // 下一辆
    void saveCar(); // 保存 (decides the status)
    void search(const QString& text);

    // Photos other seats added or deleted are still to be shown (the photos are
    // being worked on, a dialog is open, or the notes are being gathered).
    bool isPhotoRefreshWaiting() const;

    // Opens the photo viewer; tests replace the modal viewer with their own call.
    void setViewerOpener(std::function<void()> f) { m_openViewer = std::move(f); }

    // Controls tests reach.
    QPushButton* addPhotosButton() const { return m_addPhotosButton; }
    QPushButton* deletePhotoButton() const { return m_deletePhotoButton; }
    QPushButton* deleteAllPhotosButton() const { return m_deleteAllPhotosButton; }
    QPushButton* viewPhotoButton() const { return m_viewPhotoButton; }
    QPushButton* previousCarButton() const { return m_previousCarButton; }
    QPushButton* nextCarButton() const { return m_nextCarButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* printButton() const { return m_printButton; } // 打印&R, its menu the three papers
    QPushButton* closeButton() const { return m_closeButton; }
    QLineEdit* searchEdit() const { return m_searchEdit; }
    QComboBox* brandCombo() const { return m_brandCombo; }
    QComboBox* salespersonCombo() const { return m_salespersonCombo; }
    const std::array<QComboBox*, 8>& partCombos() const { return m_partCombos; }
    QDateEdit* purchaseDatePicker() const { return m_purchaseDatePicker; }
    QDateEdit* saleDatePicker() const { return m_saleDatePicker; }
    QLineEdit* profitEdit() const { return m_profitEdit; }
    QLineEdit* furtherCostsEdit() const { return m_furtherCostsEdit; }
    QComboBox* colourCombo() const { return m_colourCombo; }
    // Beside 车架号: what is wrong with the VIN, and the car that already has it.
    QLabel* vinNote() const { return m_vinNote; }
    // The pickers beside 初次登记日期, 年检到期 and 交强险到期.
    const std::array<QDateEdit*, 3>& identityPickers() const { return m_identityPickers; }
    // The notice for a VIN another car of the book has ("该车架号已登记：…"), empty
    // when no other car has it.
    QString knownVinText(const QString& vin) const;

signals:
    // 打印&R: a paper of the current car's sale (0 车辆档案, 1 二手车买卖合同, 2 收款收据).
    void paperRequested(int paper);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void buildUi();
    enum class Person { Owner, Buyer };
    QWidget* buildPersonGroup(Person person); // the old owner's block, or the buyer's
    QWidget* buildCostGroup();
    QWidget* buildIdentityGroup(); // 车辆信息: plate, VIN, engine number, dates, mileage, colour
    QLineEdit* addLine(const QString& column);
    QPlainTextEdit* addText(const QString& column);
    QComboBox* addCombo(const QString& column);
    QLabel* label(const QString& text, QWidget* buddy);
    void reloadOnShow();

    // Further costs and profit from the amount fields. With `store` the results also
    // become pending values of the car. False (and nothing written) when an amount
    // is not a number; those fields are marked.
    bool recalculate(bool store);
    // Number fields whose text is not a number, in focus order; a message names
    // the first when `tell`.
    QStringList checkNumbers(bool tell);
    // Fields typed as numbers: the 24 amounts and the two debts.
    static const QStringList& numberColumns();
    void markInvalid(const QString& column, bool on, const QString& why);
    // Text fields whose text is longer than its column holds, in focus order; a
    // message names the first when `tell`. Nothing is cut: saving waits until it fits.
    QStringList checkLengths(bool tell);
    void tellTooLong(const QString& column);
    // Tells about a field's text once it is left, when `wrong` holds for it.
    void tellWhenLeft(const QString& column, bool (*wrong)(const QString& column, const QString& text),
        void (CarDetailWindow::*tell)(const QString&));
    static bool isTooLong(const QString& column, const QString& text);
    static bool isBadNumber(const QString& column, const QString& text);
    QString fieldText(const QString& column) const; // as it will be stored
    static int limitOf(const QString& column); // characters; 0 = no limit
    void tellNotANumber(const QString& column);
    void showVinNote();
    // On 保存: a VIN typed with a problem, or one another car has, is stored only
    // when the user says so; asked once for each such VIN.
    bool confirmVin();
    void pickDate(QDateEdit* picker, const QString& column);
    void focusChanged(QWidget* old, QWidget* now);
    void fillCombo(QComboBox* box, const QStringList& items);
    bool storePendingCar();
    void tellNotStored(); // after a failed save of the car
    void move(int step);
    // The photos read again when other seats changed the car's photos, on the same
    // photo and scroll position.
    void photosFromOtherSeats();

    CarListFilter& m_filter;
    data::BrandStore& m_brands;
    data::OptionListStore& m_optionLists;
    data::PhotoStore& m_photoStore;
    data::Query& m_car;
    data::Query* m_photos;
    ui::Binder* m_binder;
    ui::FocusMover* m_mover;
    PhotoStrip* m_photoStrip;
    PhotoViewer* m_viewer;
    SeatRefresh* m_photoSeats;
    QScrollArea* m_scroll;
    QWidget* m_dataArea;
    QHash<QString, QWidget*> m_fields;
    QVector<QWidget*> m_order;
    QStringList m_invalid;
    std::function<void()> m_openViewer;
    bool m_settingPickers = false;
    // The bad amount last told about (field and text): leaving the field because
    // that message took the focus does not tell it again.
    QString m_toldColumn;
    QString m_toldText;

    QPushButton* m_addPhotosButton;
    QPushButton* m_deletePhotoButton;
    QPushButton* m_deleteAllPhotosButton;
    QPushButton* m_viewPhotoButton;
    QPushButton* m_previousCarButton;
    QPushButton* m_nextCarButton;
    QPushButton* m_saveButton;
    QPushButton* m_printButton;
    QPushButton* m_closeButton;
    QLineEdit* m_searchEdit;
    QComboBox* m_brandCombo; // 汽车类别 (brand)
    QComboBox* m_salespersonCombo; // 业务员
    std::array<QComboBox*, 8> m_partCombos; // 配件1 .. 配件8
    QDateEdit* m_purchaseDatePicker; // beside 购车日期
    QDateEdit* m_saleDatePicker; // beside 卖出日期
    QLineEdit* m_profitEdit; // 利润, read-only
    QLineEdit* m_furtherCostsEdit; // 其它总费用, never shown
    QComboBox* m_colourCombo; // 车身颜色
    QLabel* m_vinNote;
    std::array<QDateEdit*, 3> m_identityPickers;
    QString m_acceptedVin; // the VIN the user last chose to store despite the question
};

} // namespace cars
