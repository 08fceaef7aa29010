#include "transaction.h"

#include "connection.h"

namespace data {

Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    // A read-only database takes no changes: refused before anything starts.
    if (m_connection.isReadOnly()) {
        m_error = m_connection.readOnlyText();
        return;
    }
    m_active = m_connection.engine().begin();
    if (!m_active)
        m_error = m_connection.engine().lastError();
}

Transaction::~Transaction()
{
    if (m_active)
        m_connection.engine().rollback();
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!m_connection.engine().commit()) {
        m_error = m_connection.engine().lastError();
        return false; // still active: the destructor rolls back
    }
    m_active = false;
    return true;
}

} // namespace data
