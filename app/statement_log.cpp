/*
 * Collects the statements of a run under a mutex and turns them into text for a script or a
 * window. Both text builders work on a copy taken by statements(), so threads that add entries
 * wait only for the copying, not for the formatting. Entries appear in the order they were added,
 * which need not be the order in which they were sent.
 */
#include "app/statement_log.h"

namespace vl {

void StatementLog::clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    list_.clear();
}

void StatementLog::add(SentStatement statement) {
    const std::lock_guard<std::mutex> lock(mutex_);
    list_.push_back(std::move(statement));
}

// Returns a copy, since a reference into list_ could dangle once an add from another thread
// reallocates the vector.
std::vector<SentStatement> StatementLog::statements() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return list_;
}

double StatementLog::totalSeconds() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    double total = 0;
    for (const SentStatement& s : list_) total += s.seconds;
    return total;
}

QString statementFigures(const SentStatement& s) {
    const QString time = QString::number(s.seconds, 'f', 4) + QStringLiteral(" s, ");
    if (s.rows < 0) return time + QStringLiteral("failed");
    return time + QString::number(s.rows) +
           (s.rows == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

QString StatementLog::script() const {
    const std::vector<SentStatement> all = statements();
    if (all.empty()) return {};
    QString out;
    const QString n = QString::number(all.size());
    // Summed from the copy instead of through totalSeconds(), so the total matches the listed
    // entries even if another thread adds one meanwhile.
    double total = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const SentStatement& s = all[i];
        total += s.seconds;
        out += QStringLiteral("-- Statement ") + QString::number(i + 1) + QStringLiteral(" of ") +
               n + QStringLiteral(": ") + statementFigures(s) + QLatin1Char('\n');
        // Trailing semicolons are cut before one is put back, so "SELECT 1;;" is written as
        // "SELECT 1;".
        QString sql = s.sql.trimmed();
        while (sql.endsWith(QLatin1Char(';'))) sql.chop(1);
        out += sql + QStringLiteral(";\n\n");
    }
    out += QStringLiteral("-- Total: ") + QString::number(total, 'f', 4) +
           QStringLiteral(" s in ") + n +
           (all.size() == 1 ? QStringLiteral(" statement\n") : QStringLiteral(" statements\n"));
    return out;
}

QString StatementLog::windowText() const {
    const std::vector<SentStatement> all = statements();
    QString out;
    const QString n = QString::number(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        if (i > 0) out += QLatin1Char('\n');
        out += QStringLiteral("Statement ") + QString::number(i + 1) + QStringLiteral(" of ") + n +
               QStringLiteral(": ") + statementFigures(all[i]) + QLatin1Char('\n') +
               all[i].sql.trimmed() + QLatin1Char('\n');
    }
    return out;
}

}  // namespace vl
