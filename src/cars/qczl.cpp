/*
 * Runs the detail window of the car that is current in app.seledt_qry. A Binder fills the fields
 * from that query, and the photo query qctpqry, which follows the car as its master, feeds the
 * photo strip and the viewer form. Changes to the amounts recalculate further costs and profit,
 * and these are written to the car only when the change came from an edit, not from loading.
 * Number fields are checked as they are left and again before any save. Focus entering the data
 * area starts editing the car; the buttons save it, step through the cars and add or delete
 * photos. The option lists are read afresh each time the window is shown by the program.
 */
#include "qczl.h"

#include "carstatements.h"
#include "data/appdata.h"
#include "data/binder.h"
#include "data/values.h"
#include "ltp.h"
#include "photos.h"
#include "profit.h"
#include "ui/dialogs.h"
#include "ui/focusmover.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

using namespace Qt::StringLiterals;

namespace cars {
namespace {

const QString kStatus = u"汽车状态"_s;
const QString kSold = u"已卖出"_s;
const QString kOnSale = u"在售"_s;
const QString kCosts = u"其它总费用"_s;
const QString kProfit = u"利润"_s;
const QString kSalePrice = u"卖出价格"_s;

// The category statement of the option lists (text literal in single quotes for SQLite).
QStringList categoryStatement(const QString& category)
{
    // The category text is placed between the quotes as it is; the callers here pass fixed words.
    return { u"SELECT distinct  ZLMC.名称 FROM zllb INNER JOIN ZLMC ON zllb.zid = ZLMC.ZID WHERE (((zllb.资料类别)='"_s
        + category + u"'))"_s };
}

// Fields typed as numbers: the 24 amounts and the two debts.
const QStringList& numberColumns()
{
    static const QStringList cols = amountColumns() + QStringList { u"购车欠款"_s, u"客户欠款"_s };
    return cols;
}

bool sameNumber(const QVariant& stored, double v)
{
    // True only for a value that is neither null nor invalid, converts to a double, is exactly
    // equal to v and is not a string. A stored text such as "27500" therefore counts as different
    // and is written again as a number, and an unchanged number is not written at all.
    if (stored.isNull() || !stored.isValid())
        return false;
    bool ok = false;
    const double d = stored.toDouble(&ok);
    return ok && d == v && stored.typeId() != QMetaType::QString;
}

} // namespace

TqczlForm::TqczlForm(data::AppData& app, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_app(app)
    , m_car(app.seledt_qry)
    , qctpqry(new data::Query(&app.cnn, this))
    , m_binder(new data::Binder(&app.seledt_qry, this))
    , m_mover(new ui::FocusMover(this))
{
    // The photos of the current car; runs again whenever the car changes.
    qctpqry->setSql({ u"select * from qctp where id=:id "_s });
    qctpqry->setMaster(&app.seledt_qry);
    DBCtrlGrid1 = new PhotoStrip(qctpqry, this);
    m_ltp = new TLTPForm(qctpqry, this);

    buildUi();
    resize(1280, 900);

    connect(SpeedButton1, &QPushButton::clicked, this, &TqczlForm::SpeedButton1Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TqczlForm::SpeedButton4Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TqczlForm::SpeedButton5Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TqczlForm::SpeedButton8Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TqczlForm::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TqczlForm::SpeedButton7Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TqczlForm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TqczlForm::SpeedButton3Click);
    connect(Lnode, &QLineEdit::textChanged, this, &TqczlForm::LnodeChange);
    connect(DBCtrlGrid1, &PhotoStrip::viewRequested, this, &TqczlForm::SpeedButton8Click);

    // Recalculation: the user's edit of an amount stores the new results with the
    // car; a car shown afresh only shows them.
    connect(m_binder, &data::Binder::loaded, this, [this] { recalculate(false); });
    // Columns are compared without regard to case. An amount returns after recalculating, so it
    // does not also reach the debt check. 其它总费用 and 利润, which recalculate itself writes, are in
    // neither list and so start no second round.
    connect(&m_car, &data::Query::fieldChanged, this, [this](const QString& column) {
        for (const QString& c : amountColumns())
            if (c.compare(column, Qt::CaseInsensitive) == 0) {
                recalculate(true);
                return;
            }
        for (const QString& c : numberColumns())
            if (c.compare(column, Qt::CaseInsensitive) == 0)
                checkNumbers(false); // a debt: only its mark
    });
    // Every number column needs a line edit in m_fields, or edit() returns null here.
    for (const QString& c : numberColumns()) {
        auto* e = edit(c);
        connect(e, &QLineEdit::editingFinished, this, [this, c] { numberFieldLeft(c); });
    }

    // m_settingPickers keeps the resets done in FormShow from reaching the car.
    connect(gcrqPicker, &QDateEdit::dateChanged, this, [this] { pickDate(gcrqPicker, u"购车日期"_s); });
    connect(mcrqPicker, &QDateEdit::dateChanged, this, [this] { pickDate(mcrqPicker, u"卖出日期"_s); });
    connect(qApp, &QApplication::focusChanged, this, &TqczlForm::focusChanged);
}

TqczlForm::~TqczlForm()
{
    // Closing the window moves the focus out of a field; by then the members that
    // the handlers read are going.
    disconnect(qApp, nullptr, this, nullptr);
    for (QWidget* w : std::as_const(m_fields))
        w->disconnect(this);
    m_car.disconnect(this);
}

// Null when the column has no field or its field is not a QLineEdit.
QLineEdit* TqczlForm::edit(const QString& column) const
{
    return qobject_cast<QLineEdit*>(m_fields.value(column));
}

// --- showing --------------------------------------------------------------------

void TqczlForm::showCar()
{
    // A window already shown and not minimised is only brought to the front. Otherwise
    // showMaximized produces a show event, and FormShow runs from that event.
    if (isVisible() && !isMinimized()) {
        raise();
        activateWindow();
        return;
    }
    showMaximized();
    raise();
    activateWindow();
}

void TqczlForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // A spontaneous show comes from the window system, for example when the window is restored.
    // Only a show done by the program reloads the pickers and the option lists.
    if (!e->spontaneous())
        FormShow();
}

void TqczlForm::FormShow()
{
    // The pickers start at today each time; they do not follow the car.
    m_settingPickers = true;
    gcrqPicker->setDate(QDate::currentDate());
    mcrqPicker->setDate(QDate::currentDate());
    m_settingPickers = false;

    // A failed reopen is reported, but the option lists are still filled.
    if (!qctpqry->reopen())
        ui::showError(this, qctpqry->lastError());

    bool ok = true;
    const QStringList brands = readNames({ u"SELECT distinct  客户名称 FROM cust"_s }, &ok);
    // When a list cannot be read, readNames has already shown the error, and the lists after it
    // are left as they were.
    if (!ok)
        return;
    fillCombo(khmc, brands);
    const QStringList parts = readNames(categoryStatement(u"配件"_s), &ok);
    if (!ok)
        return;
    for (auto* box : pj)
        fillCombo(box, parts);
}

void TqczlForm::loadSalespersons()
{
    // The shared query is closed and its earlier statement cleared before it takes the category
    // statement.
    auto& q2 = m_app.q2;
    q2.close();
    q2.clearSql();
    q2.setSql(categoryStatement(u"业务员"_s));
    if (!q2.open()) {
        ui::showError(this, q2.lastError());
        return;
    }
    QStringList names;
    for (int r = 0; r < q2.rowCount(); ++r)
        names << q2.value(r, 0).toString();
    fillCombo(ywy, names);
}

QStringList TqczlForm::readNames(const QStringList& lines, bool* ok)
{
    // A query of its own on the app's connection. The first column of each row is collected; on
    // failure *ok is false and the list is empty.
    data::Query q(&m_app.cnn);
    q.setSql(lines);
    *ok = q.open();
    if (!*ok) {
        ui::showError(this, q.lastError());
        return {};
    }
    QStringList names;
    for (int r = 0; r < q.rowCount(); ++r)
        names << q.value(r, 0).toString();
    return names;
}

void TqczlForm::fillCombo(QComboBox* box, const QStringList& items)
{
    // Refilling the list keeps the car's text and is no edit of the car.
    const QString text = box->currentText();
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(items);
    // No item is selected, so that setting the text does not match an item; the blocker keeps
    // every change to the box from emitting signals.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// --- arithmetic ---------------------------------------------------------------------

bool TqczlForm::recalculate(bool store)
{
    QHash<QString, QString> texts;
    // Every amount column needs its line edit, since edit(c) is used without a check.
    for (const QString& c : amountColumns())
        texts.insert(c, edit(c)->text());
    const ProfitResult r = computeProfit(texts);
    // The marks are refreshed even when the totals cannot be worked out.
    checkNumbers(false);
    if (!r.ok())
        return false; // the results keep their previous text until the amounts are numbers
    lr->setText(r.profitText);
    qtzfy->setText(r.furtherCostsText);
    // Writes happen only for the user's edits and only with a current row. sameNumber skips any
    // value that is already stored as that number.
    if (store && m_car.isOpen() && m_car.currentRow() >= 0) {
        if (!sameNumber(m_car.value(kCosts), r.furtherCosts))
            m_car.setValue(kCosts, r.furtherCosts);
        if (!sameNumber(m_car.value(kProfit), r.profit))
            m_car.setValue(kProfit, r.profit);
    }
    return true;
}

QStringList TqczlForm::checkNumbers(bool tell)
{
    QStringList bad;
    for (const QString& c : numberColumns()) {
        const QString t = edit(c)->text();
        // A blank field counts as valid. Only the parsing is checked here; the amount limit is
        // applied by computeProfit.
        const bool wrong = !t.trimmed().isEmpty() && !data::parseNumber(t);
        markInvalid(c, wrong);
        if (wrong)
            bad << c;
    }
    if (tell && !bad.isEmpty()) {
        // Name the first such field in the order the fields are typed.
        QString first = bad.first();
        // m_order gives the typing order. When none of its widgets' object names is a bad column,
        // the first bad column in numberColumns order is named.
        for (QWidget* w : std::as_const(m_order))
            if (bad.contains(w->objectName())) {
                first = w->objectName();
                break;
            }
        ui::warn(this, u"提示信息"_s,
            u"“%1”中的“%2”不是有效的数字，请输入数字（例如 1200 或 -35.5），或者清空它。"_s.arg(
                fieldName(first), edit(first)->text()));
        if (auto* e = edit(first))
            e->setFocus();
    }
    return bad;
}

void TqczlForm::markInvalid(const QString& column, bool on)
{
    // Nothing changes when the mark already matches, so the style sheet and tooltip are set only
    // when the state changes.
    if (on == m_invalid.contains(column))
        return;
    auto* e = edit(column);
    if (on) {
        m_invalid << column;
        e->setStyleSheet(u"QLineEdit { background-color: #ffe0e0; border: 1px solid #d03030; }"_s);
        e->setToolTip(u"不是有效的数字"_s);
    } else {
        m_invalid.removeAll(column);
        e->setStyleSheet({});
        e->setToolTip({});
    }
}

void TqczlForm::numberFieldLeft(const QString& column)
{
    const QString t = edit(column)->text();
    // A blank or numeric text raises nothing.
    if (t.trimmed().isEmpty() || data::parseNumber(t))
        return;
    // Told after the focus has settled, not from inside the focus change.
    QMetaObject::invokeMethod(
        this,
        [this, column] {
            // The text is read again because the user may have corrected it before the queued call
            // ran.
            const QString now = edit(column)->text();
            if (now.trimmed().isEmpty() || data::parseNumber(now))
                return;
            ui::warn(this, u"提示信息"_s,
                u"“%1”中的“%2”不是有效的数字，请输入数字（例如 1200 或 -35.5），或者清空它。"_s.arg(
                    fieldName(column), now));
        },
        Qt::QueuedConnection);
}

// --- editing ------------------------------------------------------------------------

void TqczlForm::focusChanged(QWidget* old, QWidget* now)
{
    // Entering the data area from outside begins editing the current car.
    if (!now || !m_dataArea->isAncestorOf(now))
        return;
    // Moving between fields inside the data area does not start editing again.
    if (old && m_dataArea->isAncestorOf(old))
        return;
    // Editing starts only when it has not started already.
    if (m_car.isOpen() && !m_car.isEditing() && !m_car.edit())
        ui::showError(this, m_car.lastError());
}

void TqczlForm::pickDate(QDateEdit* picker, const QString& column)
{
    // Set while FormShow resets the pickers to today.
    if (m_settingPickers)
        return;
    if (!m_car.isOpen()) {
        ui::warn(this, u"提示信息"_s, u"没有打开的车辆记录。"_s);
        return;
    }
    // The date is stored in the form data::shortDate gives.
    if (!m_car.setValue(column, data::shortDate(picker->date())))
        ui::showError(this, m_car.lastError());
}

void TqczlForm::SpeedButton2Click()
{
    if (!m_car.isOpen()) {
        ui::warn(this, u"提示信息"_s, u"没有打开的车辆记录。"_s);
        return;
    }
    // The car is put into editing first, so that the amounts, status and results can be written to
    // it.
    if (!m_car.isEditing() && !m_car.edit()) {
        ui::showError(this, m_car.lastError());
        return;
    }
    // The check warns and puts the focus on the first bad field.
    if (!checkNumbers(true).isEmpty())
        return; // nothing is stored while an amount is not a number
    recalculate(true);
    // A blank 卖出价格 gives 在售, any other text 已卖出.
    const QString status = edit(kSalePrice)->text().trimmed().isEmpty() ? kOnSale : kSold;
    m_car.setValue(kStatus, status);
    if (!m_car.save()) {
        ui::showError(this, m_car.lastError()); // the car stays in editing with its changes
        return;
    }
    // After the save the car goes back into editing, so the window stays editable.
    if (!m_car.edit()) {
        ui::showError(this, m_car.lastError());
        return;
    }
    ui::dialogs().message(this, u"信息"_s, u"资料已保存!"_s, ui::Icon::Information);
}

bool TqczlForm::storePendingCar()
{
    // Returns true when nothing is pending.
    if (!m_car.isOpen() || !m_car.isEditing())
        return true;
    // A new row nothing was typed into (editing an empty list starts one) is
    // dropped rather than stored as a blank car.
    if (m_car.state() == data::Query::Insert && !m_car.isModified()) {
        m_car.cancel();
        return true;
    }
    // Returns false when a number field does not parse or the save fails, and the car then stays
    // in editing.
    if (!checkNumbers(true).isEmpty())
        return false;
    if (!m_car.save()) {
        ui::showError(this, m_car.lastError());
        return false;
    }
    return true;
}

void TqczlForm::move(int step)
{
    if (!m_car.isOpen())
        return;
    // The pending changes are stored first, also at either end of the list.
    if (!storePendingCar())
        return;
    // At either end the move fails. After a successful store the car is no longer editing, so no
    // error is shown for that.
    const bool moved = step < 0 ? m_car.prior() : m_car.next();
    if (!moved && m_car.isEditing())
        ui::showError(this, m_car.lastError());
}

void TqczlForm::SpeedButton6Click()
{
    move(-1);
}
void TqczlForm::SpeedButton7Click()
{
    move(+1);
}

void TqczlForm::SpeedButton3Click()
{
    // The window is only hidden, and its state stays for the next showCar.
    hide();
}

void TqczlForm::LnodeChange(const QString& text)
{
    // The search is installed on the car query with the typed text.
    if (!installDetailSearch(m_car, text))
        ui::showError(this, m_car.lastError());
}

// --- photos -------------------------------------------------------------------------

void TqczlForm::SpeedButton1Click()
{
    // The car is stored first, so that a new car has its id for the photos.
    if (!storePendingCar())
        return;
    // The id is read after the store, so a new car has its id. The file dialog still opens when
    // there is no car; the warning comes after a choice has been made.
    const QVariant carId = m_car.isOpen() ? m_car.value(u"id"_s) : QVariant();
    const QStringList files = ui::dialogs().getOpenFileNames(this, u"添加车辆和证件照片"_s, {}, {});
    if (files.isEmpty())
        return;
    if (carId.isNull()) {
        ui::warn(this, u"提示信息"_s, u"没有当前车辆，请先增加或选择一辆车，再添加照片。"_s);
        return;
    }
    // The photo query is opened only when it is not open yet.
    if (!qctpqry->isOpen() && !qctpqry->open()) {
        ui::showError(this, qctpqry->lastError());
        return;
    }
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly)) {
            ui::showError(this, u"无法读取文件“%1”：%2"_s.arg(QDir::toNativeSeparators(name), f.errorString()));
            return; // the photos stored before this one stay
        }
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            ui::showError(this, u"无法读取文件“%1”：%2"_s.arg(QDir::toNativeSeparators(name), f.errorString()));
            return;
        }
        // Each file becomes one photo row: append, the car's id, the bytes, then post. The error
        // is read before cancel, and cancel runs only while the row is still being inserted.
        if (!qctpqry->append() || !qctpqry->setValue(u"id"_s, carId) || !qctpqry->setValue(u"图片"_s, bytes)
            || !qctpqry->post()) {
            const QString err = qctpqry->lastError();
            if (qctpqry->state() == data::Query::Insert)
                qctpqry->cancel();
            ui::showError(this, err);
            return;
        }
    }
}

void TqczlForm::SpeedButton4Click()
{
    // The user is asked first; only then is there a check that a photo exists.
    if (!ui::dialogs().ask(this, u"信息"_s, u"您确定要删除这个图片吗?"_s, ui::Icon::Question))
        return;
    if (!qctpqry->isOpen() || qctpqry->rowCount() == 0 || qctpqry->currentRow() < 0) {
        ui::warn(this, u"提示信息"_s, u"这辆车没有图片，没有可删除的图片。"_s);
        return;
    }
    if (!qctpqry->remove())
        ui::showError(this, qctpqry->lastError());
}

void TqczlForm::SpeedButton5Click()
{
    if (!ui::dialogs().ask(this, u"信息"_s, u"您是否确定要删除所有图片记录吗?"_s, ui::Icon::Question))
        return;
    data::Query del(&m_app.cnn);
    del.setSql({ u"delete from qctp"_s, u"where id =:pid"_s });
    // The car's id is bound to :pid; with no open car the parameter is a null QVariant.
    del.setParam(u"pid"_s, m_car.isOpen() ? m_car.value(u"id"_s) : QVariant());
    if (!del.execute()) {
        ui::showError(this, del.lastError());
        return;
    }
    // Closed and opened again so the strip shows the rows left after the delete.
    qctpqry->close();
    if (!qctpqry->open())
        ui::showError(this, qctpqry->lastError());
}

void TqczlForm::SpeedButton8Click()
{
    // m_openViewer, when set, replaces the TLTPForm dialog, both for the button and for a
    // double-click in the strip.
    if (m_openViewer)
        m_openViewer();
    else
        m_ltp->exec();
}

} // namespace cars
