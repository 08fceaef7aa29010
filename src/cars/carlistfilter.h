#pragma once
// What the car list shows, decided in one place: all cars, the cars on sale, a
// smart search, the detail window's search, one brand or a brand search. Every
// change of it first stores the current car's pending changes, as a move does;
// when that fails nothing changes and lastError() says why. It also keeps the
// brand that new cars are filed under.
//
// The rows come from the columns of every car held in memory (data::HeldRows), in
// the list's order, narrowed by the same test the statement makes; the statement
// is still given to the dataset, which reads a car whole when it becomes current.
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>

namespace data {
class Query;
class HeldRows;
} // namespace data

namespace cars {

class CarListFilter : public QObject {
    Q_OBJECT
public:
    enum class Kind { None, All, OnSale, Search, DetailSearch, OneBrand, BrandSearch };
    Q_ENUM(Kind)

    explicit CarListFilter(data::Query& cars, QObject* parent = nullptr);
    ~CarListFilter() override;

    data::Query& cars() const { return m_cars; }
    Kind kind() const { return m_kind; }
    QString text() const { return m_text; } // the search text or brand in force

    bool showAll();
    bool showOnSale();
    bool showOnSaleOnly(bool on) { return on ? showOnSale() : showAll(); }
    bool search(const QString& text);
    // The same search for the search box: it runs beside the window, and a search
    // still running when the next one (or any other change) starts is abandoned. The
    // list changes when it is done: changed(), or failed() with the reason.
    void startSearch(const QString& text);
    // Waits for the search startSearch began, if any, and shows its result.
    bool finishSearch();
    // Lists shorter than this are searched at once, without a thread.
    void setBackgroundFrom(int rows) { m_backgroundFrom = rows; }
    bool detailSearch(const QString& text);
    // Exactly the cars of one brand, which becomes the current brand.
    bool showBrand(qint64 key, const QString& brand);
    bool searchBrand(const QString& brand);
    // Reads every car from the database again and shows the selection in force
    // (nothing before the first one); after the file was replaced, for instance.
    bool reload();
    // The selection in force again with the cars other seats changed, on the same
    // current car while it is still listed (else on the row where it stood).
    bool refresh();

    // The brand chosen in the brand tree; the list is made again (once it has a
    // selection).
    bool setCurrentBrand(qint64 key, const QString& name);
    QString currentBrandName() const { return m_brandName; }
    qint64 currentBrandKey() const { return m_brandKey; }
    // A brand was renamed (its cars with it): new cars get the new name; the list is
    // made again.
    bool brandRenamed(qint64 key, const QString& newName);
    // The same, leaving the list as it is for now.
    void takeBrandName(qint64 key, const QString& newName);

    QString lastError() const { return m_error; }

signals:
    void changed(); // the list now shows another selection (or the same, read again)
    void failed(const QString& text); // a search of startSearch could not be shown

private:
    struct Job;
    bool storePending();
    bool apply(Kind kind, const QString& text, bool readAll = false, qint64 keepCar = 0);
    bool show(Job& job, qint64 keepCar = 0);
    bool finish(const std::shared_ptr<Job>& job);
    void abandonSearch();
    bool fail(const QString& text);

    data::Query& m_cars;
    std::unique_ptr<data::HeldRows> m_held;
    QThreadPool m_pool; // one thread: searches of the search box
    std::shared_ptr<Job> m_job; // the search running there
    int m_backgroundFrom = 20000;
    Kind m_kind = Kind::None;
    QString m_text;
    QString m_brandName;
    qint64 m_brandKey = 0;
    QString m_error;
};

} // namespace cars
