#include "carlistfilter.h"

#include "carstatements.h"

#include "data/connection.h"
#include "data/engine.h"
#include "data/heldrows.h"
#include "data/query.h"

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace cars {

// One selection of the held rows: what it tests, the rows it reads (a shared copy,
// unchanged while it runs) and, once done, the positions it kept.
struct CarListFilter::Job {
    CarSelection selection;
    std::shared_ptr<const data::HeldRows::Rows> rows;
    QVector<int> picked;
    std::atomic<bool> cancel { false };
};

namespace {

CarSelection selectionOf(const data::Engine& d, CarListFilter::Kind kind, const QString& text)
{
    switch (kind) {
    case CarListFilter::Kind::All:
    case CarListFilter::Kind::None:
        return allCars(d);
    case CarListFilter::Kind::OnSale:
        return carsOnSale(d);
    case CarListFilter::Kind::Search:
        return smartSearch(d, text);
    case CarListFilter::Kind::DetailSearch:
        return detailSearch(d, text);
    case CarListFilter::Kind::OneBrand:
        return oneBrand(d, text);
    case CarListFilter::Kind::BrandSearch:
        return brandSearch(d, text);
    }
    return allCars(d);
}

} // namespace

CarListFilter::CarListFilter(data::Query& cars, QObject* parent)
    : QObject(parent)
    , m_cars(cars)
    , m_held(
          std::make_unique<data::HeldRows>(*cars.connection(), u"cust_sp"_s, heldTexts(), heldOthers(), u"汽车状态"_s))
{
    m_pool.setMaxThreadCount(1);
}

CarListFilter::~CarListFilter()
{
    abandonSearch();
    m_pool.waitForDone();
}

bool CarListFilter::fail(const QString& text)
{
    m_error = text;
    return false;
}

// Typed changes of the current car are never dropped by a new selection: they are
// stored as a move would store them (a new car nothing was typed into is dropped).
bool CarListFilter::storePending()
{
    m_error.clear();
    if (!m_cars.isOpen() || !m_cars.isEditing())
        return true;
    return m_cars.post() || fail(m_cars.lastError());
}

void CarListFilter::abandonSearch()
{
    if (m_job)
        m_job->cancel = true;
    m_job.reset();
}

// The dataset gets the statement and the kept rows, which it reads in place (the
// held rows are shared, not copied); a row is read whole when it becomes current.
// With `keepCar` the list stands on that car when it is among the rows.
bool CarListFilter::show(Job& job, qint64 keepCar)
{
    int at = -1;
    if (keepCar != 0)
        for (int i = 0; i < job.picked.size() && at < 0; ++i)
            if (job.rows->keys[job.picked[i]] == keepCar)
                at = i;
    m_cars.setSql(job.selection.lines);
    for (const auto& p : m_cars.paramNames())
        m_cars.setParam(p, job.selection.valueOf(p));
    m_cars.openWith(job.rows, std::move(job.picked));
    if (at > 0)
        m_cars.moveTo(at);
    emit changed();
    return true;
}

bool CarListFilter::apply(Kind kind, const QString& text, bool readAll, qint64 keepCar)
{
    if (!storePending())
        return false;
    abandonSearch();
    // The selection is in force even when it cannot be shown: a reload tries again.
    m_kind = kind;
    m_text = text;
    if (kind == Kind::None)
        return true;
    Job job;
    job.selection = selectionOf(m_cars.connection()->engine(), kind, text);
    if (!(readAll ? m_held->reload() : m_held->sync())) {
        m_cars.setSql(job.selection.lines); // the list stays closed
        return fail(m_held->lastError());
    }
    job.rows = m_held->share();
    data::HeldRows::select(*job.rows, job.selection.held, &job.picked);
    return show(job, keepCar);
}

void CarListFilter::startSearch(const QString& text)
{
    // A short list, or a search that reads no row (the empty text), takes less than
    // a frame: done at once, with nothing shown in between.
    if (!m_held->isLoaded() || m_held->rows().rows.size() < m_backgroundFrom
        || !data::HeldRows::readsRows(smartSearch(m_cars.connection()->engine(), text).held)) {
        if (!search(text))
            emit failed(m_error);
        return;
    }
    if (!storePending()) {
        emit failed(m_error);
        return;
    }
    abandonSearch();
    m_kind = Kind::Search;
    m_text = text;
    if (!m_held->sync()) {
        m_cars.setSql(smartSearch(m_cars.connection()->engine(), text).lines);
        fail(m_held->lastError());
        emit failed(m_error);
        return;
    }
    auto job = std::make_shared<Job>();
    job->selection = smartSearch(m_cars.connection()->engine(), text);
    job->rows = m_held->share();
    m_job = job;
    m_pool.start([this, job] {
        if (data::HeldRows::select(*job->rows, job->selection.held, &job->picked, &job->cancel))
            QMetaObject::invokeMethod(
                this, [this, job] { finish(job); }, Qt::QueuedConnection);
    });
}

bool CarListFilter::finish(const std::shared_ptr<Job>& job)
{
    if (job != m_job)
        return true; // abandoned, or shown already
    m_job.reset();
    // Cars stored while it ran, or changes typed since: the list is made afresh.
    if (m_held->hasChanges() || (m_cars.isOpen() && m_cars.isEditing())) {
        if (apply(Kind::Search, m_text))
            return true;
        emit failed(m_error);
        return false;
    }
    return show(*job);
}

bool CarListFilter::finishSearch()
{
    const std::shared_ptr<Job> job = m_job;
    if (!job)
        return true;
    m_pool.waitForDone();
    return finish(job);
}

bool CarListFilter::showAll()
{
    return apply(Kind::All, {});
}
bool CarListFilter::showOnSale()
{
    return apply(Kind::OnSale, {});
}
bool CarListFilter::search(const QString& text)
{
    return apply(Kind::Search, text);
}
bool CarListFilter::detailSearch(const QString& text)
{
    return apply(Kind::DetailSearch, text);
}
bool CarListFilter::showBrand(qint64 key, const QString& brand)
{
    m_brandKey = key;
    m_brandName = brand;
    return apply(Kind::OneBrand, brand);
}
bool CarListFilter::searchBrand(const QString& brand)
{
    return apply(Kind::BrandSearch, brand);
}

bool CarListFilter::reload()
{
    const QString text = m_text; // m_text may be the text of a search still running
    return apply(m_kind, text, true);
}

bool CarListFilter::refresh()
{
    if (m_kind == Kind::None)
        return true;
    const bool open = m_cars.isOpen() && m_cars.currentRow() >= 0;
    const int row = open ? m_cars.currentRow() : -1;
    const qint64 car = open ? m_cars.rowKey() : 0;
    const QString text = m_text;
    if (!apply(m_kind, text, false, car))
        return false;
    // The car is gone: the row where it stood, or the last one.
    if (car != 0 && m_cars.rowKey() != car && row > 0 && m_cars.rowCount() > 0)
        m_cars.moveTo(std::min(row, m_cars.rowCount() - 1));
    return true;
}

bool CarListFilter::setCurrentBrand(qint64 key, const QString& name)
{
    m_brandKey = key;
    m_brandName = name;
    return apply(m_kind, m_text);
}

bool CarListFilter::brandRenamed(qint64 key, const QString& newName)
{
    takeBrandName(key, newName);
    return apply(m_kind, m_text); // the renamed cars were noted as they were written
}

void CarListFilter::takeBrandName(qint64 key, const QString& newName)
{
    if (m_brandKey == key)
        m_brandName = newName;
}

} // namespace cars
