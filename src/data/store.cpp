/*
 * Gives derived stores two helpers that bind named values to a statement and run it. Each helper
 * clears the error first, so lastError() describes only the latest call. A failure goes through
 * fail(), which keeps the text and returns false. select() leaves its rows in the caller's Query.
 * run() uses a Query that lasts only for the call.
 */
#include "store.h"

#include "connection.h"
#include "engine.h"
#include "query.h"

namespace data {

const Engine& Store::dialect() const
{
    return m_connection.engine();
}

bool Store::select(Query& q, const QStringList& lines, const Params& params)
{
    m_error.clear();
    q.setSql(lines);
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    // fail() always returns false, so this yields open()'s success or records the error.
    return q.open() || fail(q.lastError());
}

bool Store::run(const QStringList& lines, const Params& params, qint64* insertKey)
{
    m_error.clear();
    Query q(&m_connection);
    q.setSql(lines);
    for (const auto& [name, value] : params)
        q.setParam(name, value);
    if (!q.execute())
        return fail(q.lastError());
    // The key is written only after a successful execute.
    if (insertKey)
        *insertKey = q.lastInsertKey();
    return true;
}

} // namespace data
