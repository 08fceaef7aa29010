#pragma once
// What the car list shows, decided in one place: all cars, the cars on sale, a
// smart search, the detail window's search, one brand or a brand search. Every
// change of it first stores the current car's pending changes, as a move does;
// when that fails nothing changes and lastError() says why. It also keeps the
// brand that new cars are filed under.
#include <QObject>
#include <QString>

namespace data {
class Query;
}

namespace cars {

class CarListFilter : public QObject {
    Q_OBJECT
public:
    enum class Kind { None, All, OnSale, Search, DetailSearch, OneBrand, BrandSearch };
    Q_ENUM(Kind)

    explicit CarListFilter(data::Query& cars, QObject* parent = nullptr);

    data::Query& cars() const { return m_cars; }
    Kind kind() const { return m_kind; }
    QString text() const { return m_text; } // the search text or brand in force

    bool showAll();
    bool showOnSale();
    bool showOnSaleOnly(bool on) { return on ? showOnSale() : showAll(); }
    bool search(const QString& text);
    bool detailSearch(const QString& text);
    // Exactly the cars of one brand, which becomes the current brand.
    bool showBrand(qint64 key, const QString& brand);
    bool searchBrand(const QString& brand);
    // Runs the statement in force again (nothing before the first one).
    bool reload();

    // The brand chosen in the brand tree; the list reloads (once it has a statement).
    bool setCurrentBrand(qint64 key, const QString& name);
    QString currentBrandName() const { return m_brandName; }
    qint64 currentBrandKey() const { return m_brandKey; }
    // A brand was renamed (its cars with it): new cars get the new name; the list
    // runs its statement again.
    bool brandRenamed(qint64 key, const QString& newName);

    QString lastError() const { return m_error; }

signals:
    void changed(); // the list now shows another selection (or the same, read again)

private:
    bool storePending();
    bool apply(Kind kind, const QString& text);
    bool fail(const QString& text);

    data::Query& m_cars;
    Kind m_kind = Kind::None;
    QString m_text;
    QString m_brandName;
    qint64 m_brandKey = 0;
    QString m_error;
};

} // namespace cars
