// The layout of the detail window: toolbar, photo strip and the three groups of
// fields, each field bound to its column and named by its label.
#include "cardetailwindow.h"

#include "carstatements.h"

#include "photostrip.h"
#include "photoviewer.h"
#include "profit.h"
#include "ui/binder.h"
#include "ui/focusmover.h"

#include "data/vin.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

// Circled digits one to eight; index i-1 serves the i-th cost or part, in labels and in the names
// fieldName gives.
const QString kCircled[8] = { u"①"_s, u"②"_s, u"③"_s, u"④"_s, u"⑤"_s, u"⑥"_s, u"⑦"_s, u"⑧"_s };
constexpr int kAmountWidth = 110;

QString num(int i)
{
    return QString::number(i);
}

// Columns shown as numbers: the 24 amounts, the two debts and the two results.
bool isNumberColumn(const QString& c)
{
    // addLine uses this to choose alignment, width and binding format: such columns are
    // right-aligned, kAmountWidth wide and bound as numbers.
    return amountColumns().contains(c) || c == u"购车欠款"_s || c == u"客户欠款"_s || c == u"利润"_s
        || c == u"其它总费用"_s;
}

// The grid of one group: pairs of label and field, left to right.
class PairGrid {
public:
    // Column 0 holds a row's section head and column 1 its caption. Pair p puts its label in
    // column 2+2p and its field in 3+2p, so pair 0 uses columns 2 and 3 and pair 3 uses columns 8
    // and 9. A span widens the field rightwards over the pairs after it.
    explicit PairGrid(QGridLayout* g)
        : m_g(g)
    {
        m_g->setHorizontalSpacing(6);
        m_g->setVerticalSpacing(6);
    }
    void put(int row, int pair, QLabel* l, QWidget* w, int fieldSpan = 1)
    {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_g->addWidget(l, row, 2 + pair * 2);
        m_g->addWidget(w, row, 3 + pair * 2, 1, fieldSpan);
    }
    // The same placement for a field that is a layout, such as a date with its picker.
    void put(int row, int pair, QLabel* l, QLayout* w, int fieldSpan = 1)
    {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_g->addWidget(l, row, 2 + pair * 2);
        m_g->addLayout(w, row, 3 + pair * 2, 1, fieldSpan);
    }
    void head(int row, const QString& section, const QString& caption = {})
    {
        // An empty section or caption leaves its cell empty.
        if (!section.isEmpty()) {
            auto* s = new QLabel(section);
            s->setStyleSheet(u"font-weight: bold;"_s);
            m_g->addWidget(s, row, 0, 1, caption.isEmpty() ? 1 : 1);
        }
        if (!caption.isEmpty()) {
            auto* c = new QLabel(caption);
            c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_g->addWidget(c, row, 1);
        }
    }
    QGridLayout* layout() const { return m_g; }

private:
    QGridLayout* m_g;
};

// Pickers have no label of their own, so their name is set as both tooltip and accessible name;
// they open a calendar popup.
QDateEdit* makePicker(const QString& name)
{
    auto* d = new QDateEdit;
    d->setCalendarPopup(true);
    d->setDisplayFormat(u"yyyy-MM-dd"_s);
    d->setAccessibleName(name);
    d->setToolTip(name);
    d->setFixedWidth(118);
    return d;
}

// A date field with its picker beside it.
QHBoxLayout* dateRow(QLineEdit* date, QDateEdit* picker)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    // The date text takes the spare width, while the picker keeps its fixed width.
    row->addWidget(date, 1);
    row->addWidget(picker);
    return row;
}

// 车架号 as typed: upper-cased, blanks dropped, the cursor kept where it was.
class VinValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        // The cursor is recounted on the normalised text before it. When a blank before the cursor
        // is dropped, the cursor moves back by one, so typing continues at the same place.
        const QString before = input.left(pos);
        input = data::normalisedVin(input);
        pos = static_cast<int>(data::normalisedVin(before).size());
        return Acceptable; // a VIN with a problem is shown beside the field, not refused
    }
};

} // namespace

QString CarDetailWindow::fieldName(const QString& column)
{
    // Built once. Only columns whose label differs from their name are listed; any other column is
    // named by itself. For example, 配件费用3 gives 配件③费用, and 客户名称, the column the brand box is bound
    // to, gives 汽车类别.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n {
            { u"介绍费"_s, u"中介费"_s },
            { u"名称"_s, u"汽车名称"_s },
            { u"客户名称"_s, u"汽车类别"_s },
            { u"购车欠款"_s, u"欠款（购车）"_s },
            { u"客户欠款"_s, u"欠款（卖出）"_s },
        };
        for (int i = 1; i <= 4; ++i) {
            n.insert(u"漆面费用"_s + num(i), u"漆面费用"_s + kCircled[i - 1]);
            n.insert(u"内饰费用"_s + num(i), u"内饰费用"_s + kCircled[i - 1]);
        }
        for (int i = 1; i <= 8; ++i) {
            n.insert(u"配件"_s + num(i), u"配件"_s + kCircled[i - 1]);
            n.insert(u"配件费用"_s + num(i), u"配件"_s + kCircled[i - 1] + u"费用"_s);
        }
        return n;
    }();
    return names.value(column, column);
}

QLabel* CarDetailWindow::label(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy); // the label names its field for screen readers and automation
    return l;
}

QLineEdit* CarDetailWindow::addLine(const QString& column)
{
    auto* e = new QLineEdit;
    // The object name is the column; the checks map m_order widgets back to their columns through
    // it.
    e->setObjectName(column);
    // No length limit on the box: a longer text is marked and told, never cut.
    const bool number = isNumberColumn(column);
    if (number) {
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setFixedWidth(kAmountWidth);
    }
    // Date columns are typed as text and bound as date-times; the pickers beside them are separate
    // widgets.
    const bool isDate = column == u"购车日期"_s || column == u"卖出日期"_s || column == u"初次登记日期"_s
        || column == u"年检到期"_s || column == u"交强险到期"_s;
    m_binder->bind(e, column,
        number ? ui::Binder::Format::Number : (isDate ? ui::Binder::Format::DateTime : ui::Binder::Format::Plain));
    // Registered under its column, so field(), edit() and the checks can find it.
    m_fields.insert(column, e);
    return e;
}

QPlainTextEdit* CarDetailWindow::addText(const QString& column)
{
    auto* e = new QPlainTextEdit;
    e->setObjectName(column);
    // Tab leaves the box instead of inserting a tab, so the box takes part in the focus order like
    // the line edits.
    e->setTabChangesFocus(true);
    // Three text lines tall plus 12 pixels.
    e->setFixedHeight(e->fontMetrics().lineSpacing() * 3 + 12);
    m_binder->bind(e, column);
    m_fields.insert(column, e);
    return e;
}

QComboBox* CarDetailWindow::addCombo(const QString& column)
{
    auto* c = new QComboBox;
    c->setObjectName(column);
    c->setEditable(true); // free text allowed: any name is kept as typed
    // Typed text stays in the edit line and is not added to the box's items.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumContentsLength(8);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_binder->bind(c, column);
    m_fields.insert(column, c);
    return c;
}

// The old owner's block and the buyer's hold the same fields of a person: name,
// mobile, phone, mail, QQ, ID card number, the address across the row and a
// remark. The owner's block also holds the car's purchase date, brand and name: a
// row above, and the place of the name.
QWidget* CarDetailWindow::buildPersonGroup(Person person)
{
    const bool owner = person == Person::Owner;
    const QString prefix = owner ? u"车主"_s : u"客户"_s;
    auto* box = new QGroupBox(owner ? u"旧车主资料"_s : u"新车主资料"_s);
    box->setObjectName(owner ? u"ownerGroup"_s : u"buyerGroup"_s);
    PairGrid g(new QGridLayout(box));
    // Places a labelled field and appends it to the focus order. Fields placed through g.put
    // directly have to be appended by hand.
    const auto put = [&](int row, int pair, const QString& caption, auto* field, int span = 1) {
        g.put(row, pair, label(caption, field), field, span);
        m_order << field;
    };

    int row = 0;
    if (owner) {
        // The date and its picker go in as one layout, so the date field joins m_order here and
        // the picker joins it at the end.
        auto* purchaseDate = addLine(u"购车日期"_s);
        m_purchaseDatePicker = makePicker(u"选择购车日期"_s);
        g.put(row, 0, label(u"购车日期"_s, purchaseDate), dateRow(purchaseDate, m_purchaseDatePicker));
        m_order << purchaseDate;
        put(row, 1, u"车主"_s, addLine(u"车主名称"_s));
        // Bound to column 客户名称 but labelled 汽车类别. It is kept out of m_order here so that it comes
        // last.
        m_brandCombo = addCombo(u"客户名称"_s);
        g.put(row, 2, label(u"汽车类别"_s, m_brandCombo), m_brandCombo);
        ++row;
        put(row, 0, u"汽车名称"_s, addLine(u"名称"_s));
    } else {
        put(row, 0, u"新车主"_s, addLine(u"客户名称1"_s));
    }
    // prefix selects the person's columns: 车主手机 for the old owner, 客户手机 for the buyer, and
    // likewise for the other fields.
    put(row, 1, u"手机"_s, addLine(prefix + u"手机"_s));
    put(row, 2, u"电话"_s, addLine(prefix + u"电话"_s));
    ++row;
    put(row, 0, u"邮箱"_s, addLine(prefix + u"邮箱"_s));
    put(row, 1, u"QQ"_s, addLine(prefix + u"QQ"_s));
    put(row, 2, u"身份证号"_s, addLine(prefix + u"身份证号"_s));
    ++row;
    // A span of 5 runs from pair 0's field column 3 to column 7, across the whole row.
    put(row, 0, u"身份地址"_s, addLine(prefix + u"地址"_s), 5);
    ++row;
    put(row, 0, u"备  注"_s, addText(owner ? u"汽车备注"_s : u"客户备注"_s), 5);
    // Columns 3, 5 and 7 are the field columns of pairs 0 to 2; they share the spare width.
    for (int c : { 3, 5, 7 })
        g.layout()->setColumnStretch(c, 1);

    if (owner) // the focus reaches the picker and the brand last
        m_order << m_purchaseDatePicker << m_brandCombo;
    return box;
}

QWidget* CarDetailWindow::buildCostGroup()
{
    auto* box = new QGroupBox(u"汽车费用"_s);
    box->setObjectName(u"costGroup"_s);
    PairGrid g(new QGridLayout(box));
    int row = 0;

    g.head(row, u"一、"_s);
    auto* buy = addLine(u"购车价格"_s);
    g.put(row, 0, label(u"购车价格"_s, buy), buy);
    auto* buyDebt = addLine(u"购车欠款"_s);
    g.put(row, 1, label(u"欠款"_s, buyDebt), buyDebt);
    ++row;

    g.head(row, u"二、"_s);
    auto* broker = addLine(u"介绍人"_s);
    // 介绍人 and 中介手机 hold text but get the amount width, so they line up with the fee.
    broker->setFixedWidth(kAmountWidth);
    g.put(row, 0, label(u"中介人"_s, broker), broker);
    auto* brokerMobile = addLine(u"中介手机"_s);
    brokerMobile->setFixedWidth(kAmountWidth);
    g.put(row, 1, label(u"手机"_s, brokerMobile), brokerMobile);
    auto* fee = addLine(u"介绍费"_s);
    g.put(row, 2, label(u"中介费"_s, fee), fee);
    ++row;

    // The fields of rows one and two go into the focus order together, in reading order.
    m_order << buy << buyDebt << broker << brokerMobile << fee;

    // Builds one row of four numbered fields, columns prefix1 to prefix4. Each is labelled with
    // its circled digit only, so the accessible name adds the caption, for example 漆面费用②.
    const auto costRow = [&](const QString& section, const QString& caption, const QString& prefix) {
        g.head(row, section, caption);
        for (int i = 1; i <= 4; ++i) {
            auto* e = addLine(prefix + num(i));
            e->setAccessibleName(caption + kCircled[i - 1]);
            g.put(row, i - 1, label(kCircled[i - 1], e), e);
            m_order << e;
        }
        ++row;
    };
    costRow(u"三、"_s, u"漆面费用"_s, u"漆面费用"_s);
    costRow({}, u"内饰费用"_s, u"内饰费用"_s);

    const QString others[4] = { u"抛光费用"_s, u"过户费用"_s, u"上牌费用"_s, u"迁出费用"_s };
    for (int i = 0; i < 4; ++i) {
        auto* e = addLine(others[i]);
        g.put(row, i, label(others[i], e), e);
        m_order << e;
    }
    ++row;

    // The parts (四) sit above 五 and 六, but the focus reaches them after the sale date.
    const int partsRow = row;
    row += 4;
    g.head(row, u"五、"_s);
    m_salespersonCombo = addCombo(u"业务员"_s);
    m_salespersonCombo->setFixedWidth(kAmountWidth);
    g.put(row, 0, label(u"业务员"_s, m_salespersonCombo), m_salespersonCombo);
    auto* commission = addLine(u"业务提成"_s);
    g.put(row, 1, label(u"业务提成"_s, commission), commission);
    ++row;

    g.head(row, u"六、"_s);
    auto* saleDate = addLine(u"卖出日期"_s);
    m_saleDatePicker = makePicker(u"选择卖出日期"_s);
    // The sale date with its picker spans three columns, up to pair 1's field column, so pair 1
    // has no field in this row.
    g.put(row, 0, label(u"卖出日期"_s, saleDate), dateRow(saleDate, m_saleDatePicker), 3);
    auto* sale = addLine(u"卖出价格"_s);
    g.put(row, 2, label(u"卖出价格"_s, sale), sale);
    auto* saleDebt = addLine(u"客户欠款"_s);
    g.put(row, 3, label(u"欠款"_s, saleDebt), saleDebt);
    ++row;
    // Read-only; recalculate sets its text.
    m_profitEdit = addLine(u"利润"_s);
    m_profitEdit->setReadOnly(true);
    m_profitEdit->setStyleSheet(u"QLineEdit { font-weight: bold; color: #b00000; }"_s);
    g.put(row, 3, label(u"利润"_s, m_profitEdit), m_profitEdit);
    // Never placed in the grid and kept hidden. The parent gives it an owner, so it is deleted
    // with the group, and recalculate still sets its text.
    m_furtherCostsEdit = addLine(u"其它总费用"_s);
    m_furtherCostsEdit->setReadOnly(true);
    m_furtherCostsEdit->setVisible(false);
    m_furtherCostsEdit->setParent(box);

    m_order << m_salespersonCombo << commission << saleDate;
    g.head(partsRow, u"四、配件"_s);
    // Two parts go in each row: part i goes to row partsRow + i/2, its box at pair 0 or 2 and its
    // cost at the next pair. Part 6 (i = 5) therefore sits in row partsRow + 2, with its box at
    // pair 2 and its cost at pair 3.
    for (int i = 0; i < 8; ++i) {
        const int r = partsRow + i / 2;
        const int pair = (i % 2) * 2;
        m_partCombos[i] = addCombo(u"配件"_s + num(i + 1));
        m_partCombos[i]->setFixedWidth(kAmountWidth);
        m_partCombos[i]->setAccessibleName(fieldName(u"配件"_s + num(i + 1)));
        g.put(r, pair, label(kCircled[i], m_partCombos[i]), m_partCombos[i]);
        auto* cost = addLine(u"配件费用"_s + num(i + 1));
        cost->setAccessibleName(fieldName(cost->objectName()));
        g.put(r, pair + 1, label(u"费用"_s, cost), cost);
        m_order << m_partCombos[i] << cost;
    }
    // After the parts come the sale price, its debt, the profit and, last, the sale-date picker.
    m_order << sale << saleDebt << m_profitEdit << m_saleDatePicker;
    // Column 10 lies right of pair 3's field and takes all the spare width, keeping the
    // fixed-width fields on the left.
    g.layout()->setColumnStretch(10, 1);
    return box;
}

QWidget* CarDetailWindow::buildIdentityGroup()
{
    auto* box = new QGroupBox(u"车辆信息"_s);
    box->setObjectName(u"identityGroup"_s);
    PairGrid g(new QGridLayout(box));

    auto* plate = addLine(u"车牌号码"_s);
    g.put(0, 0, label(u"车牌号码"_s, plate), plate);
    auto* vin = addLine(u"车架号"_s);
    vin->setValidator(new VinValidator(vin));
    vin->setMinimumWidth(vin->fontMetrics().horizontalAdvance(u"WWWWWWWWWWWWWWWWW"_s) + 12); // 17 characters
    m_vinNote = new QLabel;
    m_vinNote->setObjectName(u"vinNote"_s);
    m_vinNote->setStyleSheet(u"QLabel { color: #c00000; }"_s);
    m_vinNote->setWordWrap(true);
    auto* vinRow = new QHBoxLayout;
    vinRow->setSpacing(6);
    vinRow->addWidget(vin, 1);
    vinRow->addWidget(m_vinNote, 2);
    g.put(0, 1, label(u"车架号"_s, vin), vinRow, 3);
    // textChanged also fires for text set by code, so the note follows every change. showVinNote
    // itself does nothing while the window is hidden.
    connect(vin, &QLineEdit::textChanged, this, &CarDetailWindow::showVinNote);

    auto* engine = addLine(u"发动机号"_s);
    g.put(1, 0, label(u"发动机号"_s, engine), engine);
    m_colourCombo = addCombo(u"车身颜色"_s);
    g.put(1, 1, label(u"车身颜色"_s, m_colourCombo), m_colourCombo);
    auto* mileage = addLine(u"表显里程"_s);
    // Whole kilometres: digits only (no sign, separator or fraction).
    mileage->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,9}"_s), mileage));
    mileage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mileage->setFixedWidth(kAmountWidth);
    auto* km = new QHBoxLayout;
    km->setSpacing(4);
    km->addWidget(mileage);
    km->addWidget(new QLabel(u"公里"_s));
    km->addStretch(1);
    g.put(1, 2, label(u"表显里程"_s, mileage), km);
    m_order << plate << vin << engine << m_colourCombo << mileage;

    const QString dates[3] = { u"初次登记日期"_s, u"年检到期"_s, u"交强险到期"_s };
    for (int i = 0; i < 3; ++i) {
        auto* date = addLine(dates[i]);
        // Each picker's dateChanged goes to pickDate with that picker and its own date column; i
        // and the column are captured by value.
        m_identityPickers[i] = makePicker(u"选择"_s + dates[i]);
        g.put(2, i, label(dates[i], date), dateRow(date, m_identityPickers[i]));
        m_order << date;
        connect(m_identityPickers[i], &QDateEdit::dateChanged, this,
            [this, i, column = dates[i]] { pickDate(m_identityPickers[i], column); });
    }
    for (int c : { 3, 5, 7 })
        g.layout()->setColumnStretch(c, 1);
    // The three pickers follow every identity field in the focus order.
    m_order << m_identityPickers[0] << m_identityPickers[1] << m_identityPickers[2];
    return box;
}

void CarDetailWindow::buildUi()
{
    setObjectName(u"carDetailWindow"_s);
    setWindowTitle(u"汽车详细信息"_s);

    m_addPhotosButton = new QPushButton(u"添加车辆和证件照片&A"_s);
    m_deletePhotoButton = new QPushButton(u"删除D"_s);
    m_deleteAllPhotosButton = new QPushButton(u"全删&Q"_s);
    m_viewPhotoButton = new QPushButton(u"查看&V"_s);
    m_previousCarButton = new QPushButton(u"上一辆 &P"_s);
    m_nextCarButton = new QPushButton(u"下一辆 &N"_s);
    m_saveButton = new QPushButton(u"保存&S"_s);
    // Alt+P stays with 上一辆; R as the second letter of "print".
    m_printButton = new QPushButton(u"打印&R"_s);
    m_printButton->setObjectName(u"printButton"_s);
    auto* papers = new QMenu(m_printButton);
    int paper = 0;
    for (const QString& title : { u"车辆档案"_s, u"二手车买卖合同"_s, u"收款收据"_s }) {
        QAction* a = papers->addAction(title);
        // n = paper++ is evaluated as each lambda is made, so the three actions emit 0, 1 and 2 in
        // title order.
        connect(a, &QAction::triggered, this, [this, n = paper++] { emit paperRequested(n); });
    }
    m_printButton->setMenu(papers);
    m_closeButton = new QPushButton(u"关闭&X"_s);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setMaxLength(kSearchLength);
    m_searchEdit->setObjectName(u"searchEdit"_s);
    m_searchEdit->setFixedWidth(160);
    auto* findLabel = new QLabel(u"智能查找"_s);
    findLabel->setBuddy(m_searchEdit);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    for (auto* b : { m_addPhotosButton, m_deletePhotoButton, m_deleteAllPhotosButton, m_viewPhotoButton,
             m_previousCarButton, m_nextCarButton }) {
        b->setFocusPolicy(Qt::NoFocus); // the focus stays in the field being typed
        bar->addWidget(b);
    }
    bar->addSpacing(12);
    bar->addWidget(findLabel);
    bar->addWidget(m_searchEdit);
    bar->addSpacing(12);
    for (auto* b : { m_saveButton, m_printButton, m_closeButton }) {
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
    }
    bar->addStretch(1);

    m_dataArea = new QWidget;
    m_dataArea->setObjectName(u"dataArea"_s);
    auto* groups = new QVBoxLayout(m_dataArea);
    // The groups are built in this order, so m_order holds the owner, identity, cost and buyer
    // fields in turn. The order is complete only after the last group, when it is handed to
    // m_mover.
    groups->addWidget(buildPersonGroup(Person::Owner));
    groups->addWidget(buildIdentityGroup());
    groups->addWidget(buildCostGroup());
    groups->addWidget(buildPersonGroup(Person::Buyer));
    groups->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(m_dataArea);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);

    auto* left = new QVBoxLayout;
    // m_photoStrip is not created here and has to exist before buildUi runs, as do m_binder and
    // m_mover, which the add functions use.
    left->addWidget(m_photoStrip);
    auto* hint = new QLabel(u"双击查看大图"_s);
    hint->setAlignment(Qt::AlignCenter);
    left->addWidget(hint);
    left->addStretch(1);

    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(m_scroll, 1);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addLayout(body, 1);

    m_mover->setFields(m_order);
}

} // namespace cars
