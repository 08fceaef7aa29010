#pragma once
// The papers of a sale, each one A4 page: 车辆档案 (the car's whole record),
// 二手车买卖合同 (the sales contract between the shop and the buyer) and 收款收据
// (the receipt for what the buyer paid). What is missing prints as a blank line to
// fill by hand, and missingData() names it for the preview.
#include "data/settingsstore.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QPagedPaintDevice;

namespace data {
class PhotoStore;
class Query;
} // namespace data

namespace papers {

// The values are those of the detail window's menu 打印&R.
enum class Paper { Record = 0, Contract = 1, Receipt = 2 };

// "车辆档案", "二手车买卖合同", "收款收据".
QString paperTitle(Paper paper);

// The terms a contract prints while the shop has not written its own.
QString defaultTerms();

// What one paper prints.
struct PaperData {
    QVariantMap car; // the columns of cust_sp of the car, by name
    data::ShopDetails shop;
    bool showCosts = false; // purchase price, costs, commission and profit
    QList<QImage> photos; // the record's thumbnails, at most kMaxPhotos
    QDate today; // the day the paper is made
};

constexpr int kMaxPhotos = 6;

// Whether the paper prints the car's photos: only 车辆档案 does.
bool showsPhotos(Paper paper);

// The current car of `cars` (with its changes not yet stored), the shop's details
// and, with `withPhotos`, the car's first six photos. `showCosts`: whether the
// signed-in user's right sees the purchase price, the costs and the profit (the
// caller's rights rule).
PaperData readPaperData(const data::Query& cars, data::SettingsStore& settings, data::PhotoStore& photos,
    bool showCosts, const QDate& today, bool withPhotos = true);

// What the paper lacks, in words for the user ("买方名称", "卖出价格"); empty when
// nothing is missing.
QStringList missingData(Paper paper, const PaperData& data);

// The amount a receipt acknowledges: 卖出价格 − 客户欠款. Nothing without a sale
// price, or when the debt exceeds the price.
std::optional<double> receivedAmount(const QVariantMap& car);

// Paints the paper on the device's current page. False when it cannot be painted on.
bool printPaper(Paper paper, const PaperData& data, QPagedPaintDevice* device);

// The proposed file name "<paper>-<名称>-<yyyyMMdd>.pdf", without characters a file
// name cannot hold.
QString pdfFileName(Paper paper, const PaperData& data);

// A4, portrait, with the papers' margins: the page every paper is laid out on.
void setUpDevice(QPagedPaintDevice& device);

// The paper as an A4 PDF file, written whole or not at all. On failure false, with the
// reason in `error`.
bool writePaperPdf(Paper paper, const PaperData& data, const QString& path, QString* error);

} // namespace papers
