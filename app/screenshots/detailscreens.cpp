/*
 * Fills the stock, where needed, with one sample car, its identity and six drawn photos, then
 * grabs the car detail window, the photo viewer and the option lists dialog into PNG files. The
 * pictures are painted in code and stored as JPEG with thumbnails through the photo store, so no
 * image files are needed. renderDetailWindows sets the order: the car list is opened, sample data
 * is added only where the list or the car lacks it, the detail window is shown at a fixed size,
 * then the viewer and the dialog follow. Each grab first runs pending events.
 */
#include "detailscreens.h"

#include "cars/cardetailwindow.h"
#include "cars/carlistfilter.h"
#include "cars/optionlistsdialog.h"
#include "cars/photoviewer.h"
#include "cars/profit.h"
#include "cars/thumbnailmaker.h"
#include "data/appdata.h"
#include "data/photostore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace screenshots {

using namespace cars;

namespace {

// A side view of a saloon on a sky-and-road background.
QImage samplePhoto(QColor body, int variant)
{
    QImage img(1600, 1200, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(120, 170, 230));
    sky.setColorAt(1, QColor(220, 235, 250));
    p.fillRect(0, 0, 1600, 800, sky);
    p.fillRect(0, 800, 1600, 400, QColor(90, 90, 95));
    p.fillRect(0, 990, 1600, 14, QColor(240, 240, 240));
    // Each variant moves the whole car 60 pixels right, so the photos of one car differ: variant 3
    // starts the body at x 400 instead of 220.
    const int dx = variant * 60;
    QPainterPath car;
    car.moveTo(220 + dx, 860);
    car.lineTo(220 + dx, 700);
    car.quadTo(260 + dx, 640, 420 + dx, 620);
    car.lineTo(560 + dx, 480);
    car.quadTo(600 + dx, 450, 700 + dx, 450);
    car.lineTo(1000 + dx, 450);
    car.quadTo(1080 + dx, 450, 1140 + dx, 520);
    car.lineTo(1230 + dx, 620);
    car.quadTo(1380 + dx, 640, 1400 + dx, 700);
    car.lineTo(1400 + dx, 860);
    car.closeSubpath();
    // The outline is the body colour darkened by factor 160, so a white car still shows an edge
    // against the sky.
    p.setPen(QPen(body.darker(160), 6));
    p.setBrush(body);
    p.drawPath(car);
    p.setBrush(QColor(40, 60, 80));
    p.drawPolygon(QPolygon({ { 600 + dx, 500 }, { 800 + dx, 490 }, { 800 + dx, 610 }, { 470 + dx, 615 } }));
    p.drawPolygon(QPolygon({ { 840 + dx, 490 }, { 1010 + dx, 490 }, { 1170 + dx, 615 }, { 840 + dx, 612 } }));
    p.setBrush(QColor(25, 25, 25));
    // The wheels are centred on the body's lower edge at y 860; the grey hubs drawn next are half
    // the tyre radius.
    p.drawEllipse(QPoint(460 + dx, 860), 110, 110);
    p.drawEllipse(QPoint(1160 + dx, 860), 110, 110);
    p.setBrush(QColor(190, 190, 195));
    p.drawEllipse(QPoint(460 + dx, 860), 55, 55);
    p.drawEllipse(QPoint(1160 + dx, 860), 55, 55);
    return img;
}

// A vehicle licence on a desk.
QImage sampleDocument()
{
    QImage img(1400, 1000, QImage::Format_RGB32);
    img.fill(QColor(150, 110, 80));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.setBrush(QColor(245, 242, 230));
    p.drawRoundedRect(150, 120, 1100, 760, 18, 18);
    QFont f(u"WenQuanYi Zen Hei"_s);
    f.setPixelSize(64);
    p.setFont(f);
    p.drawText(QRect(150, 150, 1100, 100), Qt::AlignCenter, u"中华人民共和国机动车行驶证"_s);
    f.setPixelSize(40);
    p.setFont(f);
    const QStringList lines { u"号牌号码  苏E·3K6P8"_s, u"车辆类型  小型轿车"_s, u"所 有 人  王建国"_s,
        u"品牌型号  大众牌 FV7187TFDBG"_s, u"注册日期  2019-04-18"_s };
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRect(230, 300 + i * 100, 950, 80), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    return img;
}

// Encodes at quality 88 into memory; these bytes are what the photo store and the thumbnail maker
// receive.
QByteArray jpeg(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG", 88);
    return bytes;
}

bool addSampleCar(data::AppData& app)
{
    QHash<QString, QString> texts {
        { u"购车价格"_s, u"98000"_s },
        { u"卖出价格"_s, u"118000"_s },
        { u"介绍费"_s, u"1000"_s },
        { u"漆面费用1"_s, u"800"_s },
        { u"漆面费用2"_s, u"350"_s },
        { u"内饰费用1"_s, u"600"_s },
        { u"抛光费用"_s, u"200"_s },
        { u"过户费用"_s, u"500"_s },
        { u"上牌费用"_s, u"150"_s },
        { u"业务提成"_s, u"1500"_s },
        { u"配件费用1"_s, u"1600"_s },
        { u"配件费用2"_s, u"280"_s },
    };
    // The profit and further costs come from the same cost texts that are stored below, so the
    // saved figures agree with the fields.
    const ProfitResult r = computeProfit(texts);
    data::Query q(&app.connection());
    // A query that matches no row still carries the table's columns, so append gets a blank row to
    // fill without reading the stock.
    q.setSql({ u"select * from cust_sp where 1=0"_s });
    if (!q.open() || !q.append())
        return false;
    const QList<std::pair<QString, QVariant>> values {
        { u"汽车状态"_s, u"已卖出"_s },
        { u"客户名称"_s, u"大众"_s },
        { u"名称"_s, u"迈腾 2019款 330TSI 豪华型"_s },
        { u"购车日期"_s, u"2024-03-12"_s },
        { u"车主名称"_s, u"王建国"_s },
        { u"车主手机"_s, u"13812345678"_s },
        { u"车主电话"_s, u"0512-66881234"_s },
        { u"车主邮箱"_s, u"wangjg@163.com"_s },
        { u"车主QQ"_s, u"28371923"_s },
        { u"车主身份证号"_s, u"320502198203152518"_s },
        { u"车主地址"_s, u"江苏省苏州市姑苏区人民路88号"_s },
        { u"汽车备注"_s, u"一手车，原版原漆，4S店保养记录齐全。\r\n右后门有轻微划痕，已补漆。"_s },
        { u"购车欠款"_s, 0.0 },
        { u"介绍人"_s, u"刘明"_s },
        { u"中介手机"_s, u"13962112233"_s },
        { u"配件1"_s, u"轮胎"_s },
        { u"配件2"_s, u"脚垫"_s },
        { u"业务员"_s, u"张三"_s },
        { u"卖出日期"_s, u"2024-05-20"_s },
        { u"客户欠款"_s, 5000.0 },
        { u"客户名称1"_s, u"李晓燕"_s },
        { u"客户手机"_s, u"13705129876"_s },
        { u"客户身份证号"_s, u"320505199011204326"_s },
        { u"客户地址"_s, u"江苏省苏州市高新区狮山路199号"_s },
        { u"客户备注"_s, u"尾款5000元，六月底前付清。"_s },
        { u"其它总费用"_s, r.furtherCosts },
        { u"利润"_s, r.profit },
    };
    for (const auto& [col, v] : values)
        q.setValue(col, v);
    // Each cost field is also stored, converted to a number, in the column of the same name.
    for (auto it = texts.begin(); it != texts.end(); ++it)
        q.setValue(it.key(), it.value().toDouble());
    if (!q.post())
        return false;
    // Brands and option entries for the detail window's lists; each zlmc row takes its zid from
    // the zllb category found by name, so a missing category adds no row.
    app.connection().exec(u"insert into cust (FatherId, 客户名称) values (0, '大众'), (0, '丰田'), (0, '本田')"_s);
    app.connection().exec(u"insert into zlmc (zid, 名称) select zid, '轮胎' from zllb where 资料类别='配件'"_s);
    app.connection().exec(u"insert into zlmc (zid, 名称) select zid, '脚垫' from zllb where 资料类别='配件'"_s);
    app.connection().exec(u"insert into zlmc (zid, 名称) select zid, '张三' from zllb where 资料类别='业务员'"_s);
    app.connection().exec(u"insert into zlmc (zid, 名称) select zid, '李四' from zllb where 资料类别='业务员'"_s);
    return true;
}

// The car's identity (车辆信息) for a car that has none yet, and the colours of the
// option list.
bool addSampleIdentity(data::AppData& app, data::Query& cars)
{
    // The colours are added on every call, before the check below, so the colour list is filled
    // even for a car that already has an identity.
    for (const QString& colour : { u"珍珠白"_s, u"曜石黑"_s, u"星光银"_s })
        app.connection().exec(
            u"insert into zlmc (zid, 名称) select zid, '%1' from zllb where 资料类别='车身颜色'"_s.arg(colour));
    // A car that already has a VIN keeps its own identity; only a car without one is edited and
    // saved.
    if (!cars.value(u"车架号"_s).toString().isEmpty())
        return true;
    const QList<std::pair<QString, QVariant>> values {
        { u"车牌号码"_s, u"苏E·3K8J2"_s },
        { u"车架号"_s, u"LFV2A21K8D4123456"_s },
        { u"发动机号"_s, u"DKV086271"_s },
        { u"车身颜色"_s, u"珍珠白"_s },
        { u"表显里程"_s, 68500 },
        { u"初次登记日期"_s, u"2019-04-18"_s },
        { u"年检到期"_s, u"2025-04-30"_s },
        { u"交强险到期"_s, u"2024-11-05"_s },
    };
    if (!cars.edit())
        return false;
    for (const auto& [col, v] : values)
        cars.setValue(col, v);
    return cars.save();
}

bool addSamplePhotos(data::PhotoStore& store, data::Query& photos, const QVariant& carId)
{
    // Six pictures: five car photos in different colours and positions and, second in the list, a
    // licence document.
    const QList<QImage> images { samplePhoto(QColor(200, 30, 40), 0), sampleDocument(),
        samplePhoto(QColor(30, 60, 150), 2), samplePhoto(QColor(230, 230, 230), 1), samplePhoto(Qt::black, 3),
        samplePhoto(QColor(20, 120, 60), 2) };
    for (const QImage& img : images) {
        const QByteArray bytes = jpeg(img);
        // Stops at the first photo the store refuses; photos added before it stay stored.
        if (!store.add(carId, bytes, cars::makeThumbnail(bytes)))
            return false;
    }
    // Reopened so that the photo query the detail window shows includes the new rows.
    return photos.reopen();
}

bool save(QWidget* w, const QString& path)
{
    // Lets pending layout and paint events run, so the grab shows the finished window rather than
    // a half-laid-out one.
    QApplication::processEvents();
    return w->grab().save(path, "PNG");
}

} // namespace

bool renderDetailWindows(data::AppData& app, CarListFilter& filter, const QString& outDir)
{
    QDir().mkpath(outDir);
    auto& list = filter.cars();
    // A closed list is opened with every car; if that fails nothing is drawn.
    if (!list.isOpen() && !filter.showAll())
        return false;
    if (list.rowCount() == 0) {
        // After the sample car is posted, the list is read again so that it holds the new row.
        if (!addSampleCar(app) || !filter.showAll())
            return false;
    }

    if (!addSampleIdentity(app, list))
        return false;

    // Shows the list's current row, which addSampleIdentity has just filled in when it had no VIN.
    CarDetailWindow detail(filter, app.brands(), app.optionLists(), app.photos());
    detail.loadSalespersons();
    detail.showCar();
    // A fixed size rather than the (headless) screen's, so the pictures compare.
    detail.setWindowState(Qt::WindowNoState);
    detail.resize(1440, 900);
    // Photos are added only when the car has none, so a demo car with its own photos is shown as
    // it is.
    if (detail.photos().rowCount() == 0) {
        if (!addSamplePhotos(app.photos(), detail.photos(), list.value(u"id"_s)))
            return false;
    }
    detail.photos().moveTo(1);
    bool ok = save(&detail, QDir(outDir).filePath(u"cardetail.png"_s));
    // The same car with a VIN whose check digit is wrong: the reason in red beside it.
    if (QLineEdit* vin = detail.edit(u"车架号"_s)) {
        const QString kept = vin->text();
        vin->setText(u"LFV2A21K9D4123456"_s);
        // Written as save(...) && ok so every grab still runs after an earlier one failed, while
        // any failure keeps ok false.
        ok = save(&detail, QDir(outDir).filePath(u"cardetail-vin.png"_s)) && ok;
        // The stored VIN text is put back, so the windows grabbed next show the car unchanged.
        vin->setText(kept);
    }

    detail.photos().moveTo(0);
    // The viewer comes from the detail window and shows the photo made current in the photo query
    // just above.
    PhotoViewer* viewer = detail.viewer();
    viewer->resize(1200, 800);
    viewer->show();
    viewer->showCurrent();
    ok = save(viewer, QDir(outDir).filePath(u"photoviewer.png"_s)) && ok;
    viewer->hide();
    detail.hide();

    // The dialog works on the same option lists, including the colours and entries added above.
    OptionListsDialog options(app.optionLists());
    options.show();
    ok = save(&options, QDir(outDir).filePath(u"optionlists.png"_s)) && ok;
    options.hide();
    return ok;
}

} // namespace screenshots
